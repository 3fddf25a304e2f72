// The ASIC as a PCI device: its functions as manufactured (BAR sizes and
// class codes), absent functions, the multi-function header, a device whose
// function 0 is absent, and the register blocks behind function 0's and
// function 2's BARs.
#include "sim/devices/Asic.h"

#include <gtest/gtest.h>

#include <vector>

namespace tvx::sim {
namespace {

// Builds an ASIC from a layout, attaches it to a PCI bus and drives it through configuration, port
// and memory accesses, as software would. A test adjusts the layout first and then calls build(),
// which must come before any use of `asic` or function(). The clock and the NVRAM are handed to
// the ASIC and declared ahead of it, so they outlive it; the NVRAM is shared, which lets a test
// plant a byte directly and read it back through a BAR or the register window.
class AsicTest : public ::testing::Test {
 protected:
  // Builds the ASIC from `layout` and puts it on the bus.
  void build(const AsicLayout& layout = defaultAsicLayout()) {
    asic = std::make_unique<Asic>(layout, nvram, clock);
    asic->attach(bus);
  }
  // Asks the bus, not the ASIC, so it gives null for a function that was built but not attached;
  // asic->function() shows what was built.
  PciFunction* function(uint8_t index) { return bus.find(Asic::kDevice, index); }

  Machine clock;
  Nvram nvram{std::vector<uint8_t>(kNvramSize, 0x00)};
  PciBus bus{1};
  std::unique_ptr<Asic> asic;
};

// Sizes BARs by writing ones and reading back which address bits stuck. 0xFFFFF000 means 4 KB;
// 0x0000FF01 means 256 ports, with bit 0 marking I/O space; 0 means the register has no BAR. ROM
// registers (0x30) are written with bit 0, their enable bit, clear.
TEST_F(AsicTest, FunctionsAsManufacturedSizeTheirBars) {
  build();
  struct Case {
    uint8_t fn;
    uint16_t reg;
    uint32_t written;
    uint32_t expected;
  };
  // I/O BARs decode 16 bits: their upper half reads 0.
  const Case cases[] = {
      {0, 0x10, 0xFFFFFFFF, 0x0000FF01}, {0, 0x14, 0xFFFFFFFF, 0xFFFFF000}, {0, 0x18, 0xFFFFFFFF, 0},
      {0, 0x30, 0xFFFFFFFE, 0},          {1, 0x10, 0xFFFFFFFF, 0xFF000008}, {1, 0x14, 0xFFFFFFFF, 0xFFFFC000},
      {1, 0x18, 0xFFFFFFFF, 0xFF800000}, {1, 0x30, 0xFFFFFFFE, 0xFFFF0000}, {2, 0x10, 0xFFFFFFFF, 0x0000FF81},
      {2, 0x14, 0xFFFFFFFF, 0xFFFFFF00}, {2, 0x24, 0xFFFFFFFF, 0xFFF00000}, {2, 0x30, 0xFFFFFFFE, 0xFFFF0000},
      {3, 0x10, 0xFFFFFFFF, 0xFFFFF000}, {4, 0x10, 0xFFFFFFFF, 0},          {4, 0x20, 0xFFFFFFFF, 0x0000FFE1},
      {5, 0x10, 0xFFFFFFFF, 0xFFFFF000}, {6, 0x10, 0xFFFFFFFF, 0xFFFF0000}, {7, 0x10, 0xFFFFFFFF, 0xFFFFF000},
  };
  for (const Case& c : cases) {
    ASSERT_NE(function(c.fn), nullptr) << +c.fn;
    function(c.fn)->configWrite(c.reg, 4, c.written);
    EXPECT_EQ(function(c.fn)->configRead(c.reg, 4), c.expected)
        << "function " << +c.fn << " register " << std::hex << c.reg;
  }
  // Vendor in the low half, device in the high half: function 0 is device 0x5C41 of vendor 0x1F9A.
  const uint32_t identifiers[] = {0x5C411F9A, 0x0533102B, 0x5C421F9A, 0x5C431F9A,
                                  0x5C441F9A, 0x5C451F9A, 0x5C461F9A, 0x5C471F9A};
  // The class code fills the upper three bytes and the revision the lowest, so 0x03000001 is a
  // display controller at revision 1.
  const uint32_t classes[] = {0x08800001, 0x03000001, 0x08800001, 0x08800001,
                              0x0C030001, 0x08800001, 0x08800001, 0x08800001};
  for (uint8_t fn = 0; fn < 8; ++fn) {
    EXPECT_EQ(function(fn)->configRead(0x00, 4), identifiers[fn]) << +fn;
    EXPECT_EQ(function(fn)->configRead(0x08, 4), classes[fn]) << +fn;
  }
  EXPECT_EQ(function(0)->configRead(0x0E, 1), 0x80u) << "a multi-function device";
}

TEST_F(AsicTest, AbsentFunctionsAreNotOnTheBus) {
  AsicLayout layout = defaultAsicLayout();
  layout.functions[3].present = false;
  build(layout);
  EXPECT_EQ(function(3), nullptr);
  EXPECT_EQ(asic->function(3), nullptr);
  // A gap does not renumber the functions after it.
  EXPECT_NE(function(4), nullptr);

  // A second ASIC on a bus of its own: with functions 1 to 7 absent, bit 7 of the header type must
  // be clear.
  PciBus alone(1);
  AsicLayout single = defaultAsicLayout();
  for (std::size_t i = 1; i < kAsicFunctionCount; ++i) single.functions[i].present = false;
  Asic fn0Only(single, nvram, clock);
  fn0Only.attach(alone);
  EXPECT_EQ(alone.find(0, 0)->configRead(0x0E, 1), 0x00u) << "a single-function device";
}

// PCI enumeration probes function 0 first and takes the device as missing when it does not answer,
// so the others stay off the bus too.
TEST_F(AsicTest, WithoutFunctionZeroNoFunctionAnswers) {
  AsicLayout layout = defaultAsicLayout();
  layout.functions[0].present = false;
  build(layout);
  for (uint8_t fn = 0; fn < 8; ++fn) EXPECT_EQ(function(fn), nullptr) << +fn;
  EXPECT_TRUE(bus.slots().empty());
  EXPECT_NE(asic->function(2), nullptr) << "built, but not on the bus";
}

TEST_F(AsicTest, RegisterBlocksSitBehindTheirBars) {
  AsicLayout layout = defaultAsicLayout();
  layout.resetSequence = 0x5A;
  build(layout);
  nvram.write(0x10, 0xAB);
  function(0)->configWrite(0x10, 4, 0x2000);
  function(2)->configWrite(0x10, 4, 0x2100);
  function(2)->configWrite(0x24, 4, 0x90000000);
  // Command register: bit 0 enables I/O decoding and bit 1 memory decoding. Function 2 needs both,
  // for its ports and for BAR 5.
  function(0)->configWrite(0x04, 2, 0x1);
  function(2)->configWrite(0x04, 2, 0x3);

  ASSERT_NE(function(0)->decodeIo(0x2073), nullptr);
  EXPECT_EQ(function(0)->decodeIo(0x2000)->ioRead(0x2000, 4), 0x5C411F9Au);
  EXPECT_EQ(function(0)->decodeIo(0x2073)->ioRead(0x2073, 1), 0x5Au) << "reset-sequence register at power-on";
  EXPECT_EQ(function(2)->decodeIo(0x2100)->ioRead(0x2100, 4), 0x5C421F9Au);
  EXPECT_EQ(function(2)->decodeIo(0x2180), nullptr) << "function 2's block is 128 ports";
  ASSERT_NE(function(2)->decodeMemory(0x90000010), nullptr);
  EXPECT_EQ(function(2)->decodeMemory(0x90000010)->memRead(0x90000010, 1), 0xABu) << "BAR 5 is the NVRAM";

  // Function 0's register window pages into the same NVRAM.
  function(0)->configWrite(0x8A6, 2, 0x0000);
  // Configuration offset 0x890 is window register 0x90, the data register at index 0x10; on page 0
  // that is NVRAM byte 0x10, planted above.
  EXPECT_EQ(function(0)->configRead(0x890, 1), 0xABu);
  EXPECT_EQ(asic->fn0Window().page(), 0u);

  // Moves the BAR so that the reset has something to undo; the 1 read back is address 0 with the
  // I/O marker bit.
  function(0)->configWrite(0x10, 4, 0x3000);
  asic->reset();
  EXPECT_EQ(function(0)->configRead(0x10, 4), 0x1u) << "BARs unassigned again";
  EXPECT_EQ(asic->fn0Io().readByte(0x73), 0x5Au);
}

}  // namespace
}  // namespace tvx::sim

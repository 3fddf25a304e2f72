// PciType0Function: read-only header fields, BAR and option-ROM sizing (16-
// and 32-bit I/O decode, the upper half of a 64-bit BAR), and decoding by
// BARs under the command register.
#include "sim/devices/PciType0Function.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "sim/machine/SparseMemory.h"

namespace tvx::sim {
namespace {

// Builds functions from small layouts and drives them through configuration writes, as firmware
// would when sizing and placing BARs. What a BAR keeps of a written value depends on its size,
// kind and I/O decode width. The decode tests then program an address, set the command bit, and
// ask decodeIo or decodeMemory which device answers. The returned window takes absolute addresses,
// while the storage or handler behind it works with offsets into the BAR.
AsicFunctionLayout withBar(BarLayout bar, uint32_t romSize = 0) {
  AsicFunctionLayout layout;
  layout.present = true;
  layout.identifier = 0x5C421F9A;
  layout.classRevision = 0x08800001;
  layout.bars[0] = bar;
  layout.romSize = romSize;
  return layout;
}

TEST(PciType0Function, BarsReadBackTheirSizeMaskAndFlags) {
  struct Case {
    const char* name;
    BarLayout bar;
    uint8_t ioDecodeBits;
    uint32_t written;
    uint32_t expected;
  };
  // A BAR keeps the address bits at or above its size and adds its fixed flags. Sizing 4K
  // prefetchable memory gives 0xFFFFF000 | 8. An I/O BAR has bit 0 set, so 0x80 ports give
  // 0xFFFFFF81, and 16-bit decode then clears the upper half to leave 0x0000FF81.
  const Case cases[] = {
      {"io 0x80 sized, 16-bit decode: the upper half reads 0",
       {BarLayout::Kind::Io, 0x80, 0},
       16,
       0xFFFFFFFF,
       0x0000FF81},
      {"io 0x80 sized, 32-bit decode", {BarLayout::Kind::Io, 0x80, 0}, 32, 0xFFFFFFFF, 0xFFFFFF81},
      {"io 0x100 assigned above 64K, 16-bit decode", {BarLayout::Kind::Io, 0x100, 0}, 16, 0x000120FE, 0x00002001},
      {"io 0x100 assigned above 64K, 32-bit decode", {BarLayout::Kind::Io, 0x100, 0}, 32, 0x000120FE, 0x00012001},
      {"memory 4K prefetchable sized", {BarLayout::Kind::Memory, 0x1000, 0x8}, 16, 0xFFFFFFFF, 0xFFFFF008},
      {"memory 4K assigned, low bits dropped", {BarLayout::Kind::Memory, 0x1000, 0}, 16, 0x90000FFF, 0x90000000},
      {"memory 0x100 sized", {BarLayout::Kind::Memory, 0x100, 0}, 16, 0xFFFFFFFF, 0xFFFFFF00},
      {"memory 16M prefetchable", {BarLayout::Kind::Memory, 0x1000000, 0x8}, 32, 0xFFFFFFFF, 0xFF000008},
      {"memory 1M 64-bit: the type reads back", {BarLayout::Kind::Memory, 0x100000, 0x4}, 16, 0xFFFFFFFF, 0xFFF00004},
      {"unimplemented", {}, 16, 0xFFFFFFFF, 0x00000000},
  };
  for (const Case& c : cases) {
    AsicFunctionLayout layout = withBar(c.bar);
    layout.ioDecodeBits = c.ioDecodeBits;
    PciType0Function fn(layout, false);
    fn.configWrite(PciType0Function::kBar0, 4, c.written);
    EXPECT_EQ(fn.configRead(PciType0Function::kBar0, 4), c.expected) << c.name;
  }
}

TEST(PciType0Function, ASixtyFourBitBarTakesTheNextRegisterAsItsUpperHalf) {
  PciType0Function fn(withBar({BarLayout::Kind::Memory, 0x100000, 0x4}), false);
  const uint16_t upper = PciType0Function::kBar0 + 4;

  // Sized as two independent registers: the upper half reads back all ones.
  fn.configWrite(upper, 4, 0xFFFFFFFF);
  EXPECT_EQ(fn.configRead(upper, 4), 0xFFFFFFFFu);
  // A 2-byte write at upper + 2 replaces bits 31-16 only, and the low half keeps its ones.
  fn.configWrite(upper + 2, 2, 0x0012);
  EXPECT_EQ(fn.configRead(upper, 4), 0x0012FFFFu);

  // The BAR decodes at upper << 32 | lower, and nowhere below 4 GB.
  fn.configWrite(PciType0Function::kBar0, 4, 0x90000000);
  fn.configWrite(upper, 4, 0x2184);
  fn.configWrite(PciType0Function::kCommand, 2, PciType0Function::kCommandMemoryEnable);
  // With 0x2184 in the upper half the BAR sits at 0x0000218490000000, so its low 32 bits alone
  // must not match.
  EXPECT_EQ(fn.decodeMemory(0x90000000), nullptr);
  MemoryDevice* window = fn.decodeMemory(0x0000218490000010);
  ASSERT_NE(window, nullptr);
  window->memWrite(0x0000218490000010, 4, 0xA5A5A5A5);
  fn.configWrite(upper, 4, 0);
  ASSERT_NE(fn.decodeMemory(0x90000010), nullptr) << "an upper half of 0 places it below 4 GB";
  EXPECT_EQ(fn.decodeMemory(0x90000010)->memRead(0x90000010, 4), 0xA5A5A5A5u) << "offsets into the BAR";

  fn.reset();
  EXPECT_EQ(fn.configRead(upper, 4), 0u);
  EXPECT_EQ(fn.decodeIo(0x2184), nullptr) << "the upper half is no I/O BAR";
}

TEST(PciType0Function, IoBarsDecodeOnlyTheBitsTheFunctionImplements) {
  AsicFunctionLayout layout = withBar({BarLayout::Kind::Io, 0x100, 0});
  layout.ioDecodeBits = 16;
  PciType0Function narrow(layout, false);
  layout.ioDecodeBits = 32;
  PciType0Function wide(layout, false);
  // Both functions get the same writes. The narrow one drops bit 16 and ends up at 0x2000, while
  // the wide one stays at 0x12000, out of reach of a 16-bit port number.
  for (PciType0Function* fn : {&narrow, &wide}) {
    fn->configWrite(PciType0Function::kBar0, 4, 0x00012000);  // bit 16 set: above the x86 port space
    fn->configWrite(PciType0Function::kCommand, 2, PciType0Function::kCommandIoEnable);
  }
  EXPECT_NE(narrow.decodeIo(0x2000), nullptr) << "16-bit decode ignores the upper half";
  EXPECT_EQ(wide.decodeIo(0x2000), nullptr) << "32-bit decode compares it, and ports have no bit 16";
}

TEST(PciType0Function, NarrowBarWritesMergeBeforeTheMask) {
  PciType0Function fn(withBar({BarLayout::Kind::Memory, 0x1000, 0x8}), false);
  fn.configWrite(PciType0Function::kBar0, 4, 0x90000000);
  fn.configWrite(PciType0Function::kBar0 + 2, 2, 0xA0C0);
  EXPECT_EQ(fn.configRead(PciType0Function::kBar0, 4), 0xA0C00008u);
  // The byte merges to 0xA0C0FF08 first. The 4K mask then clears bits 11-8, which leaves
  // 0xA0C0F008.
  fn.configWrite(PciType0Function::kBar0 + 1, 1, 0xFF);  // bits 11-8 are below the size
  EXPECT_EQ(fn.configRead(PciType0Function::kBar0, 4), 0xA0C0F008u);
  EXPECT_EQ(fn.configRead(PciType0Function::kBar0 + 1, 1), 0xF0u);
}

TEST(PciType0Function, OptionRomBarKeepsAddressUnderSizeAndEnableBit) {
  PciType0Function rom(withBar({}, 0x10000), false);
  // Bit 0 is the ROM enable, so sizing with 0xFFFFFFFE leaves the ROM disabled. The 64K size
  // clears the address bits below bit 16.
  rom.configWrite(PciType0Function::kRomBar, 4, 0xFFFFFFFE);
  EXPECT_EQ(rom.configRead(PciType0Function::kRomBar, 4), 0xFFFF0000u);
  // Bits 10-1 are dropped and bit 0 is kept, so 0x900107FF reads back as 0x90010001.
  rom.configWrite(PciType0Function::kRomBar, 4, 0x900107FF);
  EXPECT_EQ(rom.configRead(PciType0Function::kRomBar, 4), 0x90010001u);

  PciType0Function none(withBar({}), false);
  none.configWrite(PciType0Function::kRomBar, 4, 0xFFFFFFFF);
  EXPECT_EQ(none.configRead(PciType0Function::kRomBar, 4), 0u);
}

TEST(PciType0Function, HeaderIdentityIsReadOnlyAndTheRestIsStorage) {
  // The second constructor argument shows up as bit 7 of the header type, the multi-function flag:
  // 0x80 for fn0 and 0x00 for single.
  PciType0Function fn0(withBar({}), true);
  PciType0Function single(withBar({}), false);
  for (PciType0Function* fn : {&fn0, &single}) {
    fn->configWrite(0x00, 4, 0);
    fn->configWrite(0x08, 4, 0);
    // One dword holds both kinds of byte: 0x10 sticks at 0x0C, while the 0xFF aimed at 0x0E is
    // ignored.
    fn->configWrite(0x0C, 4, 0x00FF0010);  // header type is byte 0x0E
    EXPECT_EQ(fn->configRead(0x00, 4), 0x5C421F9Au);
    EXPECT_EQ(fn->configRead(0x08, 4), 0x08800001u);
    EXPECT_EQ(fn->configRead(0x0C, 1), 0x10u);
    EXPECT_EQ(fn->configRead(0x02, 2), 0x5C42u);
    fn->configWrite(0x04, 2, 0x0146);
    EXPECT_EQ(fn->configRead(0x04, 2), 0x0146u);
    fn->configWrite(0xFFC, 4, 0xCAFEF00D);
    EXPECT_EQ(fn->configRead(0xFFC, 4), 0xCAFEF00Du);
  }
  EXPECT_EQ(fn0.configRead(0x0E, 1), 0x80u);
  EXPECT_EQ(single.configRead(0x0E, 1), 0x00u);
}

TEST(PciType0Function, BarsDecodeOnlyWithTheirCommandBit) {
  AsicFunctionLayout layout = withBar({BarLayout::Kind::Io, 0x80, 0}, 0x10000);
  layout.bars[1] = {BarLayout::Kind::Memory, 0x1000, 0};
  PciType0Function fn(layout, false);
  fn.configWrite(PciType0Function::kBar0, 4, 0x2080);
  fn.configWrite(PciType0Function::kBar0 + 4, 4, 0x90001000);
  fn.configWrite(PciType0Function::kRomBar, 4, 0x90010000);  // ROM enable clear

  EXPECT_EQ(fn.decodeIo(0x2080), nullptr);
  EXPECT_EQ(fn.decodeMemory(0x90001000), nullptr);

  // Each write replaces the command register, so enabling I/O here leaves memory decoding off, and
  // the memory write further down turns I/O off again.
  fn.configWrite(PciType0Function::kCommand, 2, PciType0Function::kCommandIoEnable);
  EXPECT_NE(fn.decodeIo(0x2080), nullptr);
  EXPECT_NE(fn.decodeIo(0x20FF), nullptr);
  // The BAR covers 0x2080-0x20FF, and the ports just outside either end must miss.
  EXPECT_EQ(fn.decodeIo(0x207F), nullptr);
  EXPECT_EQ(fn.decodeIo(0x2100), nullptr);
  EXPECT_EQ(fn.decodeMemory(0x90001000), nullptr);

  fn.configWrite(PciType0Function::kCommand, 2, PciType0Function::kCommandMemoryEnable);
  EXPECT_EQ(fn.decodeIo(0x2080), nullptr);
  ASSERT_NE(fn.decodeMemory(0x90001FFF), nullptr);
  EXPECT_EQ(fn.decodeMemory(0x90002000), nullptr);
  EXPECT_EQ(fn.decodeMemory(0x90010000), nullptr) << "ROM not enabled";

  // The ROM needs both its own enable bit and the memory command bit, which is still set from
  // above.
  fn.configWrite(PciType0Function::kRomBar, 4, 0x90010001);
  ASSERT_NE(fn.decodeMemory(0x9001FFFF), nullptr);
  EXPECT_EQ(fn.decodeMemory(0x90010000)->memRead(0x90010000, 4), 0xFFFFFFFFu);

  // Sparse BAR contents are plain storage addressed by offset: moving the
  // BAR moves the contents with it.
  fn.decodeMemory(0x90001010)->memWrite(0x90001010, 4, 0x12345678);
  fn.configWrite(PciType0Function::kBar0 + 4, 4, 0x90005000);
  EXPECT_EQ(fn.decodeMemory(0x90005010)->memRead(0x90005010, 4), 0x12345678u);
}

TEST(PciType0Function, HandlersSeeOffsetsIntoTheirBar) {
  SparseMemory handler;
  // The byte is planted at offset 0x10, not at a bus address. With the BAR at 0x90003000, a read
  // of 0x90003010 must reach it.
  handler.writeByte(0x10, 0x5A);
  PciType0Function fn(withBar({BarLayout::Kind::Memory, 0x1000, 0}), false);
  fn.setBarHandler(0, static_cast<MemoryDevice&>(handler));
  fn.configWrite(PciType0Function::kBar0, 4, 0x90003000);
  fn.configWrite(PciType0Function::kCommand, 2, PciType0Function::kCommandMemoryEnable);
  MemoryDevice* window = fn.decodeMemory(0x90003010);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->memRead(0x90003010, 1), 0x5Au);
  window->memWrite(0x90003020, 2, 0xBEEF);
  EXPECT_EQ(handler.memRead(0x20, 2), 0xBEEFu);
}

TEST(PciType0Function, RejectsHardwareThatCannotBeBuilt) {
  // Sizing works by masking, which can only describe powers of two, so 0x1800 is rejected, as is
  // the 0x3000 ROM below.
  EXPECT_THROW(PciType0Function(withBar({BarLayout::Kind::Memory, 0x1800, 0}), false), std::invalid_argument);
  // An I/O BAR of size 0 is an error, unlike the default BarLayout, which means not implemented.
  EXPECT_THROW(PciType0Function(withBar({BarLayout::Kind::Io, 0, 0}), false), std::invalid_argument);
  EXPECT_THROW(PciType0Function(withBar({}, 0x3000), false), std::invalid_argument);

  AsicFunctionLayout last = withBar({});
  // A 64-bit BAR needs the register after it, and index 5 is the last BAR.
  last.bars[5] = {BarLayout::Kind::Memory, 0x1000, 0x4};  // no register left for the upper half
  EXPECT_THROW(PciType0Function(last, false), std::invalid_argument);
  AsicFunctionLayout taken = withBar({BarLayout::Kind::Memory, 0x1000, 0x4});
  taken.bars[1] = {BarLayout::Kind::Memory, 0x1000, 0};  // the upper half is a BAR of its own
  EXPECT_THROW(PciType0Function(taken, false), std::invalid_argument);
  AsicFunctionLayout odd = withBar({BarLayout::Kind::Io, 0x100, 0});
  // Only 16 and 32 are used as decode widths elsewhere in these tests; 24 must be refused at
  // construction.
  odd.ioDecodeBits = 24;
  EXPECT_THROW(PciType0Function(odd, false), std::invalid_argument);
}

}  // namespace
}  // namespace tvx::sim

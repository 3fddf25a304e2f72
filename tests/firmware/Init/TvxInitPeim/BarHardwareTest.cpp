// What the enumeration records on BARs that are not plain 32-bit registers,
// booted from scenario text: I/O BARs that decode 16 address bits (their
// upper half reads 0, so the sizing must keep the low 16 bits of the size),
// and a 64-bit memory BAR, whose upper half the sizing takes for a BAR of
// its own.
#include "tests/firmware/support/ModuleTest.h"

namespace tvx::test {
namespace {

class BarHardwareTest : public ModuleTest {
 protected:
  // The server of the default scenario with `tables` added.
  void useScenario(const std::string& tables) {
    const sim::Scenario edited = sim::parseScenario(tables, "bars.toml");
    scenario.server.asic = edited.server.asic;
  }
  // The value a sizing write of all ones to register `reg` of `function`
  // read back during the boot.
  static std::optional<uint32_t> sizingReadBack(const ConfigRecorder& configs, uint8_t function, uint16_t reg) {
    for (std::size_t i = 0; i + 1 < configs.cycles.size(); ++i) {
      const sim::PciConfigCycle& write = configs.cycles[i];
      const sim::PciConfigCycle& read = configs.cycles[i + 1];
      if (write.isWrite && write.bus == 1 && write.function == function && write.reg == reg &&
          write.value == 0xFFFFFFFF && !read.isWrite && read.reg == reg && read.function == function) {
        return read.value;
      }
    }
    return std::nullopt;
  }
};

struct DecodeCase {
  const char* name;
  const char* tables;
  uint32_t fn0ReadBack;
  uint32_t fn2ReadBack;
};

class IoDecodeTest : public BarHardwareTest, public ::testing::WithParamInterface<DecodeCase> {};

TEST_P(IoDecodeTest, TheReadBackDiffersAndTheRecordedSizesDoNot) {
  const DecodeCase& c = GetParam();
  useScenario(c.tables);
  ConfigRecorder configs;
  observe(configs);
  const sim::BootRecord record = boot();

  EXPECT_EQ(sizingReadBack(configs, 0, 0x10), c.fn0ReadBack);
  EXPECT_EQ(sizingReadBack(configs, 2, 0x10), c.fn2ReadBack);
  // With 16-bit decode the two's complement of 0x0000FF00 is 0xFFFF0100:
  // only its low 16 bits are the size.
  EXPECT_TRUE(logHas(record, "BuildIoResourceList: Found I/O    BAR[0], size = 100, Flags = 1"));
  EXPECT_TRUE(logHas(record, "BuildIoResourceList: Found I/O    BAR[0], size = 80, Flags = 1"));
  EXPECT_EQ(asicPcd(0x10000008), 0x2000u);
  EXPECT_EQ(asicPcd(0x10000009), 0x2100u);
  EXPECT_EQ(asicPcd(0x1000000D), 0x0400u);
  EXPECT_TRUE(record.asserts.empty()) << record.asserts.front().description;
}

INSTANTIATE_TEST_SUITE_P(
    Width, IoDecodeTest,
    ::testing::Values(DecodeCase{"SixteenBits", "", 0x0000FF01, 0x0000FF81},  // the ASIC as manufactured
                      DecodeCase{"ThirtyTwoBits",
                                 "[asic.function.0]\nio_decode = 32\n[asic.function.2]\nio_decode = 32\n", 0xFFFFFF01,
                                 0xFFFFFF81}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(BarHardwareTest, TheUpperHalfOfASixtyFourBitBarIsSizedAsAnIoBar) {
  useScenario(
      "[asic.function.3]\n"
      "bars = [{ index = 0, kind = \"memory\", size = 0x1000, flags = 0x4 }]\n");
  const sim::BootRecord record = boot();

  // Register 0x14 reads back all ones: bit 0 set, so the I/O builder takes it
  // for a 4-byte I/O BAR with flags 3, and the memory builder passes it over.
  EXPECT_TRUE(logHas(record, "BuildMmioResourceList: Found memory BAR[0], size = 1000, Flags = 4"));
  EXPECT_TRUE(logHas(record, "BuildIoResourceList: Found I/O    BAR[1], size = 4, Flags = 3"));
  EXPECT_TRUE(logHas(record, "AssignTarvexIoResources: Assigning I/O    BAR 103014 = 21a0"));

  // The I/O address lands in the upper half: the memory BAR now decodes
  // above 4 GB, where the module's 32-bit address for it reaches nothing.
  const uint32_t upper = asicConfig(3, 0x14);
  const uint32_t lower = asicConfig(3, 0x10) & 0xFFFFFFF0;
  EXPECT_EQ(upper, 0x21A0u);
  EXPECT_NE(lower, 0u);
  EXPECT_EQ(server().machine().memRead(lower, 4), 0xFFFFFFFFu);
  EXPECT_NE(server().asic().function(3)->decodeMemory(uint64_t{upper} << 32 | lower), nullptr);
  EXPECT_EQ(asicPcd(0x1000000D), 0x0400u) << "the I/O window grew by the 4 bytes";
}

}  // namespace
}  // namespace tvx::test

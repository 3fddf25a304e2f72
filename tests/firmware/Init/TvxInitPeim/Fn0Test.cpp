// Bus set-up and the function-0 register window (Fn0Ppi), checked through
// the configuration cycles and memory accesses they make.
#include "tests/firmware/support/ModuleTest.h"

#include <Init/TvxInitPeim/Fn0.h>

namespace tvx::test {
namespace {

using Fn0Test = ModuleTest;

// The latency shares a 32-bit register with the bus numbers, so the routine must merge it into its
// write. 0x40010100 reads, from the top byte down, as latency 0x40, subordinate bus 1, secondary
// bus 1 and primary bus 0.
TEST_F(Fn0Test, BusSetupGivesTheRootPortTheAsicBusAndKeepsItsLatency) {
  scenario.server.rootPort.busNumbers = 0x40000000;  // no bus numbers, latency 0x40
  ConfigRecorder configs;
  observe(configs);

  call([] { SetupTarvexBusNumbers(); });

  const auto writes = configs.writesTo(0, 0x1C, 2);
  // Fatal, since the checks below index writes[0]. It also rules out a second write to the port.
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].reg, 0x18);
  EXPECT_EQ(writes[0].size, 4u);
  EXPECT_EQ(writes[0].value, 0x40010100u);
  EXPECT_EQ(writes[0].mechanism, sim::PciConfigMechanism::Cf8);
  // The ASIC's identifier can be read on its new bus, so the port really forwards to it.
  EXPECT_EQ(asicConfig(0, 0), 0x5C411F9Au);
  EXPECT_TRUE(record().asserts.empty());
}

TEST_F(Fn0Test, BusSetupLeavesTheRootPortAloneWhenTheAsicAlreadyAnswers) {
  reachAsic();
  ConfigRecorder configs;
  observe(configs);

  call([] { SetupTarvexBusNumbers(); });

  // Reads count as well as writes: no recorded cycle may address the port.
  for (const sim::PciConfigCycle& cycle : configs.cycles) {
    EXPECT_FALSE(cycle.bus == 0 && cycle.device == 0x1C) << "touched the root port register " << cycle.reg;
  }
  EXPECT_TRUE(record().asserts.empty());
}

TEST_F(Fn0Test, BusNumbersAlreadyAssignedElsewhereAreAssertedAndOverwritten) {
  scenario.server.rootPort.busNumbers = 0x00050500;  // another bus behind the port
  call([] { SetupTarvexBusNumbers(); });

  // The assert does not stop the routine. 0x00050500 masked with 0x00FFFFFF is not zero, so it is
  // reported, and the numbers are then replaced all the same.
  EXPECT_TRUE(assertedWith(record(), "(BusNumbers & 0x00FFFFFF) == 0"));
  EXPECT_EQ(rootPortConfig(0x18), 0x00010100u);
}

// Width is the bytes per element and Count the number of elements, so a run covers Width times
// Count bytes from Offset.
struct BadWindowAccess {
  const char* name;
  UINT16 Offset;
  UINT8 Width;
  UINT16 Count;
};

class Fn0BadAccessTest : public ModuleTest, public ::testing::WithParamInterface<BadWindowAccess> {};

TEST_P(Fn0BadAccessTest, IsRefusedBeforeAnyAccess) {
  reachAsic();
  AccessRecorder accesses;
  observe(accesses);
  const BadWindowAccess access = GetParam();
  // Sixteen bytes hold the largest request in the table, 3 elements of 4 bytes.
  UINT8 Buffer[16] = {};
  EFI_STATUS ReadStatus = EFI_SUCCESS;
  EFI_STATUS WriteStatus = EFI_SUCCESS;

  call([&] {
    ReadStatus = gTvxFn0Ppi.Fn0Read(&gTvxFn0Ppi, access.Offset, access.Width, access.Count, Buffer);
    WriteStatus = gTvxFn0Ppi.Fn0Write(&gTvxFn0Ppi, access.Offset, access.Width, access.Count, Buffer);
  });

  EXPECT_EQ(ReadStatus, EFI_INVALID_PARAMETER);
  EXPECT_EQ(WriteStatus, EFI_INVALID_PARAMETER);
  // Not even the identifier check goes out, so the arguments are judged before the ASIC is
  // touched.
  EXPECT_TRUE(accesses.accesses.empty());
}

// The window ends at 0x800, and the end of the run counts as well as its start: 0x7FF plus 2 is
// 0x801, and 0x7F8 plus 3 times 4 is 0x804.
INSTANTIATE_TEST_SUITE_P(Window, Fn0BadAccessTest,
                         ::testing::Values(BadWindowAccess{"BeyondTheRegisterSpace", 0x1000, 1, 1},
                                           BadWindowAccess{"NoElement", 0x10, 1, 0},
                                           BadWindowAccess{"NoSuchWidth", 0x10, 3, 1},
                                           BadWindowAccess{"PastTheWindow", 0x800, 1, 1},
                                           BadWindowAccess{"ElementCrossesTheEnd", 0x7FF, 2, 1},
                                           BadWindowAccess{"RunCrossesTheEnd", 0x7F8, 4, 3}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(Fn0Test, ElementsAreReadAtConsecutiveWindowOffsets) {
  reachAsic();
  // Window offset 0x10 is configuration offset 0x810. The value is little-endian, so 0xAAAA lies
  // at 0x810 and 0xBBBB at 0x812.
  server().pokeConfig({1, 0, 0, 0x810}, 4, 0xBBBBAAAA);
  AccessRecorder accesses;
  observe(accesses);
  UINT16 Values[2] = {};

  call([&] { ASSERT_EQ(gTvxFn0Ppi.Fn0Read(&gTvxFn0Ppi, 0x10, 2, 2, Values), EFI_SUCCESS); });

  EXPECT_EQ(Values[0], 0xAAAA);
  EXPECT_EQ(Values[1], 0xBBBB);
  EXPECT_TRUE(record().asserts.empty());
  std::vector<std::pair<uint64_t, uint32_t>> reads;
  for (const sim::Access& access : accesses.accesses) {
    if (access.kind == sim::AccessKind::MemoryRead) reads.emplace_back(access.address, access.size);
  }
  // The identifier check, then one 16-bit read per element.
  const std::vector<std::pair<uint64_t, uint32_t>> expected = {
      {ecamAddress(0, 0), 4}, {ecamAddress(0, 0x810), 2}, {ecamAddress(0, 0x812), 2}};
  EXPECT_EQ(reads, expected);
}

// Every window access checks function 0's identifier first: an ASIC that
// identifies itself wrongly is asserted, and the access still goes out.
TEST_F(Fn0Test, AWrongIdentifierIsAssertedAtAWindowAccess) {
  // One digit away from the expected 0x5C411F9A, and set before reachAsic() so that the ASIC
  // carries it from the start.
  scenario.server.asic.functions[0].identifier = 0x5C401F9A;
  reachAsic();
  server().pokeConfig({1, 0, 0, 0x810}, 2, 0xAAAA);
  UINT16 Value = 0;

  call([&] { ASSERT_EQ(gTvxFn0Ppi.Fn0Read(&gTvxFn0Ppi, 0x10, 2, 1, &Value), EFI_SUCCESS); });

  EXPECT_TRUE(assertedWith(record(), "Identifier == 0x5C411F9A"));
  EXPECT_EQ(Value, 0xAAAA);
}

TEST_F(Fn0Test, WritesReachTheWindowRegisters) {
  reachAsic();
  const UINT8 Bytes[] = {0x11, 0x22, 0x33};
  call([&] { ASSERT_EQ(gTvxFn0Ppi.Fn0Write(&gTvxFn0Ppi, 0x120, 1, 3, Bytes), EFI_SUCCESS); });
  // Three one-byte elements land at 0x920 to 0x922, the first in the lowest byte; the top byte
  // stays 0 because the run stops there.
  EXPECT_EQ(asicConfig(0, 0x920), 0x00332211u);
}

TEST_F(Fn0Test, StallWaitsFiveHundredMicrosecondsWhateverItIsAsked) {
  EFI_STATUS Status = EFI_DEVICE_ERROR;
  const uint64_t before = session().machine().nowMicroseconds();
  // Asks for 7 microseconds, far from 500, so a stall that used its argument would be caught.
  call([&] { Status = TvxStall500(7); });
  EXPECT_EQ(Status, EFI_SUCCESS);
  EXPECT_EQ(session().machine().nowMicroseconds() - before, 500u);
}

TEST_F(Fn0Test, StallWithoutTheStallPpiIsUnsupported) {
  scenario.platform.stallPpi = false;
  EFI_STATUS Status = EFI_SUCCESS;
  call([&] { Status = TvxStall500(500); });
  EXPECT_EQ(Status, EFI_UNSUPPORTED);
  // No time passes: the routine reports the missing PPI instead of waiting some other way.
  EXPECT_EQ(session().machine().nowMicroseconds(), 0u);
}

}  // namespace
}  // namespace tvx::test

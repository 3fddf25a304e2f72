// AuxVideoCheck against a video function that holds its cold-reset mask for
// a number of reads: its three timings, seen as register reads, virtual time
// spent, messages, the lines it sends to the serial port, and the forced
// clear that keeps every other bit.
#include "tests/firmware/support/ConsoleTest.h"

#include <Library/EarlyVideoLib.h>

namespace tvx::test {
namespace {

struct AuxVideoCase {
  const char* name;
  uint64_t maskReads;  // reads for which the function keeps the bit set
  std::size_t reads;   // reads of register 0x94 the check makes
  uint64_t delayUs;    // virtual time it waits
  bool forced;         // it gives up and clears the bit itself
  std::string serial;  // what the UART sent
};

// Test listings name a case by its name.
void PrintTo(const AuxVideoCase& c, std::ostream* out) {
  *out << c.name;
}

class AuxVideoTest : public ConsoleTest, public ::testing::WithParamInterface<AuxVideoCase> {};

TEST_P(AuxVideoTest, WaitsForTheColdResetMaskAndForcesItAfterOneSecond) {
  scenario.server.vga.coldResetMaskReads = GetParam().maskReads;
  enumerate();
  // Other bits of the register, which a forced clear must keep.
  server().videoFunction().writeByte(0x95 - 0x44, 0xA5);
  server().videoFunction().writeByte(0x97 - 0x44, 0x5A);
  ConfigRecorder configs;
  observe(configs);
  AccessRecorder accesses;  // for the waits: the accesses take time of their own
  observe(accesses);

  call([] { AuxVideoCheck(); });

  std::size_t reads = 0;
  std::vector<uint32_t> writes;
  for (const sim::PciConfigCycle& cycle : configs.cycles) {
    if (cycle.bus != 1 || cycle.function != 1 || cycle.reg != 0x94) continue;
    if (cycle.isWrite) {
      writes.push_back(cycle.value);
    } else {
      ++reads;
    }
  }
  EXPECT_EQ(reads, GetParam().reads);
  EXPECT_EQ(accesses.waitedMicroseconds(), GetParam().delayUs);
  const sim::BootRecord record = this->record();
  EXPECT_TRUE(logHas(record, "AuxVideoCheck: Entry"));
  EXPECT_EQ(logHas(record, "AuxVideoCheck: Cold reset mask is 0, continuing boot"), !GetParam().forced);
  EXPECT_EQ(logHas(record, "AuxVideoCheck: Waited 1 seconds, forcing cold reset mask bit to 0"), GetParam().forced);
  if (GetParam().forced) {
    EXPECT_EQ(writes, std::vector<uint32_t>{0x5A00A500});
  } else {
    EXPECT_TRUE(writes.empty());
  }
  EXPECT_EQ(server().videoFunction().configRegister(0x94), 0x5A00A500u);
  EXPECT_EQ(server().serialTranscript().textOf(0x3F8), GetParam().serial);
}

// One line per attempt that found the bit set, each ending in a carriage
// return so that a terminal overwrites it with the next.
std::string delayingLines(unsigned attempts) {
  std::string lines;
  for (unsigned i = 0; i < attempts; ++i) {
    lines += "Delaying " + std::to_string(i == 0 ? 1 : 0) + " seconds for AUX Video\r";
  }
  return lines;
}

INSTANTIATE_TEST_SUITE_P(Timings, AuxVideoTest,
                         ::testing::Values(AuxVideoCase{"AlreadyClear", 0, 1, 0, false, ""},
                                           AuxVideoCase{"ClearsDuringAttempt4", 4, 5, 400000, false, delayingLines(4)},
                                           AuxVideoCase{"NeverClears", 1000, 11, 1000000, true, delayingLines(10)}),
                         [](const ::testing::TestParamInfo<AuxVideoCase>& test) {
                           return std::string(test.param.name);
                         });

}  // namespace
}  // namespace tvx::test

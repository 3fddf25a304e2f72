// DebugAssert: the assertion record and its size limits, what the CMOS
// debug-mode byte makes of a failed assertion, and debug code.
#include "tests/firmware/support/ModuleTest.h"

#include <Library/DebugLib.h>
#include <Library/ZtPeiDebugLib.h>

namespace tvx::test {
namespace {

// Runs DebugAssert, ReadDebugModeByte and DebugCodeEnabled with different values of the debug-mode
// byte in CMOS. The byte is put into the scenario before the first call, or into the running
// server's CMOS once the boot is under way. Assertions are then checked in two places: the parsed
// boot record, for file, line and description, and the listener's raw report, for its size. Calls
// that may stop the boot go through callEnding, the others through call.
class DebugAssertTest : public ModuleTest {
 protected:
  void setDebugMode(uint8_t mode) { scenario.server.cmos[sim::kCmosBankSize] = mode; }
};

struct ModeCase {
  const char* name;
  uint8_t mode;
  std::optional<sim::BootOutcome> outcome;  // nullopt: execution goes on
};

class DebugAssertModeTest : public DebugAssertTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(DebugAssertModeTest, TheDebugModeByteDecidesWhatFollows) {
  setDebugMode(GetParam().mode);
  // Set only after DebugAssert comes back, so it separates an assertion that lets execution go on
  // from one that stops it.
  bool returned = false;

  std::optional<sim::BootEnded> ended = callEnding([&] {
    DebugAssert("Init/TvxInitPeim/Example.cpp", 42, "Col <= 80");
    returned = true;
  });

  // Fatal on a mismatch, so the expected outcome is dereferenced below only when there is one.
  ASSERT_EQ(ended.has_value(), GetParam().outcome.has_value());
  if (ended) {
    EXPECT_EQ(ended->outcome(), *GetParam().outcome);
  }
  EXPECT_EQ(returned, !GetParam().outcome.has_value());
  // Reported once, before anything else happens.
  sim::BootRecord record = this->record();
  ASSERT_EQ(record.asserts.size(), 1u);
  EXPECT_EQ(record.asserts[0].file, "Init/TvxInitPeim/Example.cpp");
  EXPECT_EQ(record.asserts[0].line, 42u);
  EXPECT_EQ(record.asserts[0].description, "Col <= 80");
  ASSERT_EQ(record.statusCodes.size(), 1u);
  EXPECT_EQ(record.statusCodes[0].type, 0x90000002u);
  EXPECT_EQ(record.statusCodes[0].value, 0x03050007u);
}

// Zero continues and 2 raises a breakpoint; 1 and 0xFF both halt.
INSTANTIATE_TEST_SUITE_P(Mode, DebugAssertModeTest,
                         ::testing::Values(ModeCase{"NormalGoesOn", 0, std::nullopt},
                                           ModeCase{"TwoBreaks", 2, sim::BootOutcome::Breakpoint},
                                           ModeCase{"OneHalts", 1, sim::BootOutcome::Halted},
                                           ModeCase{"AllOnesHalts", 0xFF, sim::BootOutcome::Halted}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(DebugAssertTest, ReadingTheModeByteKeepsTheCmosIndex) {
  setDebugMode(0x5A);
  AccessRecorder accesses;
  // Leaves a known index, 0x33, in the port before the recorder is attached, so this write is not
  // part of the expected sequence.
  call([&] { session().machine().ioWrite(0x72, 1, 0x33); });
  observe(accesses);
  UINT8 Mode = 0;

  call([&] { Mode = ReadDebugModeByte(); });

  EXPECT_EQ(Mode, 0x5A);
  using Io = std::tuple<sim::AccessKind, uint64_t, uint64_t>;
  // The old index is read, index 0x80 is selected, the mode is read from the data port, and 0x33
  // is put back. Without the last write, code that had selected an index before the call would go
  // on with the wrong CMOS byte.
  const std::vector<Io> expected = {{sim::AccessKind::IoRead, 0x72, 0x33},
                                    {sim::AccessKind::IoWrite, 0x72, 0x80},
                                    {sim::AccessKind::IoRead, 0x73, 0x5A},
                                    {sim::AccessKind::IoWrite, 0x72, 0x33}};
  EXPECT_EQ(accesses.io(), expected);
}

// Lengths passed in and lengths expected in the record. The record is at most 200 bytes: 32 fixed,
// two terminators and 166 characters shared by both strings. The file name takes its room first,
// so a 20-character name leaves 146 for the description and one of 166 leaves none.
struct NamesCase {
  const char* name;
  std::size_t fileLength;
  std::size_t descriptionLength;
  std::size_t keptFile;
  std::size_t keptDescription;
};

class DebugAssertNamesTest : public DebugAssertTest, public ::testing::WithParamInterface<NamesCase> {};

TEST_P(DebugAssertNamesTest, LongNamesAreCutToFitTheRecord) {
  const NamesCase& c = GetParam();
  const std::string file(c.fileLength, 'f');
  const std::string description(c.descriptionLength, 'd');
  call([&] { DebugAssert(file.c_str(), 7, description.c_str()); });

  // `this->` is needed because the new local is already in scope in its own initializer and hides
  // the method.
  sim::BootRecord record = this->record();
  ASSERT_EQ(record.asserts.size(), 1u);
  EXPECT_EQ(record.asserts[0].file, std::string(c.keptFile, 'f'));
  EXPECT_EQ(record.asserts[0].description, std::string(c.keptDescription, 'd'));
  const sim::StatusCodeReport& report = session().listener().statusCodes().back();
  // Both terminators are counted even when the description is cut to nothing.
  EXPECT_EQ(report.data->bytes.size(), 32 + c.keptFile + 1 + c.keptDescription + 1);
}

INSTANTIATE_TEST_SUITE_P(Sizes, DebugAssertNamesTest,
                         ::testing::Values(NamesCase{"BothFit", 20, 30, 20, 30},
                                           NamesCase{"DescriptionCut", 20, 300, 20, 146},
                                           NamesCase{"NoRoomForTheDescription", 166, 10, 166, 0},
                                           NamesCase{"FileNameCutToo", 300, 10, 166, 0}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(DebugAssertTest, DebugCodeRunsOnlyWithANonzeroModeByte) {
  BOOLEAN Normal = TRUE;
  call([&] { Normal = DebugCodeEnabled(); });
  EXPECT_FALSE(Normal);
  // The boot is already running, so the byte is changed in the server's CMOS and not in the
  // scenario. The second call must see the new value, which means the mode is read again each
  // time.
  server().cmos()[sim::kCmosBankSize] = 1;
  BOOLEAN Debugging = FALSE;
  call([&] { Debugging = DebugCodeEnabled(); });
  EXPECT_TRUE(Debugging);
}

}  // namespace
}  // namespace tvx::test

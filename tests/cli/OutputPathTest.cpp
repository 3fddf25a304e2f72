// Where the tool writes: every output path is checked before the boot, so a
// path that cannot be written gives status 2 with nothing written; a write
// that fails later (standard output, a full disk) gives a nonzero status and
// loses neither the old files nor, on a broken pipe, the machine state.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

#include "tests/cli/support/RunTvx.h"

namespace tvx::testing {
namespace {

namespace fs = std::filesystem;

// A directory tree holding the kinds of path a user can get wrong.
void makeAwkwardPaths(const TestDirectory& directory) {
  fs::create_directory(directory / "read-only");
  ::chmod((directory / "read-only").c_str(), 0555);
  fs::create_directories(directory / "closed/inner");
  giveToUnprivileged(directory / "closed/inner");
  ::chmod((directory / "closed").c_str(), 0600);  // not searchable
  fs::create_symlink("loop", directory / "loop");
  directory.write("file", "x");
  directory.write("locked.json", "{}");
  ::chmod((directory / "locked.json").c_str(), 0444);
}

struct RefusedOutput {
  const char* name;
  const char* option;  // "--json" or "--machine"
  const char* path;    // below the test directory
  const char* why;     // the error after "tvx: <path>: "
};

const RefusedOutput kRefusedOutputs[] = {
    {"JsonInReadOnlyDirectory", "--json", "read-only/report.json", "cannot be written (Permission denied)"},
    {"JsonReadOnlyFile", "--json", "locked.json", "cannot be written (Permission denied)"},
    {"JsonUnderUnsearchableDirectory", "--json", "closed/inner/report.json", "cannot be reached (Permission denied)"},
    {"JsonSymlinkLoop", "--json", "loop", "cannot be reached (Too many levels of symbolic links)"},
    {"JsonThroughSymlinkLoop", "--json", "loop/report.json", "cannot be reached (Too many levels of symbolic links)"},
    {"JsonIsADirectory", "--json", "read-only", "is a directory"},
    {"JsonInMissingDirectory", "--json", "missing/report.json", "cannot be reached (No such file or directory)"},
    {"JsonUnderAFile", "--json", "file/report.json", "cannot be reached (Not a directory)"},
    {"MachineInReadOnlyDirectory", "--machine", "read-only/machine", "cannot be created (Permission denied)"},
    {"MachineIsReadOnly", "--machine", "read-only", "cannot be written (Permission denied)"},
    {"MachineUnderUnsearchableDirectory", "--machine", "closed/inner", "cannot be reached (Permission denied)"},
    {"MachineSymlinkLoop", "--machine", "loop", "cannot be reached (Too many levels of symbolic links)"},
    {"MachineIsAFile", "--machine", "file", "is not a directory"},
};

void PrintTo(const RefusedOutput& param, std::ostream* out) {
  *out << param.name;
}

class RefusedOutputTest : public ::testing::TestWithParam<RefusedOutput> {};

TEST_P(RefusedOutputTest, IsStatusTwoBeforeTheBootWithNothingWritten) {
  // Run as root, the refusals need another user, who must be able to reach
  // the tool where this checkout lies (a parent directory of mode 0700, as
  // mktemp -d makes, keeps it out).
  if (runTvx({"--help"}, TvxOptions::asUser()).status == 127) {
    GTEST_SKIP() << "the unprivileged user cannot run the tool from this checkout's location";
  }
  TestDirectory directory;
  makeAwkwardPaths(directory);
  const std::vector<std::string> before = directory.listing();
  const fs::path path = directory / GetParam().path;
  TvxRun run = runTvx({"boot", GetParam().option, path.string()}, TvxOptions::asUser());
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_EQ(run.err, "tvx: " + path.string() + ": " + GetParam().why + "\n");
  EXPECT_TRUE(run.out.empty()) << "the boot ran";
  EXPECT_EQ(directory.listing(), before);
}

INSTANTIATE_TEST_SUITE_P(Paths, RefusedOutputTest, ::testing::ValuesIn(kRefusedOutputs),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(OutputPathTest, AFailedWriteOfStandardOutputIsAnError) {
  const int full = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{"boot"}, {"boot", "--json", "-"}}) {
    TvxRun run = runTvx(arguments, TvxOptions::writingTo(full));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tvx: standard output: cannot be written (No space left on device)\n");
  }
  ::close(full);
}

// With standard output closed, the files the tool opens cannot take its
// place: the report fails to write, and the saved state is whole.
TEST(OutputPathTest, AClosedStandardOutputIsAnErrorAndTheStateIsWhole) {
  TestDirectory directory;
  const fs::path machine = directory / "machine";
  TvxRun run = runTvx({"boot", "--machine", machine.string(), "--json", (directory / "r.json").string()},
                      TvxOptions::withClosedStdout());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "tvx: standard output: cannot be written (Bad file descriptor)\n");
  ASSERT_EQ(runTvx({"boot", "--machine", machine.string()}).status, 0);
  EXPECT_EQ(fs::file_size(machine / "nvram.bin"), 0xC0000u);
  EXPECT_NE(slurp(directory / "r.json").find("\"boots\""), std::string::npos);
}

TEST(OutputPathTest, ABrokenPipeStillSavesTheMachineState) {
  TestDirectory directory;
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  ::close(pipeFds[0]);  // nobody reads: every write gets EPIPE
  const fs::path machine = directory / "machine";
  TvxRun run = runTvx({"boot", "--machine", machine.string()}, TvxOptions::writingTo(pipeFds[1]));
  ::close(pipeFds[1]);
  EXPECT_EQ(run.signal, 0) << "killed by signal " << run.signal;
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "tvx: standard output: cannot be written (Broken pipe)\n");
  ASSERT_TRUE(fs::exists(machine / "nvram.bin"));
  EXPECT_EQ(fs::file_size(machine / "nvram.bin"), 0xC0000u);
  EXPECT_EQ(fs::file_size(machine / "cmos.bin"), 256u);
}

// A device or pipe named with --json is written in place, never replaced.
TEST(OutputPathTest, JsonToADeviceIsWrittenInPlace) {
  TvxRun run = runTvx({"boot", "--json", "/dev/null"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Boot 1:"), std::string::npos);
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST(OutputPathTest, AJsonFileThatCannotBeWrittenLeavesTheOldOne) {
  TestDirectory directory;
  const fs::path json = directory.write("report.json", "old");
  // The limit lets the tool start but not write the report.
  TvxRun run = runTvx({"boot", "--json", json.string()}, TvxOptions::limitedTo(1000));
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("report.json: cannot be written (File too large)"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
  EXPECT_EQ(slurp(json), "old");
  EXPECT_EQ(directory.listing(), std::vector<std::string>{"report.json 3"});
}

// The limit is below the NVRAM image and above the JSON report: the state
// cannot be saved, so the report of that boot is not written either and the
// saved state stays as it was.
TEST(OutputPathTest, AStateThatCannotBeSavedLeavesNoJsonBehind) {
  TestDirectory directory;
  const fs::path machine = directory / "machine";
  ASSERT_EQ(runTvx({"boot", "--machine", machine.string()}).status, 0);
  const std::string nvram = slurp(machine / "nvram.bin");
  const fs::path json = directory / "report.json";
  const std::vector<std::string> before = directory.listing();

  TvxRun run = runTvx({"boot", "--machine", machine.string(), "--json", json.string()}, TvxOptions::limitedTo(400000));
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("nvram.bin: cannot be written (File too large)"), std::string::npos) << run.err;
  EXPECT_TRUE(run.out.empty()) << "a report of a boot whose state was lost";
  EXPECT_EQ(directory.listing(), before);
  EXPECT_EQ(slurp(machine / "nvram.bin"), nvram);

  // A machine directory the failed run created is removed again.
  TvxRun fresh = runTvx({"boot", "--machine", (directory / "new/machine").string(), "--json", json.string()},
                        TvxOptions::limitedTo(400000));
  EXPECT_EQ(fresh.status, 1);
  EXPECT_EQ(directory.listing(), before);
}

}  // namespace
}  // namespace tvx::testing

// What the tool accepts as a scenario: a regular file of bounded size. Any
// other path is refused on one line with status 2, at once, having written
// nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/cli/support/RunTvx.h"

namespace tvx::testing {
namespace {

namespace fs = std::filesystem;

// Runs the tool on each unusable scenario path in a table and checks its exit status, its exact
// error line and that the directory is unchanged, then tests the size limit from the accepted
// side. Each row's function creates its input, if it needs one, inside the test's own directory
// and returns the path to pass.
struct RefusedInput {
  const char* name;
  // Makes the input in the directory and returns its path.
  fs::path (*make)(const TestDirectory& directory);
  const char* why;  // the error after "tvx: <path>: "
};

// /proc/self/mem passes for a regular file, but reading it from offset 0, an unmapped address,
// fails with EIO, so that row reaches the read error.
const RefusedInput kRefusedInputs[] = {
    {"Directory",
     [](const TestDirectory& directory) {
       fs::create_directory(directory / "scenarios");
       return directory / "scenarios";
     },
     "is a directory"},
    {"EndlessDevice", [](const TestDirectory&) { return fs::path("/dev/zero"); }, "is not a regular file"},
    {"FifoWithoutWriter",
     [](const TestDirectory& directory) {
       const fs::path fifo = directory / "scenario.fifo";
       // Opening a FIFO for reading normally blocks until a writer appears, so a tool that opened
       // it before checking its type would hang.
       EXPECT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
       return fifo;
     },
     "is not a regular file"},
    {"ReadError", [](const TestDirectory&) { return fs::path("/proc/self/mem"); },
     "cannot be read (Input/output error)"},
    {"LargerThan16MiB",
     [](const TestDirectory& directory) {
       const fs::path large = directory / "large.toml";
       std::ofstream(large) << "[server]\n";
       // Extends the file with zeros to 16777217 bytes, one over the limit.
       fs::resize_file(large, 16 * 1024 * 1024 + 1);
       return large;
     },
     "is larger than 16 MiB"},
    {"Missing", [](const TestDirectory& directory) { return directory / "missing.toml"; },
     "cannot be read (No such file or directory)"},
};

void PrintTo(const RefusedInput& param, std::ostream* out) {
  *out << param.name;
}

class RefusedInputTest : public ::testing::TestWithParam<RefusedInput> {};

TEST_P(RefusedInputTest, IsOneLineWithStatusTwoAtOnce) {
  TestDirectory directory;
  const fs::path input = GetParam().make(directory);
  const fs::path machine = directory / "machine";
  // Taken after make(), so the input counts as already there and only what the run adds or removes
  // shows.
  const std::vector<std::string> before = directory.listing();
  TvxRun run =
      runTvx({"boot", input.string(), "--machine", machine.string(), "--json", (directory / "r.json").string()},
             TvxOptions::within(std::chrono::seconds(20)));
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "tvx: " + input.string() + ": " + GetParam().why + "\n");
  EXPECT_TRUE(run.out.empty());
  EXPECT_EQ(directory.listing(), before);
}

INSTANTIATE_TEST_SUITE_P(Scenario, RefusedInputTest, ::testing::ValuesIn(kRefusedInputs),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(ScenarioInputTest, AFileOfExactly16MiBIsRead) {
  TestDirectory directory;
  std::string text = "[server]\nname = \"padded\"\n#";
  // 16777215 bytes here; the newline added on writing makes exactly 16777216.
  text.resize(16 * 1024 * 1024 - 1, 'x');  // one long comment
  const fs::path large = directory.write("large.toml", text + "\n");
  TvxRun run = runTvx({"boot", large.string()});
  EXPECT_EQ(run.status, 0) << run.err;
  // rfind from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(run.out.rfind("Scenario padded (", 0), 0u);
}

}  // namespace
}  // namespace tvx::testing

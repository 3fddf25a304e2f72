// tvx boot's --trace, --trace-filter and --profile options as a user runs
// them: what they print and write, and bad input refused before the boot
// with one line, exit status 2 and nothing written.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/cli/support/Files.h"
#include "tests/support/UniqueTempDirectory.h"

namespace {

namespace fs = std::filesystem;

using tvx::test::slurp;

class TraceProfileCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    directory = tvx::test::makeUniqueTempDirectory(
        "tvx-trace-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
  }
  void TearDown() override { fs::remove_all(directory); }

  // Runs tvx in the test's directory; returns the exit status.
  int tvx(const std::string& arguments) {
    const std::string command = "cd " + directory.string() + " && " + TVX_BINARY + " " + arguments + " >" +
                                (directory / "stdout").string() + " 2>" + (directory / "stderr").string();
    const int raw = std::system(command.c_str());
    out = slurp(directory / "stdout");
    err = slurp(directory / "stderr");
    fs::remove(directory / "stdout");
    fs::remove(directory / "stderr");
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename().string());
    return names;
  }

  fs::path directory;
  std::string out, err;
};

TEST_F(TraceProfileCommandTest, ProfilePrintsTheStepTableAndTheTopFunctions) {
  ASSERT_EQ(tvx("boot --profile"), 0) << err;
  EXPECT_NE(out.find("Boot 2: returned"), std::string::npos);  // after the first boot's default configuration
  const std::size_t steps = out.find("Steps by modelled time");
  const std::size_t top = out.find("The ten most expensive functions");
  ASSERT_NE(steps, std::string::npos);
  ASSERT_NE(top, std::string::npos);
  EXPECT_LT(steps, top);
  EXPECT_NE(out.find("FindandEnumerateTarvex", steps), std::string::npos);
  EXPECT_NE(out.find("TvxMemoryDiscoveredPpiNotifyCallback", steps), std::string::npos);
}

TEST_F(TraceProfileCommandTest, TraceAndProfileFilesAgreeWithTheJsonReport) {
  ASSERT_EQ(tvx("boot --json report.json --trace trace.txt --trace-filter kind=io-* --profile-folded stacks.txt "
                "--profile-svg flame.svg"),
            0)
      << err;
  // The default server boots twice: its default configuration, then the
  // boot that trusts it. The files cover both.
  const nlohmann::json boots = nlohmann::json::parse(slurp(directory / "report.json"))["boots"];
  ASSERT_EQ(boots.size(), 2u);
  double modelled = 0;
  uint64_t ioAccesses = 0;
  double stepsTotal = 0;
  for (const auto& boot : boots) {
    modelled += boot["modelled_us"].get<double>();
    ioAccesses +=
        boot["accesses_by_kind"]["io_read"].get<uint64_t>() + boot["accesses_by_kind"]["io_write"].get<uint64_t>();
    for (const auto& step : boot["steps"]) stepsTotal += step["modelled_us"].get<double>();
  }
  EXPECT_GT(modelled, 0.0);

  std::istringstream trace(slurp(directory / "trace.txt"));
  std::string line;
  ASSERT_TRUE(std::getline(trace, line));
  EXPECT_EQ(line.rfind("# tvx trace 1:", 0), 0u);
  uint64_t ioLines = 0;
  while (std::getline(trace, line)) {
    EXPECT_NE(line.find(" io-"), std::string::npos) << line;
    ++ioLines;
  }
  EXPECT_EQ(ioLines, ioAccesses);

  uint64_t weight = 0;
  std::istringstream stacks(slurp(directory / "stacks.txt"));
  while (std::getline(stacks, line)) weight += std::stoull(line.substr(line.rfind(' ') + 1));
  EXPECT_NEAR(static_cast<double>(weight) / 1000.0, modelled, 1e-3);

  const std::string svg = slurp(directory / "flame.svg");
  EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
  EXPECT_NE(svg.find("<title>FindandEnumerateTarvex: "), std::string::npos);
  EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");

  EXPECT_NEAR(stepsTotal, modelled, 1e-3);
}

TEST_F(TraceProfileCommandTest, BadTraceAndProfileOptionsAreBadInputAndWriteNothing) {
  fs::create_directories(directory / "a-directory");
  struct Case {
    const char* arguments;
    const char* says;
  };
  const Case cases[] = {
      {"boot --trace t.txt --trace-filter colour=red", "trace filter term 'colour=red'"},
      {"boot --trace t.txt --trace-filter address=9-1", "trace filter term 'address=9-1'"},
      {"boot --trace a-directory", "a-directory: is a directory"},
      {"boot --trace no/such/dir/t.txt", "t.txt: cannot be reached"},
      {"boot --profile-svg a-directory", "a-directory: is a directory"},
      {"boot --profile --json -", "--profile"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    EXPECT_EQ(tvx(c.arguments), 2);
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(out, "");
    EXPECT_EQ(entries(), std::vector<std::string>{"a-directory"});
  }
  EXPECT_NE(tvx("boot --trace-filter kind=delay"), 0);  // a filter without a trace
}

// Standard output redirected to a file: the trace goes to it in place, and
// the report after it, rather than the file being replaced by the trace.
TEST_F(TraceProfileCommandTest, TheTraceStreamsIntoTheToolsOwnOutputOrADeviceInPlace) {
  ASSERT_EQ(tvx("boot --trace /dev/stdout --trace-filter device=flash"), 0) << err;
  const std::size_t header = out.find("# tvx trace 1:");
  ASSERT_NE(header, std::string::npos);
  const std::size_t report = out.find("Boot 1: power-cycle");
  ASSERT_NE(report, std::string::npos);
  EXPECT_LT(header, report);  // the trace streams during the boot, the report follows
  EXPECT_NE(out.find(" flash +0x", header), std::string::npos);
  EXPECT_EQ(tvx("boot --trace /dev/null"), 0) << err;
  EXPECT_EQ(entries(), std::vector<std::string>{});
}

// A trace that cannot be written (a full disk) does not end the boot, and is
// not reported as written either.
TEST_F(TraceProfileCommandTest, ATraceThatCannotBeWrittenFailsTheRunAfterTheBoot) {
  EXPECT_EQ(tvx("boot --trace /dev/full --json report.json"), 1);
  EXPECT_NE(err.find("/dev/full: cannot be written"), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_EQ(entries(), std::vector<std::string>{});  // the report is not left behind either
}

}  // namespace

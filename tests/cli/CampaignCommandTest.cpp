// `tvx campaign` as a user or a batch engine runs it: shards whose result
// files merge into the whole campaign, lines streamed on standard output,
// and bad input refused on one line with nothing written.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/support/RunTvx.h"

namespace tvx::testing {
namespace {

namespace fs = std::filesystem;

// A server whose boot stops early (no platform topology PPI): a campaign of
// a few cases.
constexpr const char* kSmallServer = "[server]\nname = \"small\"\n[ppis]\nplatform_topology = false\n";

// Parses one JSON value per line. A line that isn't complete JSON, a blank one included, makes the
// parser throw and so fails the calling test. Empty text gives an empty vector, and the newline
// after the last line adds no extra element, so the size is the number of lines.
std::vector<nlohmann::json> lines(const std::string& text) {
  std::vector<nlohmann::json> parsed;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) parsed.push_back(nlohmann::json::parse(line));
  return parsed;
}

TEST(CampaignCommandTest, TheShardsOfTheDefaultServerMergeIntoTheWholeCampaign) {
  TestDirectory directory;
  // The default server once set up, letting only error messages through:
  // its boot and every reaction the campaign checks, in fewer cases.
  const fs::path scenario =
      directory.write("trusted.toml", trustedVariant("[[nvram.write]]\noffset = 0x275\nbytes = [0x01]\n"));
  for (const char* shard : {"1/2", "2/2"}) {
    // Names the file after the first character of the shard, so "1/2" gives shard-1.jsonl. That
    // works while the shard number has a single digit, and the reports below rely on these two
    // names.
    const std::string file = (directory / (std::string("shard-") + shard[0] + ".jsonl")).string();
    // Each shard boots the whole flow of the first pass some 750 times.
    const TvxRun run =
        runTvx({"campaign", "faults", scenario.string(), "--shard", shard, "--jobs", "2", "--output", file},
               TvxOptions::within(std::chrono::minutes(5)));
    // Stops the test at the first shard that fails, because the merge below needs the files of
    // both.
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    EXPECT_NE(run.out.find("faults on trusted"), std::string::npos) << run.out;
    const auto written = lines(slurp(file));
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written.front()["record"], "shard");
    EXPECT_EQ(written.front()["shard"], shard);
  }

  const TvxRun whole =
      runTvx({"campaign", "report", (directory / "shard-1.jsonl").string(), (directory / "shard-2.jsonl").string()});
  EXPECT_EQ(whole.status, 0) << whole.err << whole.out;
  // The header of a single shard gives the case count of the whole campaign, not of its own half,
  // which is why one file is enough to know what the merged report must total.
  const auto planned = lines(slurp(directory / "shard-1.jsonl")).front()["cases"].get<std::size_t>();
  const std::string all = std::to_string(planned);
  // All three counts must be the planned one: with 1500 cases planned, the text sought is ": 1500
  // of 1500 cases, 1500 passed, 0 failed, 0 not run".
  EXPECT_NE(whole.out.find(": " + all + " of " + all + " cases, " + all + " passed, 0 failed, 0 not run"),
            std::string::npos)
      << whole.out;

  // One shard alone is not the whole campaign.
  const TvxRun half = runTvx({"campaign", "report", (directory / "shard-2.jsonl").string()});
  // Status 3 means the files were read but the campaign is incomplete or has failures; input that
  // is refused gives 2 instead.
  EXPECT_EQ(half.status, 3) << half.out;
  EXPECT_NE(half.out.find("shards not reported: 1 of 2, first 1/2"), std::string::npos) << half.out;
}

TEST(CampaignCommandTest, APowerCutShardOfTheSetUpServerConvergesAtEveryCut) {
  // The default server once set up: one shard in 50, every 50th case, a mix
  // of writes and of the three ways each fails.
  TestDirectory directory;
  const fs::path scenario = directory.write("trusted.toml", trustedVariant(""));
  const TvxRun run =
      runTvx({"campaign", "power-cut", scenario.string(), "--shard", "3/50", "--jobs", "2", "--output", "-"});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto written = lines(run.out);
  // The first line is the shard header, so more than one line is needed for at least one case.
  // Without this check the loop below could pass without looking at anything.
  ASSERT_GT(written.size(), 1u);
  EXPECT_EQ(written.front()["campaign"], "power-cut");
  std::set<std::string> groups;
  for (std::size_t i = 1; i < written.size(); ++i) {
    EXPECT_EQ(written[i]["verdict"], "pass") << written[i].dump();
    EXPECT_NE(written[i]["detail"].get<std::string>().find(": trusted again in boot "), std::string::npos)
        << written[i].dump();
    groups.insert(written[i]["group"].get<std::string>());
  }
  // Equality asks for all three groups and no other. It depends on which cases the stride of 50
  // picks, so a change to the number or order of the cases can break it even when every verdict is
  // a pass.
  EXPECT_EQ(groups, (std::set<std::string>{"lands", "lost", "torn"}));
}

TEST(CampaignCommandTest, LinesStreamOnStandardOutputAndARetriedShardCountsOnce) {
  TestDirectory directory;
  const fs::path scenario = directory.write("small.toml", kSmallServer);
  const TvxRun run = runTvx({"campaign", "faults", scenario.string(), "--output", "-"});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto written = lines(run.out);
  ASSERT_GT(written.size(), 1u);
  EXPECT_EQ(written.front()["scenario"], "small");
  // Without --shard the run covers the whole campaign, so the case lines, less the header, match
  // the planned count.
  EXPECT_EQ(written.size() - 1, written.front()["cases"].get<std::size_t>());
  for (std::size_t i = 1; i < written.size(); ++i) {
    // Indexes count from 0 and the lines come in index order: the line after the header holds
    // index 0.
    EXPECT_EQ(written[i]["index"], i - 1);
    EXPECT_EQ(written[i]["verdict"], "pass") << written[i].dump();
  }
  // With the results on standard output, the summary moves to standard error, so that standard
  // output stays parseable line by line. The first test, which writes to a file, finds the same
  // summary on standard output.
  EXPECT_NE(run.err.find("faults on small"), std::string::npos) << run.err;

  // The same lines twice, as from a shard retried: counted once.
  const fs::path twice = directory.write("twice.jsonl", run.out + run.out);
  const TvxRun report = runTvx({"campaign", "report", twice.string()});
  EXPECT_EQ(report.status, 0) << report.out;
  // The count covers the repeated case lines and leaves out the repeated header: a run of 5 lines,
  // header included, reports 4.
  EXPECT_NE(report.out.find("reported more than once: " + std::to_string(written.size() - 1) + " lines"),
            std::string::npos)
      << report.out;
}

TEST(CampaignCommandTest, ALastLineCutOffCountsAsMissing) {
  TestDirectory directory;
  const fs::path scenario = directory.write("small.toml", kSmallServer);
  const TvxRun run = runTvx({"campaign", "faults", scenario.string(), "--output", "-"});
  ASSERT_EQ(run.status, 0) << run.err;
  // A run killed in the middle of its last line.
  const fs::path cut = directory.write("cut.jsonl", run.out.substr(0, run.out.size() - 20));
  const TvxRun report = runTvx({"campaign", "report", cut.string()});
  // A cut last line is tolerated and its case is merely missing, hence 3 and not 2.
  EXPECT_EQ(report.status, 3) << report.err;
  EXPECT_NE(report.err.find("cut.jsonl:" + std::to_string(lines(run.out).size()) + ": the last line is cut off"),
            std::string::npos)
      << report.err;
  EXPECT_NE(report.out.find("missing: 1 case"), std::string::npos) << report.out;
  // The same cut in the middle of a file is a bad line.
  const fs::path middle = directory.write("middle.jsonl", run.out.substr(0, run.out.size() - 20) + "\n" + run.out);
  // The full output follows the cut line, so no case is missing here; the broken line alone causes
  // the refusal.
  EXPECT_EQ(runTvx({"campaign", "report", middle.string()}).status, 2);
}

TEST(CampaignCommandTest, AReportedFailureIsAFinding) {
  TestDirectory directory;
  // The fields that the header and the case line share, kept in one string so that both name the
  // same campaign and digest.
  const std::string key = R"("format":"tvx-campaign/1","campaign":"faults","digest":"d")";
  // Written by hand, so no failing server is needed. One case is planned and index 0 is reported,
  // which makes the campaign complete: the status 3 below comes from the failure alone.
  const fs::path results = directory.write(
      "results.jsonl", "{" + key + R"(,"record":"shard","scenario":"s","shard":"1/1","cases":1})" + "\n{" + key +
                           R"(,"record":"case","index":0,"id":"AllocatePool#1","group":"AllocatePool",)" +
                           R"("verdict":"fail","outcome":"hang","detail":"the boot hangs","executions":1})" + "\n");
  const TvxRun report = runTvx({"campaign", "report", results.string()});
  EXPECT_EQ(report.status, 3);
  EXPECT_NE(report.out.find("fail AllocatePool#1 [0]: the boot hangs (hang)"), std::string::npos) << report.out;
}

struct Refusal {
  // Becomes the last part of the test's name, so it must be unique in the list and hold only
  // characters GoogleTest accepts there.
  const char* name;
  std::vector<std::string> arguments;  // "@" stands for the test directory
  const char* error;                   // what standard error must hold
};

// GoogleTest finds this by argument-dependent lookup and prints the name for a failing parameter
// instead of the raw bytes of the struct.
void PrintTo(const Refusal& refusal, std::ostream* out) {
  *out << refusal.name;
}

class CampaignRefusalTest : public ::testing::TestWithParam<Refusal> {};

TEST_P(CampaignRefusalTest, RefusesOnOneLineAndWritesNothing) {
  TestDirectory directory;
  directory.write("small.toml", kSmallServer);
  // Valid JSON with the expected format but no "record", so the report gets past parsing and
  // refuses the line for its content.
  directory.write("bad.jsonl", "{\"format\":\"tvx-campaign/1\"}\n");
  fs::create_directory(directory / "dir");
  // Taken once the inputs are in place, so that a later difference can come only from the run.
  const std::vector<std::string> before = directory.listing();

  std::vector<std::string> arguments;
  for (std::string argument : GetParam().arguments) {
    arguments.push_back(replaced(argument, "@", directory.path().string()));
  }
  const TvxRun run = runTvx(arguments);
  EXPECT_EQ(run.status, 2) << run.err;
  // The expected text goes through the same replacement as the arguments, because the messages
  // quote the full path.
  EXPECT_NE(run.err.find(replaced(GetParam().error, "@", directory.path().string())), std::string::npos) << run.err;
  // Counts newlines, so a second line of usage help, or a message without its newline, fails too.
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_TRUE(run.out.empty()) << run.out;
  EXPECT_EQ(directory.listing(), before);
}

// Shards are numbered from 1 to N, so 0/3 and 4/3 lie just outside the range on either side.
// Errors are matched as substrings, so an entry such as "--jobs" checks merely that the message
// names the option.
INSTANTIATE_TEST_SUITE_P(
    BadInput, CampaignRefusalTest,
    ::testing::Values(
        Refusal{"ShardZero", {"campaign", "faults", "@/small.toml", "--shard", "0/3"}, "--shard 0/3: not K/N"},
        Refusal{"ShardPastCount", {"campaign", "faults", "@/small.toml", "--shard", "4/3"}, "--shard 4/3: not K/N"},
        Refusal{"ShardNotNumbers", {"campaign", "faults", "--shard", "one/two"}, "--shard one/two: not K/N"},
        Refusal{"NoJobs", {"campaign", "faults", "--jobs", "0"}, "--jobs"},
        Refusal{"MissingScenario", {"campaign", "faults", "@/none.toml"}, "@/none.toml: cannot be read"},
        Refusal{"ScenarioIsADirectory", {"campaign", "faults", "@/dir"}, "@/dir: is a directory"},
        Refusal{"OutputInMissingDirectory",
                {"campaign", "faults", "@/small.toml", "--output", "@/missing/r.jsonl"},
                "@/missing/r.jsonl: cannot be reached"},
        Refusal{
            "OutputIsADirectory", {"campaign", "faults", "@/small.toml", "--output", "@/dir"}, "@/dir: is a directory"},
        Refusal{"UnknownCampaign",
                {"campaign", "floods"},
                "no campaign is named 'floods' (campaigns: faults, power-cut, or report"},
        Refusal{"NoCampaign", {"campaign"}, "tvx campaign needs a campaign"},
        Refusal{"ReportOfNothing", {"campaign", "report"}, "FILE is required"},
        Refusal{"ReportOfMissingFile", {"campaign", "report", "@/none.jsonl"}, "@/none.jsonl: cannot be read"},
        Refusal{"ReportOfADirectory", {"campaign", "report", "@/dir"}, "@/dir: is a directory"},
        Refusal{"ReportOfABadLine", {"campaign", "report", "@/bad.jsonl"}, "@/bad.jsonl:1: no \"record\""}),
    [](const ::testing::TestParamInfo<Refusal>& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace tvx::testing

// Merging result lines: shards concatenated in any order add up to the
// campaign; what is missing, repeated or contradictory is said.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sim/campaign/CampaignReport.h"

namespace tvx::sim {
namespace {

// Builds result lines with formatResultLine, feeds them to a CampaignReport and checks the totals.
// Most tests build a shard's lines, reorder, replace or append some, and pass them through merge,
// which expects a single campaign. Lines belong together when their keys match, so the helpers
// default to this key and a test passes another one to start a second campaign. The order of lines
// matters where a case is repeated, since its first verdict is kept.
const CampaignKey kKey{"faults", "d1"};

// The case count is that of the whole campaign, not of this shard; shards of one campaign must
// agree on it.
std::string shardLine(Shard shard, std::size_t cases, const CampaignKey& key = kKey) {
  return formatResultLine(ShardLine{key, "default", shard, cases});
}

std::string caseLine(std::size_t index, Verdict verdict = Verdict::Pass, const CampaignKey& key = kKey) {
  // Even and odd indices alternate between two groups, so 10 cases give 5 in each. The id joins
  // group and index, as in "LocatePpi#1".
  const std::string group = index % 2 == 0 ? "AllocatePool" : "LocatePpi";
  return formatResultLine(
      CaseLine{key, index, {group + "#" + std::to_string(index), group}, {verdict, "returned Success", "checked", 1}});
}

// The lines of shard K/N of a campaign of `cases` cases, all passing.
std::vector<std::string> shardRun(Shard shard, std::size_t cases) {
  std::vector<std::string> lines = {shardLine(shard, cases)};
  // Shard numbers start at 1 and case indices at 0: shard 3/3 of 10 cases takes 2, 5 and 8.
  for (std::size_t i = shard.index - 1; i < cases; i += shard.count) lines.push_back(caseLine(i));
  return lines;
}

CampaignTotals merge(const std::vector<std::string>& lines) {
  CampaignReport report;
  // Sources count from 1, so lines[0] is reported as "results:1".
  for (std::size_t i = 0; i < lines.size(); ++i) report.add(lines[i], "results:" + std::to_string(i + 1));
  const std::vector<CampaignTotals> totals = report.totals();
  EXPECT_EQ(totals.size(), 1u);
  // The size check above does not stop the test, and front() on an empty vector is undefined,
  // hence the fallback.
  return totals.empty() ? CampaignTotals{} : totals.front();
}

TEST(CampaignReportTest, ShardsInAnyOrderAddUpToTheCampaign) {
  std::vector<std::string> lines;
  for (uint32_t k : {3u, 1u, 2u}) {
    const auto run = shardRun({k, 3}, 10);
    lines.insert(lines.end(), run.begin(), run.end());
  }
  const CampaignTotals totals = merge(lines);
  EXPECT_TRUE(totals.clean());
  EXPECT_EQ(totals.planned, 10u);
  EXPECT_EQ(totals.seen, 10u);
  EXPECT_EQ(totals.passed, 10u);
  EXPECT_EQ(totals.executions, 10u);
  EXPECT_EQ(totals.groups.at("AllocatePool").cases, 5u);
  EXPECT_EQ(totals.groups.at("LocatePpi").passed, 5u);
  // rfind with position 0 can match only at the start, so a result of 0 means the text has this
  // prefix.
  EXPECT_EQ(renderCampaignTotals({totals}).rfind("faults on default (scenario d1): 10 of 10 cases, 10 passed", 0), 0u);
}

TEST(CampaignReportTest, NamesTheShardsAndCasesNotReported) {
  // Shard 2/3 never ran; shard 3/3 was cut off after its first case.
  std::vector<std::string> lines = shardRun({1, 3}, 10);
  lines.push_back(shardLine({3, 3}, 10));
  lines.push_back(caseLine(2));
  const CampaignTotals totals = merge(lines);
  EXPECT_FALSE(totals.clean());
  EXPECT_FALSE(totals.shardsClean());
  EXPECT_EQ(totals.shardsMissing, (std::vector<uint32_t>{2}));
  // Cases 1, 4 and 7 of the absent shard 2/3 are left out of this count, as that shard is listed
  // in shardsMissing instead.
  EXPECT_EQ(totals.missing, 2u);  // 5 and 8, of shard 3/3
  EXPECT_EQ(totals.firstMissing, (std::vector<std::size_t>{5, 8}));
  const std::string text = renderCampaignTotals({totals});
  EXPECT_NE(text.find("shards not reported: 1 of 3, first 2/3"), std::string::npos) << text;
  EXPECT_NE(text.find("missing: 2 cases, first 5 8"), std::string::npos) << text;
}

TEST(CampaignReportTest, FailuresRepeatsAndConflictsAreCounted) {
  std::vector<std::string> lines = shardRun({1, 1}, 4);
  // lines[0] is the shard line, so lines[2] holds case 1.
  lines[2] = caseLine(1, Verdict::Fail);
  lines.push_back(caseLine(3));                  // a shard's line seen twice
  lines.push_back(caseLine(0, Verdict::Error));  // and once with another verdict
  const CampaignTotals totals = merge(lines);
  EXPECT_FALSE(totals.clean());
  EXPECT_EQ(totals.failed, 1u);
  EXPECT_EQ(totals.passed, 3u);  // the first verdict of a case counts
  // Both appended lines count as repeats, whether or not their verdict agrees; only the one for
  // case 0 is also a conflict.
  EXPECT_EQ(totals.repeats, 2u);
  ASSERT_EQ(totals.conflicts.size(), 1u);
  EXPECT_NE(totals.conflicts[0].find("AllocatePool#0 (pass, then error at results:"), std::string::npos);
  ASSERT_EQ(totals.firstFailures.size(), 1u);
  EXPECT_EQ(totals.firstFailures[0].name.id, "LocatePpi#1");
}

TEST(CampaignReportTest, CampaignsAndScenariosAreTotalledApart) {
  const CampaignKey other{"faults", "d2"};
  CampaignReport report;
  report.add(shardLine({1, 1}, 1), "a:1");
  report.add(caseLine(0), "a:2");
  report.add(shardLine({1, 1}, 2, other), "b:1");
  report.add(caseLine(0, Verdict::Pass, other), "b:2");
  const auto totals = report.totals();
  ASSERT_EQ(totals.size(), 2u);
  EXPECT_TRUE(totals[0].clean());
  EXPECT_EQ(totals[1].missing, 1u);
}

TEST(CampaignReportTest, RefusesPlansThatDisagreeAndBadLines) {
  CampaignReport report;
  report.add(shardLine({1, 2}, 10), "a:1");
  // The shards differ, but the plans of 10 and 11 cases cannot both hold, so the second line is
  // refused as it is added.
  EXPECT_THROW(report.add(shardLine({2, 2}, 11), "b:1"), ResultLineError);
  try {
    report.add("{oops", "c:7");
    ADD_FAILURE();
  } catch (const ResultLineError& error) {
    EXPECT_EQ(std::string(error.what()).rfind("c:7: ", 0), 0u) << error.what();
  }
}

TEST(CampaignReportTest, AHugePlanIsMergedInTheTimeOfTheCasesSeen) {
  // A line claiming 10^12 cases is totalled without walking them.
  const CampaignTotals totals = merge({shardLine({1, 1}, 1'000'000'000'000), caseLine(0)});
  EXPECT_EQ(totals.missing, 1'000'000'000'000u - 1);
  // The list is capped at kListed while missing holds the full count. Case 0 was seen, so the list
  // starts at 1.
  EXPECT_EQ(totals.firstMissing.size(), CampaignReport::kListed);
  EXPECT_EQ(totals.firstMissing.front(), 1u);
}

}  // namespace
}  // namespace tvx::sim

// Totals of any number of result lines: per campaign and scenario, the
// cases planned, seen, passed and failed, by group, with the cases no shard
// has reported yet and the first failures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "sim/campaign/ResultLines.h"

namespace tvx::sim {

struct GroupTotals {
  std::size_t cases = 0;
  std::size_t passed = 0;
  std::size_t failed = 0;  // Fail and Error
};

struct CampaignTotals {
  CampaignKey key;
  std::string scenario;
  std::optional<std::size_t> planned;  // from the shard lines; none seen: unknown
  std::size_t seen = 0;                // distinct cases reported
  std::size_t passed = 0;
  std::size_t failed = 0;
  std::size_t errors = 0;
  uint64_t executions = 0;
  std::size_t repeats = 0;             // lines for a case already seen (a shard run twice)
  std::vector<std::string> conflicts;  // cases reported with two verdicts
  // Shards: when every shard line says the same N, the K not seen; the
  // cases expected are then those of the shards seen.
  std::optional<uint32_t> shardCount;
  std::vector<uint32_t> shardsMissing;
  std::size_t missing = 0;                // expected cases not reported
  std::vector<std::size_t> firstMissing;  // the first few of them
  std::map<std::string, GroupTotals> groups;
  std::vector<CaseLine> firstFailures;  // in case order, the first few

  // Every case of the shards seen reported and passed, nothing inconsistent.
  bool shardsClean() const;
  // And every shard seen: the whole campaign ran clean.
  bool clean() const { return shardsClean() && shardsMissing.empty(); }
};

class CampaignReport {
 public:
  // How many missing cases and failures the totals list one by one.
  static constexpr std::size_t kListed = 10;

  // Adds one line; `where` ("file:line") names it in errors. Throws
  // ResultLineError for a line that is not a result line, or a shard line
  // whose case count disagrees with an earlier one for the same campaign.
  void add(std::string_view line, const std::string& where);

  // The totals, ordered by campaign and digest.
  std::vector<CampaignTotals> totals() const;

 private:
  // What is kept of a passing case: a campaign of millions of cases is
  // merged in little memory. Failing cases are kept whole.
  struct Seen {
    Verdict verdict = Verdict::Pass;
    uint32_t group = 0;  // index into Merged::groupNames
    uint64_t executions = 0;
  };
  struct Merged {
    std::string scenario;
    std::optional<std::size_t> planned;
    std::set<std::pair<uint32_t, uint32_t>> shards;  // (N, K) of the shard lines
    std::map<std::size_t, Seen> cases;
    std::map<std::size_t, CaseLine> failures;
    std::vector<std::string> groupNames;
    std::size_t repeats = 0;
    std::vector<std::string> conflicts;
  };

  static void addMissing(const Merged& merged, CampaignTotals& totals);

  std::map<CampaignKey, Merged> merged_;
};

// The totals as text: one block per campaign and scenario. With
// listShardsMissing false (the summary of one shard's run) the shards not
// seen are not listed.
std::string renderCampaignTotals(const std::vector<CampaignTotals>& totals, bool listShardsMissing = true);

}  // namespace tvx::sim

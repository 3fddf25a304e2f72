// The result lines of a campaign: JSON Lines, one object per line, each
// line complete in itself, so that the output of any number of shards,
// machines and runs merges by concatenation (cat, or a batch engine's
// collected logs) and `tvx campaign report` totals them.
//
// A run writes one shard line, then one case line per case:
//   {"format":"tvx-campaign/1","record":"shard","campaign":"faults",
//    "scenario":"default","digest":"9c1e...","shard":"1/4","cases":812}
//   {"format":"tvx-campaign/1","record":"case","campaign":"faults",
//    "digest":"9c1e...","index":17,"id":"AllocatePool#3",
//    "group":"AllocatePool","verdict":"pass","outcome":"returned Success",
//    "detail":"...","executions":1}
// The digest names the scenario's text, so that results of two different
// files of the same name are never added up together.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>

#include "sim/boot/Scenario.h"
#include "sim/campaign/Campaign.h"
#include "sim/campaign/Shard.h"

namespace tvx::sim {

inline constexpr std::string_view kResultFormat = "tvx-campaign/1";

// Which campaign on which scenario: what lines must share to be added up.
struct CampaignKey {
  std::string campaign;
  std::string digest;
  friend bool operator<(const CampaignKey& a, const CampaignKey& b) {
    return std::tie(a.campaign, a.digest) < std::tie(b.campaign, b.digest);
  }
};

struct ShardLine {
  CampaignKey key;
  std::string scenario;  // the scenario's name
  Shard shard;
  std::size_t cases = 0;  // cases of the whole campaign, every shard's
};

struct CaseLine {
  CampaignKey key;
  std::size_t index = 0;
  CaseName name;
  CaseResult result;
};

using ResultLine = std::variant<ShardLine, CaseLine>;

// A line that is not a result line: bad input, the message says why.
class ResultLineError : public ScenarioError {
 public:
  using ScenarioError::ScenarioError;
};

// The line's text, without the newline.
std::string formatResultLine(const ResultLine& line);
// Parses one line (without its newline). Throws ResultLineError.
ResultLine parseResultLine(std::string_view text);

// The digest of a text: 16 hex digits of its 64-bit FNV-1a hash.
std::string scenarioDigest(std::string_view text);
// The digest of a scenario as read: of every text it was read from (its
// own, its bases', the files it names), so that a change in any of them
// changes it.
std::string scenarioDigest(const Scenario& scenario);

}  // namespace tvx::sim

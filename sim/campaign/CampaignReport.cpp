// Merging result lines into totals, and the totals as text.
#include "sim/campaign/CampaignReport.h"

#include <algorithm>

namespace tvx::sim {

namespace {

// Folds parsed result lines into one Merged record per campaign key, then derives totals and text
// from those records. add takes shard and case lines in whatever order they come: a shard line
// sets the plan and the shards seen, a case line keeps the first verdict for its index. Group
// names are stored once and cases hold only their position here, so a name must never be moved or
// removed. totals leaves the records unchanged and works out missing cases only where a shard line
// gave a plan.
uint32_t groupIndex(std::vector<std::string>& names, const std::string& group) {
  const auto it = std::find(names.begin(), names.end(), group);
  if (it != names.end()) return static_cast<uint32_t>(it - names.begin());
  names.push_back(group);
  return static_cast<uint32_t>(names.size() - 1);
}

std::string plural(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

// Needs merged.planned to hold a value, which totals checks before the call. With 10 cases planned
// and shards 1/4 and 3/4 seen, the expected indices are 0, 4, 8 and 2, 6; shards 2 and 4 go to
// shardsMissing and their cases are not counted as missing.
void CampaignReport::addMissing(const Merged& merged, CampaignTotals& totals) {
  const std::size_t planned = *merged.planned;
  // One N for every shard line: the cases expected are those of the shards
  // seen. Mixed N (runs split differently): every case of the plan.
  uint32_t count = 1;
  // Slot 0 is unused. With count 1, index % 1 + 1 is 1 for every index, so this default expects
  // the whole plan.
  std::vector<bool> expected = {false, true};  // by K, from 1
  // The set is sorted by N first, so equal N at both ends means equal N throughout.
  if (!merged.shards.empty() && merged.shards.begin()->first == merged.shards.rbegin()->first) {
    count = merged.shards.begin()->first;
    totals.shardCount = count;
    expected.assign(std::size_t{count} + 1, false);
    for (const auto& [n, k] : merged.shards) expected[k] = true;
    for (uint32_t k = 1; k <= count; ++k) {
      if (!expected[k]) totals.shardsMissing.push_back(k);
    }
  }
  // Turns an index back into its K: with count 4, index 6 gives 6 % 4 + 1 = 3.
  auto isExpected = [&](std::size_t index) { return expected[index % count + 1]; };

  // Cases past the plan's count, or of shards not seen, are never missing.
  std::size_t reported = 0;
  for (const auto& [index, seen] : merged.cases) {
    if (index >= planned) break;
    reported += isExpected(index);
  }
  std::size_t expectedCount = 0;
  for (uint32_t k = 1; k <= count; ++k) {
    if (expected[k]) expectedCount += Shard{k, count}.caseCountOf(planned);
  }
  // Cannot wrap: reported counts only indices below planned whose shard is expected, a subset of
  // what expectedCount counts.
  totals.missing = expectedCount - reported;
  // Each step passes a reported case or lists a missing one, so the walk is
  // bounded by the cases seen, however large the plan claims to be.
  const std::size_t listed = std::min(kListed, totals.missing);
  for (uint32_t k = 1; k <= count && totals.firstMissing.size() < listed; ++k) {
    if (!expected[k]) continue;
    for (std::size_t index = k - 1; index < planned && totals.firstMissing.size() < listed; index += count) {
      if (merged.cases.count(index) == 0) totals.firstMissing.push_back(index);
    }
  }
  // The walk goes shard by shard, so a later K can add a lower index than one already listed.
  std::sort(totals.firstMissing.begin(), totals.firstMissing.end());
}

// Without a shard line missing stays 0, so planned has to be tested too. Repeats alone do no harm;
// a conflict does, even when the first verdict was a pass.
bool CampaignTotals::shardsClean() const {
  return planned && missing == 0 && failed == 0 && errors == 0 && conflicts.empty();
}

// Both throws come before a record is changed, so a caller that catches the error still has the
// totals of the earlier lines.
void CampaignReport::add(std::string_view line, const std::string& where) {
  ResultLine parsed;
  try {
    parsed = parseResultLine(line);
  } catch (const ResultLineError& error) {
    throw ResultLineError(where + ": " + error.what());
  }

  if (const auto* shard = std::get_if<ShardLine>(&parsed)) {
    Merged& merged = merged_[shard->key];
    if (merged.planned && *merged.planned != shard->cases) {
      throw ResultLineError(where + ": " + shard->key.campaign + " plans " + std::to_string(shard->cases) +
                            " cases here and " + std::to_string(*merged.planned) +
                            " in an earlier line of the same scenario (another build?)");
    }
    merged.planned = shard->cases;
    // Only shard lines supply the scenario's name; with case lines alone it stays empty and is
    // rendered as "?".
    if (merged.scenario.empty()) merged.scenario = shard->scenario;
    merged.shards.emplace(shard->shard.count, shard->shard.index);
    return;
  }

  const CaseLine& entry = std::get<CaseLine>(parsed);
  Merged& merged = merged_[entry.key];
  // try_emplace leaves an existing entry alone. groupIndex runs even for a repeated case and may
  // add a name no case uses, which is harmless because totals builds its groups from the cases.
  const auto [it, inserted] = merged.cases.try_emplace(
      entry.index,
      Seen{entry.result.verdict, groupIndex(merged.groupNames, entry.name.group), entry.result.executions});
  // The first verdict stands and the repeat's executions are not added. A Fail followed by a Pass
  // is therefore still counted as failed, and is listed as a conflict as well.
  if (!inserted) {
    ++merged.repeats;
    if (it->second.verdict != entry.result.verdict) {
      merged.conflicts.push_back(entry.name.id + " (" + std::string(verdictName(it->second.verdict)) + ", then " +
                                 std::string(verdictName(entry.result.verdict)) + " at " + where + ")");
    }
    return;
  }
  // Reached only for the first line of a case, so failures holds exactly the cases whose kept
  // verdict is not Pass. The count of unlisted failures in the text relies on that.
  if (entry.result.verdict != Verdict::Pass) merged.failures.emplace(entry.index, entry);
}

std::vector<CampaignTotals> CampaignReport::totals() const {
  std::vector<CampaignTotals> all;
  for (const auto& [key, merged] : merged_) {
    CampaignTotals totals;
    totals.key = key;
    totals.scenario = merged.scenario;
    totals.planned = merged.planned;
    totals.seen = merged.cases.size();
    totals.repeats = merged.repeats;
    totals.conflicts = merged.conflicts;
    for (const auto& [index, seen] : merged.cases) {
      // Creates the group at its first case; the map orders groups by name, not by first
      // appearance.
      GroupTotals& group = totals.groups[merged.groupNames[seen.group]];
      ++group.cases;
      totals.executions += seen.executions;
      switch (seen.verdict) {
        case Verdict::Pass:
          ++totals.passed;
          ++group.passed;
          break;
        case Verdict::Fail:
          ++totals.failed;
          ++group.failed;
          break;
        case Verdict::Error:
          ++totals.errors;
          // A group has no error count, so an Error goes under failed and passed plus failed
          // equals the group's cases.
          ++group.failed;
          break;
      }
    }
    for (const auto& [index, failure] : merged.failures) {
      // failures is ordered by index, so these are the lowest failing indices, whatever order the
      // lines came in.
      if (totals.firstFailures.size() == kListed) break;
      totals.firstFailures.push_back(failure);
    }
    if (merged.planned) addMissing(merged, totals);
    all.push_back(std::move(totals));
  }
  return all;
}

std::string renderCampaignTotals(const std::vector<CampaignTotals>& totals, bool listShardsMissing) {
  std::string text;
  for (const CampaignTotals& campaign : totals) {
    text += campaign.key.campaign + " on " + (campaign.scenario.empty() ? std::string("?") : campaign.scenario) +
            " (scenario " + campaign.key.digest + "): ";
    text += std::to_string(campaign.seen) + " of " +
            (campaign.planned ? std::to_string(*campaign.planned) : std::string("?")) + " cases, " +
            std::to_string(campaign.passed) + " passed, " + std::to_string(campaign.failed) + " failed, " +
            std::to_string(campaign.errors) + " not run; " + plural(campaign.executions, "boot", "boots") + "\n";
    for (const auto& [name, group] : campaign.groups) {
      text += "  " + name + ": " + plural(group.cases, "case", "cases") + ", " + std::to_string(group.passed) +
              " passed, " + std::to_string(group.failed) + " failed\n";
    }
    if (!campaign.planned) text += "  no shard line seen: the number of cases planned is unknown\n";
    if (listShardsMissing && !campaign.shardsMissing.empty()) {
      // shardCount holds a value here: addMissing sets it before it adds anything to
      // shardsMissing.
      text += "  shards not reported: " + std::to_string(campaign.shardsMissing.size()) + " of " +
              std::to_string(*campaign.shardCount) + ", first";
      for (std::size_t i = 0; i < campaign.shardsMissing.size() && i < CampaignReport::kListed; ++i) {
        // Appended piece by piece: GCC 12 mistakes `" " + std::to_string(...)`
        // for an overlapping copy (-Wrestrict) in the release build.
        text += ' ';
        text += std::to_string(campaign.shardsMissing[i]) + "/" + std::to_string(*campaign.shardCount);
      }
      text += "\n";
    }
    if (campaign.missing != 0) {
      text += "  missing: " + plural(campaign.missing, "case", "cases") + ", first";
      for (std::size_t index : campaign.firstMissing) {
        text += ' ';
        text += std::to_string(index);
      }
      text += "\n";
    }
    if (campaign.repeats != 0) text += "  reported more than once: " + plural(campaign.repeats, "line", "lines") + "\n";
    for (const std::string& conflict : campaign.conflicts) text += "  conflicting verdicts: " + conflict + "\n";
    for (const CaseLine& failure : campaign.firstFailures) {
      text += "  " + std::string(verdictName(failure.result.verdict)) + " " + failure.name.id + " [" +
              std::to_string(failure.index) + "]: " + failure.result.detail;
      if (!failure.result.outcome.empty()) text += " (" + failure.result.outcome + ")";
      text += "\n";
    }
    // Each listed failure is one of the failed or error cases, so this cannot wrap. With 12
    // failed, 1 error and 10 listed, it gives 3.
    const std::size_t unlisted = campaign.failed + campaign.errors - campaign.firstFailures.size();
    if (unlisted != 0) text += "  and " + plural(unlisted, "more failure", "more failures") + "\n";
  }
  return text;
}

}  // namespace tvx::sim

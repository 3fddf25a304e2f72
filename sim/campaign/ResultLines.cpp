// Writing and reading result lines.
#include "sim/campaign/ResultLines.h"

#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>

#include "sim/common/Fnv1a.h"

namespace tvx::sim {

namespace {

using nlohmann::json;

// Sixteen digits and the terminating zero fill the buffer. The padding gives every digest one
// width: 0x2a becomes 000000000000002a.
std::string digestText(uint64_t hash) {
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
  return digits;
}

// An indent of -1 keeps the object on one line, and JSON escapes a newline inside a string, so a
// record never spreads over two lines.
std::string dump(const json& object) {
  // Bytes that are not UTF-8 (a scenario's name, say) become U+FFFD rather
  // than failing the line.
  return object.dump(-1, ' ', false, json::error_handler_t::replace);
}

json keyFields(const char* record, const CampaignKey& key) {
  return json{{"format", kResultFormat}, {"record", record}, {"campaign", key.campaign}, {"digest", key.digest}};
}

// The reference points into `object`, which must outlive it.
const json& field(const json& object, const char* name) {
  const auto it = object.find(name);
  if (it == object.end()) throw ResultLineError(std::string("no \"") + name + "\"");
  return *it;
}

std::string text(const json& object, const char* name) {
  const json& value = field(object, name);
  if (!value.is_string()) throw ResultLineError(std::string("\"") + name + "\" is not a string");
  return value.get<std::string>();
}

// The parser stores a non-negative integer as unsigned, so 17 passes, while -1, 1.5 and an integer
// beyond 64 bits (read as floating point) are refused.
uint64_t number(const json& object, const char* name) {
  const json& value = field(object, name);
  if (!value.is_number_unsigned()) throw ResultLineError(std::string("\"") + name + "\" is not a count");
  return value.get<uint64_t>();
}

std::size_t count(const json& object, const char* name) {
  const uint64_t value = number(object, name);
  // Half the range leaves room for arithmetic: two accepted counts can be added without wrapping
  // around.
  if (value > std::numeric_limits<std::size_t>::max() / 2)
    throw ResultLineError(std::string("\"") + name + "\" is too large");
  return static_cast<std::size_t>(value);
}

CampaignKey readKey(const json& object) {
  CampaignKey key{text(object, "campaign"), text(object, "digest")};
  if (key.campaign.empty()) throw ResultLineError("\"campaign\" is empty");
  return key;
}

}  // namespace

// Field names and types here must stay in step with parseResultLine, which refuses a line that
// lacks any of them.
std::string formatResultLine(const ResultLine& line) {
  if (const auto* shard = std::get_if<ShardLine>(&line)) {
    json object = keyFields("shard", shard->key);
    object["scenario"] = shard->scenario;
    object["shard"] = shard->shard.text();
    object["cases"] = shard->cases;
    return dump(object);
  }
  const CaseLine& entry = std::get<CaseLine>(line);
  json object = keyFields("case", entry.key);
  object["index"] = entry.index;
  object["id"] = entry.name.id;
  object["group"] = entry.name.group;
  object["verdict"] = verdictName(entry.result.verdict);
  object["outcome"] = entry.result.outcome;
  object["detail"] = entry.result.detail;
  object["executions"] = entry.result.executions;
  return dump(object);
}

ResultLine parseResultLine(std::string_view line) {
  // With exceptions off, malformed text yields a discarded value, so it ends in ResultLineError
  // like other bad input. An array or a bare number does parse, hence the object check.
  const json object = json::parse(line, nullptr, false);
  if (object.is_discarded() || !object.is_object()) throw ResultLineError("not a JSON object");
  // The format is settled before any other field is read; fields this function does not know are
  // ignored.
  if (text(object, "format") != kResultFormat) {
    throw ResultLineError("format \"" + text(object, "format") + "\" is not " + std::string(kResultFormat));
  }
  const std::string record = text(object, "record");
  if (record == "shard") {
    ShardLine shard;
    shard.key = readKey(object);
    shard.scenario = text(object, "scenario");
    const std::optional<Shard> parsed = parseShard(text(object, "shard"));
    if (!parsed) throw ResultLineError("\"shard\" is not K/N");
    shard.shard = *parsed;
    shard.cases = count(object, "cases");
    return shard;
  }
  if (record == "case") {
    // Each line is parsed alone, so the index is not compared with a shard line's number of cases.
    CaseLine entry;
    entry.key = readKey(object);
    entry.index = count(object, "index");
    entry.name = {text(object, "id"), text(object, "group")};
    const std::optional<Verdict> verdict = verdictNamed(text(object, "verdict"));
    if (!verdict) throw ResultLineError("\"verdict\" is not pass, fail or error");
    entry.result.verdict = *verdict;
    entry.result.outcome = text(object, "outcome");
    entry.result.detail = text(object, "detail");
    // Stays 64 bits wide, so it skips the limit count() sets.
    entry.result.executions = number(object, "executions");
    return entry;
  }
  throw ResultLineError("record \"" + record + "\" is neither shard nor case");
}

std::string scenarioDigest(std::string_view text) {
  return digestText(fnv1a(kFnv1aBasis, text));
}

// Only formats the hash the scenario already carries; nothing is hashed again here.
std::string scenarioDigest(const Scenario& scenario) {
  return digestText(scenario.contentHash);
}

}  // namespace tvx::sim

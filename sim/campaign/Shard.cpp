// Shards: parsing "K/N" and the cases one holds.
#include "sim/campaign/Shard.h"

#include <charconv>

namespace tvx::sim {

namespace {

// Turns "K/N" text into a shard and counts the cases it holds. parseShard splits at the first
// slash, has parseNumber read each side whole, and lets through only the ranges that the
// arithmetic needs: a zero count would divide by zero, and a zero index would wrap index - 1.
std::optional<uint32_t> parseNumber(std::string_view text) {
  uint32_t value = 0;
  if (text.empty() || text.size() > 7) return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::size_t Shard::caseCountOf(std::size_t caseCount) const {
  const std::size_t first = index - 1;
  // Rounds up, because a last partial round still gives this shard a case. Shard 2/4 of 10 cases:
  // first is 1, (10 - 1 + 3) / 4 = 3, namely cases 1, 5 and 9.
  return caseCount > first ? (caseCount - first + count - 1) / count : 0;
}

std::string Shard::text() const {
  return std::to_string(index) + "/" + std::to_string(count);
}

std::optional<Shard> parseShard(std::string_view text) {
  const std::size_t slash = text.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::optional<uint32_t> index = parseNumber(text.substr(0, slash));
  const std::optional<uint32_t> count = parseNumber(text.substr(slash + 1));
  if (!index || !count || *count == 0 || *count > kMaxShards || *index == 0 || *index > *count) return std::nullopt;
  return Shard{*index, *count};
}

}  // namespace tvx::sim

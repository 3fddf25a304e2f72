// One shard of a campaign: "K/N" takes every case whose index leaves the
// remainder K - 1 when divided by N, so that N shards together run every
// case once and each gets a like mix of the campaign's cases.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tvx::sim {

struct Shard {
  uint32_t index = 1;  // K, from 1
  uint32_t count = 1;  // N

  bool contains(std::size_t caseIndex) const { return caseIndex % count == index - 1; }
  // Cases of this shard among caseCount.
  std::size_t caseCountOf(std::size_t caseCount) const;
  // "K/N".
  std::string text() const;

  friend bool operator==(const Shard&, const Shard&) = default;
};

// The largest N a shard may name.
inline constexpr uint32_t kMaxShards = 1000000;

// Parses "K/N" with 1 <= K <= N <= kMaxShards, decimal, nothing else around.
std::optional<Shard> parseShard(std::string_view text);

}  // namespace tvx::sim

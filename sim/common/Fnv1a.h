// The 64-bit FNV-1a hash, fed in pieces: a digest of texts that tells
// different contents apart (not a cryptographic one).
#pragma once

#include <cstdint>
#include <string_view>

namespace tvx::sim {

inline constexpr uint64_t kFnv1aBasis = 0xCBF29CE484222325ull;

// `hash` (kFnv1aBasis to start) continued over `bytes`.
constexpr uint64_t fnv1a(uint64_t hash, std::string_view bytes) {
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001B3ull;
  }
  return hash;
}

}  // namespace tvx::sim

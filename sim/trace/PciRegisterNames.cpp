// Header register names, from the PCI type 0 and type 1 header layouts.
#include "sim/trace/PciRegisterNames.h"

namespace tvx::sim {

namespace {

// Finds the name of the configuration header register that covers a given byte. Each table row
// holds a register's first byte, size and name; pciRegisterName tries the rows common to both
// header types, then those of the type asked for. The returned views point at string literals and
// so stay valid. A byte that no row covers gives an empty view.
struct Register {
  uint16_t first;
  uint16_t size;
  std::string_view name;
};

constexpr Register kCommon[] = {
    {0x00, 2, "vendor-id"},     {0x02, 2, "device-id"},  {0x04, 2, "command"},      {0x06, 2, "status"},
    {0x08, 1, "revision-id"},   {0x09, 3, "class-code"}, {0x0C, 1, "cache-line"},   {0x0D, 1, "latency-timer"},
    {0x0E, 1, "header-type"},   {0x0F, 1, "bist"},       {0x34, 1, "capabilities"}, {0x3C, 1, "interrupt-line"},
    {0x3D, 1, "interrupt-pin"},
};

constexpr Register kType0[] = {
    {0x10, 4, "bar0"},         {0x14, 4, "bar1"},    {0x18, 4, "bar2"},        {0x1C, 4, "bar3"},
    {0x20, 4, "bar4"},         {0x24, 4, "bar5"},    {0x28, 4, "cardbus-cis"}, {0x2C, 2, "subsystem-vendor-id"},
    {0x2E, 2, "subsystem-id"}, {0x30, 4, "rom-bar"}, {0x3E, 1, "min-grant"},   {0x3F, 1, "max-latency"},
};

// The same offset can mean something else here than in type 0: the ROM BAR is at 0x38 instead of
// 0x30.
constexpr Register kType1[] = {
    {0x10, 4, "bar0"},
    {0x14, 4, "bar1"},
    {0x18, 4, "bus-numbers"},  // primary, secondary, subordinate, secondary latency
    {0x1C, 1, "io-base"},
    {0x1D, 1, "io-limit"},
    {0x1E, 2, "secondary-status"},
    {0x20, 2, "memory-base"},
    {0x22, 2, "memory-limit"},
    {0x24, 2, "prefetchable-base"},
    {0x26, 2, "prefetchable-limit"},
    {0x28, 4, "prefetchable-base-upper"},
    {0x2C, 4, "prefetchable-limit-upper"},
    {0x30, 2, "io-base-upper"},
    {0x32, 2, "io-limit-upper"},
    {0x38, 4, "rom-bar"},
    {0x3E, 2, "bridge-control"},
};

template <std::size_t N>
std::string_view lookup(const Register (&table)[N], uint16_t reg) {
  for (const Register& r : table) {
    // Matches any byte of a register, not just its first: 0x1A lies in 0x18-0x1B, so it is
    // "bus-numbers" for a bridge and "bar2" otherwise.
    if (reg >= r.first && reg < r.first + r.size) return r.name;
  }
  return {};
}

}  // namespace

std::string_view pciRegisterName(uint16_t reg, bool bridge) {
  if (std::string_view name = lookup(kCommon, reg); !name.empty()) return name;
  return bridge ? lookup(kType1, reg) : lookup(kType0, reg);
}

}  // namespace tvx::sim

// The persistent state of a simulated server kept in a directory between
// invocations: nvram.bin (the NVRAM, 0xC0000 bytes) and cmos.bin (both CMOS
// banks, 256 bytes).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "sim/server/ServerLayout.h"

namespace tvx::sim {

struct MachineState {
  std::vector<uint8_t> nvram;
  std::array<uint8_t, kCmosSize> cmos{};
};

// The state saved in directory, or nullopt when the directory holds none
// yet. Throws ScenarioError (bad input) when a file has the wrong size or
// cannot be read, or only one of the two files exists.
std::optional<MachineState> loadMachineState(const std::filesystem::path& directory);

// Saves both files (creating the directory). Each file is written to a
// temporary name and renamed over the old one, so an interrupted run never
// leaves a half-written image. Throws std::runtime_error on failure.
void saveMachineState(const std::filesystem::path& directory, std::span<const uint8_t> nvram,
                      std::span<const uint8_t> cmos);

}  // namespace tvx::sim

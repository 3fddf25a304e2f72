// Loading and atomically saving nvram.bin and cmos.bin.
#include "sim/boot/MachineState.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>

#include "sim/boot/Scenario.h"

namespace tvx::sim {

namespace {

constexpr const char* kNvramFile = "nvram.bin";
constexpr const char* kCmosFile = "cmos.bin";

std::vector<uint8_t> readImage(const std::filesystem::path& path, std::size_t expectedSize) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (error) throw ScenarioError(path.string() + ": cannot be read (" + error.message() + ")");
  if (size != expectedSize) {
    throw ScenarioError(path.string() + ": has " + std::to_string(size) + " bytes, expected " +
                        std::to_string(expectedSize));
  }
  std::vector<uint8_t> bytes(expectedSize);
  std::ifstream file(path, std::ios::binary);
  if (!file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
    throw ScenarioError(path.string() + ": cannot be read");
  }
  return bytes;
}

void writeAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
  std::filesystem::path temporary = path;
  temporary += ".tmp";
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    file.flush();
    if (!file) {
      std::filesystem::remove(temporary);
      throw std::runtime_error(temporary.string() + ": cannot be written");
    }
  }
  std::error_code error;
  std::filesystem::rename(temporary, path, error);
  if (error) {
    std::filesystem::remove(temporary);
    throw std::runtime_error(path.string() + ": cannot be replaced (" + error.message() + ")");
  }
}

}  // namespace

std::optional<MachineState> loadMachineState(const std::filesystem::path& directory) {
  const auto nvramPath = directory / kNvramFile;
  const auto cmosPath = directory / kCmosFile;
  const bool haveNvram = std::filesystem::exists(nvramPath);
  const bool haveCmos = std::filesystem::exists(cmosPath);
  if (!haveNvram && !haveCmos) return std::nullopt;
  if (haveNvram != haveCmos) {
    throw ScenarioError(directory.string() + ": holds " + (haveNvram ? kNvramFile : kCmosFile) + " without " +
                        (haveNvram ? kCmosFile : kNvramFile));
  }
  MachineState state;
  state.nvram = readImage(nvramPath, kNvramSize);
  std::vector<uint8_t> cmos = readImage(cmosPath, kCmosSize);
  std::copy(cmos.begin(), cmos.end(), state.cmos.begin());
  return state;
}

void saveMachineState(const std::filesystem::path& directory, std::span<const uint8_t> nvram,
                      std::span<const uint8_t> cmos) {
  std::error_code error;
  std::filesystem::create_directories(directory, error);
  if (error) throw std::runtime_error(directory.string() + ": cannot be created (" + error.message() + ")");
  writeAtomically(directory / kNvramFile, nvram);
  writeAtomically(directory / kCmosFile, cmos);
}

}  // namespace tvx::sim

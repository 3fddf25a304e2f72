// Reading the files the tool is given (scenarios, machine-state images):
// only regular files, read to the end with a bound, so that a directory, a
// device such as /dev/zero, a FIFO or a file that fails to read is refused
// on one line instead of booting an empty or endless input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tvx::sim {

// Throw ScenarioError (bad input) for a path the tool cannot use:
// "<path>: <why>", or "<path>: <what> (<strerror(error)>)".
[[noreturn]] void throwBadPath(const std::string& path, const std::string& why);
[[noreturn]] void throwBadPath(const std::string& path, const char* what, int error);

// The whole content of the regular file at path, of at most limit bytes.
// Never blocks on a FIFO. Throws ScenarioError ("<path>: <why>") for
// anything else: a missing or unreadable file, a directory, a device, a
// FIFO, a file larger than limit, or a read error.
std::vector<uint8_t> readInputFile(const std::filesystem::path& path, std::size_t limit);

}  // namespace tvx::sim

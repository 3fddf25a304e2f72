// Reading result files line by line, in bounded memory whatever their size:
// a regular file, or standard input for "-".
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace tvx::sim {

// The longest result line read; far above what a campaign writes.
inline constexpr std::size_t kMaxResultLineBytes = 1024 * 1024;

// Calls `line` for every line that is not empty (without its newline, a
// last line without one included) with its number from 1. Throws
// ScenarioError ("<path>: <why>") for a missing or unreadable file, one
// that is not a regular file, a read error or a line that is too long.
void readResultFile(const std::string& path, const std::function<void(std::string_view, std::size_t)>& line);

}  // namespace tvx::sim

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

// One line of a result file: its text without the newline, its number from
// 1, and whether a newline ended it (the last line of a run killed while it
// wrote has none).
using ResultFileLine = std::function<void(std::string_view text, std::size_t number, bool ended)>;

// Calls `line` for every line that is not empty. Throws ScenarioError
// ("<path>: <why>") for a missing or unreadable file, one that is not a
// regular file, a read error or a line that is too long.
void readResultFile(const std::string& path, const ResultFileLine& line);

}  // namespace tvx::sim

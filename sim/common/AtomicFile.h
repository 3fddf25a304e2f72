// Writing a file the lockfile way: the new contents go to a temporary of a
// unique name beside the file (created exclusively), are flushed to disk,
// and replace the file by a rename, after which the directory is flushed
// too. A reader, or a run that is killed halfway, sees the old file or the
// new one, never a mixture; a failure leaves the old file and no temporary
// (a run killed before its rename leaves its uniquely named temporary,
// "<file>.tmp.<pid>.<number>", and the old file). A symbolic link is
// followed: the file it names is replaced and the link stays.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

namespace tvx::sim {

// Throws std::runtime_error naming the path when any step fails.
void writeFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes);

}  // namespace tvx::sim

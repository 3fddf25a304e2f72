// The up-to-date check of the ./tvx wrapper, done by the tool itself before
// it starts: the wrapper passes the checkout, the names the tool is built
// from and the stamp of its last build in the environment, and a tool whose
// sources changed since hands the call back to the wrapper, which rebuilds.
#pragma once

#include <filesystem>
#include <string_view>

namespace tvx::cli {

// Whether any file or directory under `root` named by `sources` (names
// relative to `root`, separated by blanks), the named ones included, was
// modified after `stamp` (a directory is when an entry was added, removed
// or renamed), as `find NAMES -newer STAMP` sees it: symbolic links are not
// followed and a name that does not exist is left out. A missing stamp makes
// everything newer. Reads the file system only.
bool sourcesNewerThan(const std::filesystem::path& root, std::string_view sources, const std::filesystem::path& stamp);

// Called first in main. When the wrapper asked for the check
// (TVX_SOURCES_ROOT, TVX_SOURCES, TVX_SOURCES_STAMP) and a source is newer
// than the stamp, runs the wrapper again with the same arguments and
// TVX_STALE=1, and does not return (a wrapper that cannot be run is a
// one-line error, exit status 1). Otherwise returns, with those variables
// removed from the environment.
void handBackToTheWrapperWhenStale(char** argv);

}  // namespace tvx::cli

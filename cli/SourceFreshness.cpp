// The tool's own up-to-date check for the ./tvx wrapper: one walk of the
// sources with fstatat, no process started.
#include "cli/SourceFreshness.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cli/BootCommand.h"

namespace tvx::cli {
namespace {

bool later(const timespec& a, const timespec& b) {
  return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec > b.tv_nsec);
}

// Whether entry `name` of the directory `directory` (a descriptor), or
// anything below it, was modified after `stamp`. What cannot be read is
// passed over, as find passes over it. A directory's entries are read with
// getdents64 into a buffer on the stack: no DIR stream to allocate and no
// descriptor flags to set, one call for every few hundred entries.
bool newerBelow(int directory, const char* name, const timespec& stamp) {
  struct stat status {};
  if (::fstatat(directory, name, &status, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (later(status.st_mtim, stamp)) return true;
  if (!S_ISDIR(status.st_mode)) return false;
  const int fd = ::openat(directory, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  alignas(dirent64) char entries[8192];
  bool found = false;
  while (!found) {
    const ssize_t filled = ::getdents64(fd, entries, sizeof entries);
    if (filled <= 0) break;
    for (ssize_t at = 0; at < filled && !found;) {
      const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
      at += entry->d_reclen;
      if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
      found = newerBelow(fd, entry->d_name, stamp);
    }
  }
  ::close(fd);
  return found;
}

}  // namespace

bool sourcesNewerThan(const std::filesystem::path& root, std::string_view sources, const std::filesystem::path& stamp) {
  struct stat stampStatus {};
  if (::stat((root / stamp).c_str(), &stampStatus) != 0) return true;
  const int top = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (top < 0) return true;
  bool found = false;
  while (!found && !sources.empty()) {
    const std::size_t start = sources.find_first_not_of(' ');
    if (start == std::string_view::npos) break;
    sources.remove_prefix(start);
    const std::string name(sources.substr(0, sources.find(' ')));
    sources.remove_prefix(name.size());
    found = newerBelow(top, name.c_str(), stampStatus.st_mtim);
  }
  ::close(top);
  return found;
}

void handBackToTheWrapperWhenStale(char** argv) {
  const char* root = std::getenv("TVX_SOURCES_ROOT");
  const char* sources = std::getenv("TVX_SOURCES");
  const char* stamp = std::getenv("TVX_SOURCES_STAMP");
  const bool asked = root != nullptr && sources != nullptr && stamp != nullptr;
  const std::string checkout = asked ? root : "";
  const bool stale = asked && sourcesNewerThan(checkout, sources, stamp);
  ::unsetenv("TVX_SOURCES_ROOT");
  ::unsetenv("TVX_SOURCES");
  ::unsetenv("TVX_SOURCES_STAMP");
  if (!stale) return;
  std::string wrapper = checkout + "/tvx";
  ::setenv("TVX_STALE", "1", 1);
  argv[0] = wrapper.data();
  ::execv(wrapper.c_str(), argv);
  printError("cannot run " + wrapper + " to rebuild the tool: " + std::strerror(errno));
  std::exit(kExitFailed);
}

}  // namespace tvx::cli

// The tool's own up-to-date check for the ./tvx wrapper: one walk of the
// sources with fstatat, shared by a few threads, no process started.
#include "cli/SourceFreshness.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "cli/BootCommand.h"

namespace tvx::cli {
namespace {

bool later(const timespec& a, const timespec& b) {
  return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec > b.tv_nsec);
}

// Threads that walk the directories (the calling one among them): the walk
// is one system call after another, each waiting on the kernel, so a few
// threads finish it in about half the time one takes.
constexpr unsigned kWalkers = 3;

// A walk of directories by several threads, each taking the next directory
// to read from a shared list and adding the subdirectories it finds. It
// stops as soon as one entry is newer than the stamp. What cannot be read
// is passed over, as find passes over it.
class NewerWalk {
 public:
  explicit NewerWalk(const timespec& stamp) : stamp_(stamp) {}
  NewerWalk(const NewerWalk&) = delete;
  NewerWalk& operator=(const NewerWalk&) = delete;
  ~NewerWalk() {
    for (const int fd : pending_) ::close(fd);
  }

  // Looks at entry `name` of the directory `directory` (a descriptor): true
  // when it is newer than the stamp; a directory is queued to be read.
  bool look(int directory, const char* name) {
    struct stat status {};
    if (::fstatat(directory, name, &status, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (later(status.st_mtim, stamp_)) return true;
    if (!S_ISDIR(status.st_mode)) return false;
    const int fd = ::openat(directory, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    const std::lock_guard lock(mutex_);
    pending_.push_back(fd);
    ready_.notify_one();
    return false;
  }

  // Reads queued directories until none is left (and none is being read)
  // or one entry is newer; whether one was.
  bool work() {
    for (;;) {
      int fd = -1;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return found_ || !pending_.empty() || reading_ == 0; });
        if (found_ || pending_.empty()) return found_;
        fd = pending_.back();
        pending_.pop_back();
        ++reading_;
      }
      const bool newer = readDirectory(fd);
      ::close(fd);
      const std::lock_guard lock(mutex_);
      --reading_;
      found_ = found_ || newer;
      ready_.notify_all();
    }
  }

  void stop(bool found) {
    const std::lock_guard lock(mutex_);
    found_ = found_ || found;
    ready_.notify_all();
  }

 private:
  // The entries of one directory, with getdents64 into a buffer on the
  // stack: no DIR stream to allocate, no descriptor flags to set.
  bool readDirectory(int fd) {
    alignas(dirent64) char entries[8192];
    for (;;) {
      if (stopped()) return false;
      const ssize_t filled = ::getdents64(fd, entries, sizeof entries);
      if (filled <= 0) return false;
      for (ssize_t at = 0; at < filled;) {
        const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
        at += entry->d_reclen;
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        if (look(fd, entry->d_name)) return true;
      }
    }
  }

  bool stopped() {
    const std::lock_guard lock(mutex_);
    return found_;
  }

  const timespec stamp_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::vector<int> pending_;  // directories to read, open
  unsigned reading_ = 0;      // directories being read
  bool found_ = false;
};

}  // namespace

bool sourcesNewerThan(const std::filesystem::path& root, std::string_view sources, const std::filesystem::path& stamp) {
  struct stat stampStatus {};
  if (::stat((root / stamp).c_str(), &stampStatus) != 0) return true;
  const int top = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (top < 0) return true;
  NewerWalk walk(stampStatus.st_mtim);
  bool found = false;
  while (!found && !sources.empty()) {
    const std::size_t start = sources.find_first_not_of(' ');
    if (start == std::string_view::npos) break;
    sources.remove_prefix(start);
    const std::string name(sources.substr(0, sources.find(' ')));
    sources.remove_prefix(name.size());
    found = walk.look(top, name.c_str());
  }
  ::close(top);
  walk.stop(found);
  if (found) return true;
  std::vector<std::thread> helpers;
  for (unsigned i = 1; i < kWalkers; ++i) {
    try {
      helpers.emplace_back([&walk] { walk.work(); });
    } catch (const std::system_error&) {
      break;  // no thread to be had: fewer walkers
    }
  }
  // The calling thread returns once nothing is queued or being read, or an
  // entry was newer: its answer is the walk's.
  found = walk.work();
  for (std::thread& helper : helpers) helper.join();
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

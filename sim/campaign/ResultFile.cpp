// Result files through POSIX reads, checked on the open descriptor.
#include "sim/campaign/ResultFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "sim/boot/InputFile.h"
#include "sim/boot/OutputFile.h"

namespace tvx::sim {

// Reads 64 KiB at a time and hands out each line as soon as its newline arrives, so a later error
// can throw after earlier lines were delivered. The text passed to `line` points into this
// function's buffers: a callback that keeps it must copy it.
void readResultFile(const std::string& path, const ResultFileLine& line) {
  const bool standardInput = path == "-";
  const std::string name = standardInput ? std::string("standard input") : path;
  FileDescriptor owned;
  int fd = STDIN_FILENO;
  if (!standardInput) {
    // O_NONBLOCK: opening a FIFO would otherwise wait for a writer.
    owned = FileDescriptor(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!owned.valid()) throwBadPath(name, "cannot be read", errno);
    fd = owned.get();
    // Asks the descriptor, not the path, so the file checked is the file read.
    struct stat status {};
    if (::fstat(fd, &status) != 0) throwBadPath(name, "cannot be read", errno);
    if (S_ISDIR(status.st_mode)) throwBadPath(name, "is a directory");
    if (!S_ISREG(status.st_mode)) throwBadPath(name, "is not a regular file");
  }

  std::string pending;
  std::size_t number = 0;
  // Empty lines are counted though not delivered, so the numbers match the file's own.
  auto deliver = [&](std::string_view text, bool ended) {
    ++number;
    if (!text.empty()) line(text, number, ended);
  };
  std::vector<char> chunk(64 * 1024);
  for (;;) {
    const ssize_t got = ::read(fd, chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throwBadPath(name, "cannot be read", errno);
    if (got == 0) break;
    std::string_view data(chunk.data(), static_cast<std::size_t>(got));
    for (std::size_t newline; (newline = data.find('\n')) != std::string_view::npos; data.remove_prefix(newline + 1)) {
      if (pending.size() + newline > kMaxResultLineBytes) {
        throwBadPath(name, "line " + std::to_string(number + 1) + " is longer than 1 MiB");
      }
      // A line that lies within one chunk is passed on without a copy.
      if (pending.empty()) {
        deliver(data.substr(0, newline), true);
      } else {
        pending.append(data.substr(0, newline));
        deliver(pending, true);
        pending.clear();
      }
    }
    // Checked before the append, so a line that never ends cannot grow `pending` past the limit.
    if (pending.size() + data.size() > kMaxResultLineBytes) {
      throwBadPath(name, "line " + std::to_string(number + 1) + " is longer than 1 MiB");
    }
    pending.append(data);
  }
  if (!pending.empty()) deliver(pending, false);
}

}  // namespace tvx::sim

// Checking and writing the destination of an output option.
#include "cli/OutputDestination.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>

#include "sim/boot/InputFile.h"
#include "sim/boot/Scenario.h"

namespace tvx::cli {

namespace {

namespace fs = std::filesystem;

}  // namespace

// Sorts an output option into one of four kinds once, in the constructor, and the later calls
// branch on that kind alone. A File goes through start(), append(), finish() and commit() in that
// order, with prepare() doing the first three in one go; file_ stays empty until start(), so the
// others must not come before it. A Stream holds only an open descriptor, while None and
// StandardOutput turn the writing calls into no-ops.
OutputDestination::OutputDestination(const std::optional<std::string>& option, std::string_view flag,
                                     bool standardOutput) {
  if (!option) return;
  path_ = *option;
  const std::string& path = path_;
  if (path == "-" && standardOutput) {
    kind_ = Kind::StandardOutput;
    return;
  }
  if (path.empty()) throw sim::ScenarioError("the " + std::string(flag) + " file name is empty");

  fs::path target = path;
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) sim::throwBadPath(path, "is a directory");
    // The tool's own standard output or error (/dev/stdout redirected to a
    // file): written in place, since replacing the file would lose what the
    // tool writes there itself.
    for (int standard : {STDOUT_FILENO, STDERR_FILENO}) {
      struct stat stream {};
      if (S_ISREG(status.st_mode) && ::fstat(standard, &stream) == 0 && stream.st_dev == status.st_dev &&
          stream.st_ino == status.st_ino) {
        // A duplicate shares its file offset with the original descriptor, so bytes written
        // through either one land after the other's instead of over them.
        stream_ = sim::FileDescriptor(::fcntl(standard, F_DUPFD_CLOEXEC, 0));
        if (!stream_.valid()) sim::throwBadPath(path, "cannot be written", errno);
        kind_ = Kind::Stream;
        return;
      }
    }
    if (!S_ISREG(status.st_mode)) {
      // Without O_NONBLOCK, opening a FIFO waits here until some process opens it for reading.
      stream_ = sim::FileDescriptor(::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
      if (!stream_.valid()) sim::throwBadPath(path, "cannot be written", errno);
      kind_ = Kind::Stream;
      return;
    }
    // A rename needs write permission on the directory only, so without this test a read-only file
    // would be replaced all the same.
    if (::access(path.c_str(), W_OK) != 0) sim::throwBadPath(path, "cannot be written", errno);
    // Through a symbolic link, the file it names is replaced, not the link.
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) sim::throwBadPath(path, "cannot be reached", errno);
    target = resolved;
  } else if (errno != ENOENT) {
    // ENOENT alone goes on: the file may simply be new, and a missing parent directory is caught
    // when openDirectory() fails below.
    sim::throwBadPath(path, "cannot be reached", errno);
  }
  // A path such as "new/" that does not exist passes the stat() branch, but its filename part is
  // empty.
  if (target.filename().empty()) sim::throwBadPath(path, "is a directory");

  const fs::path parent = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  directory_ = sim::openDirectory(parent);
  if (!directory_.valid()) sim::throwBadPath(path, "cannot be reached", errno);
  if (const int error = sim::probeWritable(directory_.get())) sim::throwBadPath(path, "cannot be written", error);
  name_ = target.filename().string();
  kind_ = Kind::File;
}

void OutputDestination::prepare(std::string_view content) {
  if (kind_ != Kind::File) return;
  start();
  file_->write(content);
  finish();
}

void OutputDestination::start() {
  if (kind_ == Kind::File) file_.emplace(directory_.get(), name_, path_);
}

void OutputDestination::append(std::string_view bytes) {
  if (kind_ == Kind::File) {
    file_->write(bytes);
  } else if (kind_ == Kind::Stream) {
    if (const int error = sim::writeAll(stream_.get(), bytes)) sim::throwOutputError(path_, "cannot be written", error);
  }
}

void OutputDestination::finish() {
  if (kind_ == Kind::File) file_->sync();
}

void OutputDestination::commit(std::string_view content) {
  if (kind_ == Kind::File) {
    file_->replace();
    sim::syncDirectory(directory_.get(), path_);
  } else if (kind_ == Kind::Stream) {
    // Content streamed through append() has already gone out, so commit("") adds nothing here.
    if (const int error = sim::writeAll(stream_.get(), content))
      sim::throwOutputError(path_, "cannot be written", error);
  }
}

}  // namespace tvx::cli

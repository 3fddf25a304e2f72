// Temporary, fsync, rename.
#include "cli/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

namespace tvx::cli {

namespace {

// Collects output in a hidden temporary and moves it over the destination with a single rename.
// The constructor creates the temporary and its stream, the caller writes to that stream, and
// commit() ends the sequence and may run only once. stream_ and temporary_ tell what is still to
// be cleaned up: each is reset as soon as it is dealt with, so discard() does the right amount of
// work at any stage.
std::string failure(const std::string& path, const std::string& what) {
  return path + ": " + what + " (" + std::strerror(errno) + ")";
}

}  // namespace

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {
  namespace fs = std::filesystem;
  const fs::path destination(path_);
  // For "out/a.svg" the pattern is "out/.a.svg.tmp-XXXXXX"; staying in the same directory keeps
  // the rename within one filesystem.
  std::string hidden = ".";
  hidden += destination.filename().string();
  hidden += ".tmp-XXXXXX";
  const std::string pattern = (destination.parent_path() / hidden).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) throw OutputFileError(failure(path_, "cannot be written"));
  temporary_ = name.data();
  // The temporary is created private; the file itself gets the usual mode.
  const mode_t mask = umask(0);
  // The mask can only be read by setting it, so the old one goes straight back. With 022 the file
  // gets 0644.
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  stream_ = fdopen(fd, "w");
  if (stream_ == nullptr) {
    close(fd);
    discard();
    throw OutputFileError(failure(path_, "cannot be written"));
  }
  static constexpr std::size_t kBuffer = 1 << 20;  // a trace writes many short lines
  std::setvbuf(stream_, nullptr, _IOFBF, kBuffer);
}

OutputFile::~OutputFile() {
  discard();
}

void OutputFile::discard() {
  if (stream_ != nullptr) {
    std::fclose(stream_);
    stream_ = nullptr;
  }
  if (!temporary_.empty()) {
    unlink(temporary_.c_str());
    temporary_.clear();
  }
}

void OutputFile::commit() {
  // fflush() must come first, since fsync() covers only what has reached the kernel.
  const bool written = std::fflush(stream_) == 0 && std::ferror(stream_) == 0 && fsync(fileno(stream_)) == 0;
  const bool closed = std::fclose(stream_) == 0;
  stream_ = nullptr;
  if (!written || !closed) {
    const std::string why = failure(path_, "cannot be written");
    discard();
    throw OutputFileError(why);
  }
  if (std::rename(temporary_.c_str(), path_.c_str()) != 0) {
    // The message is built before discard(), whose unlink() could change errno.
    const std::string why = failure(path_, "cannot be replaced");
    discard();
    throw OutputFileError(why);
  }
  temporary_.clear();
  const std::filesystem::path parent = std::filesystem::path(path_).parent_path();
  const int directory = open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory >= 0) {
    fsync(directory);
    close(directory);
  }
}

}  // namespace tvx::cli

// Temporary files, syncs and renames relative to an open directory, so that
// every step of a replacement works on the same directory.
#include "sim/boot/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace tvx::sim {

namespace {

// Builds new file content under a temporary name and renames it over the target, with each call
// relative to one directory descriptor. A ReplacementFile is constructed, written, synced and
// replaced in that order: sync() closes the descriptor, so no write can follow it, and replace()
// only renames. The directory descriptor is borrowed, never closed here, and must stay open until
// the ReplacementFile is destroyed, because the destructor may still unlink through it.
constexpr std::string_view kTemporaryMark = ".tmp-";
constexpr std::string_view kProbeName = ".tvx-probe";
constexpr std::size_t kSuffixLength = 8;
constexpr std::string_view kSuffixAlphabet = "abcdefghijklmnopqrstuvwxyz0123456789";

// Uniqueness is only likely, not checked: callers create the name with O_EXCL, which detects a
// clash.
std::string uniqueSuffix() {
  std::random_device random;
  std::uniform_int_distribution<std::size_t> pick(0, kSuffixAlphabet.size() - 1);
  std::string suffix;
  for (std::size_t i = 0; i < kSuffixLength; ++i) suffix += kSuffixAlphabet[pick(random)];
  return suffix;
}

}  // namespace

void throwOutputError(const std::string& path, const char* what, int error) {
  throw OutputError(path + ": " + what + " (" + std::strerror(error) + ")");
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  // Without this check, self-assignment would close the descriptor and then keep its stale number.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

int FileDescriptor::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

int writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    // A signal arrived before any byte was written, so the same bytes are tried again.
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return errno;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

FileDescriptor openDirectory(const std::filesystem::path& directory) {
  return FileDescriptor(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

void syncDirectory(int directoryFd, const std::string& path) {
  if (::fsync(directoryFd) != 0) throwOutputError(path, "cannot be synced", errno);
}

int probeWritable(int directoryFd) {
  const int unnamed = ::openat(directoryFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (unnamed >= 0) {
    ::close(unnamed);
    return 0;
  }
  // These errors mean that unnamed files are not supported here (a kernel that doesn't know
  // O_TMPFILE can report EISDIR); any other error is already the answer.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
  const std::string name = std::string(kProbeName) + std::string(kTemporaryMark) + uniqueSuffix();
  const int fd = ::openat(directoryFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  ::close(fd);
  ::unlinkat(directoryFd, name.c_str(), 0);
  return 0;
}

bool isProbeLeftover(std::string_view name) {
  return ReplacementFile::isTemporaryOf(name, kProbeName);
}

ReplacementFile::ReplacementFile(int directoryFd, std::string name, std::string path)
    : directoryFd_(directoryFd), name_(std::move(name)), path_(std::move(path)) {
  for (;;) {
    temporary_ = name_ + std::string(kTemporaryMark) + uniqueSuffix();
    // O_EXCL refuses an existing name with EEXIST, and the loop then draws a new suffix; other
    // errors throw before any temporary exists.
    file_ = FileDescriptor(::openat(directoryFd_, temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (file_.valid()) return;
    if (errno != EEXIST) fail("cannot be created", errno);
  }
}

ReplacementFile::~ReplacementFile() {
  if (!replaced_ && !kept_) ::unlinkat(directoryFd_, temporary_.c_str(), 0);
}

void ReplacementFile::fail(const char* what, int error) const {
  throwOutputError(path_, what, error);
}

void ReplacementFile::write(std::span<const uint8_t> bytes) {
  write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void ReplacementFile::write(std::string_view bytes) {
  if (const int error = writeAll(file_.get(), bytes)) fail("cannot be written", error);
}

void ReplacementFile::sync() {
  if (::fsync(file_.get()) != 0) fail("cannot be synced", errno);
  // The descriptor is released first, so that the destructor of file_ cannot close the same number
  // again, even when this close fails.
  if (::close(file_.release()) != 0) fail("cannot be written", errno);
}

void ReplacementFile::replace() {
  if (::renameat(directoryFd_, temporary_.c_str(), directoryFd_, name_.c_str()) != 0) fail("cannot be replaced", errno);
  // Set only after the rename succeeded; after a failed one the destructor still removes the
  // temporary unless it is kept.
  replaced_ = true;
}

bool ReplacementFile::isTemporaryOf(std::string_view candidate, std::string_view target) {
  // The exact length keeps every substr below in range: for the target "nvram.bin" it is 9 + 5 + 8
  // = 22.
  if (candidate.size() != target.size() + kTemporaryMark.size() + kSuffixLength) return false;
  if (candidate.substr(0, target.size()) != target) return false;
  if (candidate.substr(target.size(), kTemporaryMark.size()) != kTemporaryMark) return false;
  return candidate.substr(target.size() + kTemporaryMark.size()).find_first_not_of(kSuffixAlphabet) ==
         std::string_view::npos;
}

}  // namespace tvx::sim

// Exclusive temporary, fsync, rename, fsync of the directory.
#include "sim/common/AtomicFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>

namespace tvx::sim {

namespace {

// Replaces a file's contents in one visible step. writeFileAtomically settles which path to
// replace, has createTemporary open a fresh file there, fills it through writeAll, and renames it
// over the path only once write, fsync and close have succeeded. failure reads errno as it stands,
// so it has to be called before anything else changes that value.
std::runtime_error failure(const std::filesystem::path& path, const std::string& what) {
  return std::runtime_error(path.string() + ": " + what + " (" + std::strerror(errno) + ")");
}

// Opens a new temporary beside path; its name is unique among concurrent
// writers (O_EXCL refuses a name already taken, and another is drawn).
int createTemporary(const std::filesystem::path& path, std::filesystem::path& temporary) {
  std::random_device entropy;
  for (int attempt = 0; attempt < 16; ++attempt) {
    temporary = path;
    // Adding to the full path keeps the temporary in the target's directory, and so on the file
    // system within which rename can replace a file.
    temporary += ".tmp." + std::to_string(::getpid()) + "." + std::to_string(entropy());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // Only a taken name earns another draw; any other error returns at once with errno still
    // describing it.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

bool writeAll(int fd, std::span<const uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    // write may take fewer bytes than asked, so the next round resumes after those already
    // written. Empty input skips the loop and succeeds.
    done += static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

void writeFileAtomically(const std::filesystem::path& target, std::span<const uint8_t> bytes) {
  // A symbolic link keeps pointing where it did: the file it names is replaced.
  std::error_code error;
  std::filesystem::path path = target;
  // symlink_status looks at the link itself, where status would follow it and never report a link.
  if (std::filesystem::is_symlink(std::filesystem::symlink_status(target, error))) {
    path = std::filesystem::weakly_canonical(target, error);
    if (error) throw std::runtime_error(target.string() + ": cannot be resolved (" + error.message() + ")");
  }
  std::filesystem::path temporary;
  const int fd = createTemporary(path, temporary);
  if (fd < 0) throw failure(path, "cannot create a temporary beside it");
  const bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
  // close may overwrite errno, so the error of a failed write or fsync is kept first.
  const int savedErrno = errno;
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) {
    ::unlink(temporary.c_str());
    errno = written ? errno : savedErrno;
    throw failure(path, "cannot be written");
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    const int renameErrno = errno;
    ::unlink(temporary.c_str());
    errno = renameErrno;
    throw failure(path, "cannot be replaced");
  }
  std::filesystem::path directory = path.parent_path();
  // A bare file name has an empty parent path, which open would refuse.
  if (directory.empty()) directory = ".";
  const int dirFd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
}

}  // namespace tvx::sim

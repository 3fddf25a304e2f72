// Bounded reads of regular files through POSIX calls, so that the kind of
// file is checked on the open descriptor itself.
#include "sim/boot/InputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "sim/boot/Scenario.h"

namespace tvx::sim {

namespace {

std::string sizeText(std::size_t bytes) {
  if (bytes % (1024 * 1024) == 0) return std::to_string(bytes / (1024 * 1024)) + " MiB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace

void throwBadPath(const std::string& path, const std::string& why) {
  throw ScenarioError(path + ": " + why);
}

void throwBadPath(const std::string& path, const char* what, int error) {
  throwBadPath(path, std::string(what) + " (" + std::strerror(error) + ")");
}

std::vector<uint8_t> readInputFile(const std::filesystem::path& path, std::size_t limit) {
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) throwBadPath(path.string(), "cannot be read", errno);
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};

  struct stat status {};
  if (::fstat(fd, &status) != 0) throwBadPath(path.string(), "cannot be read", errno);
  if (S_ISDIR(status.st_mode)) throwBadPath(path.string(), "is a directory");
  if (!S_ISREG(status.st_mode)) throwBadPath(path.string(), "is not a regular file");
  if (static_cast<std::size_t>(status.st_size) > limit)
    throwBadPath(path.string(), "is larger than " + sizeText(limit));

  // Read to the end, one byte past the limit so that a file that grows while
  // it is read is refused too.
  std::vector<uint8_t> bytes(static_cast<std::size_t>(status.st_size) + 1);
  std::size_t length = 0;
  for (;;) {
    if (length == bytes.size()) {
      if (bytes.size() > limit) throwBadPath(path.string(), "is larger than " + sizeText(limit));
      bytes.resize(std::min(bytes.size() * 2, limit + 1));
    }
    const ssize_t got = ::read(fd, bytes.data() + length, bytes.size() - length);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throwBadPath(path.string(), "cannot be read", errno);
    if (got == 0) break;
    length += static_cast<std::size_t>(got);
  }
  if (length > limit) throwBadPath(path.string(), "is larger than " + sizeText(limit));
  bytes.resize(length);
  return bytes;
}

}  // namespace tvx::sim

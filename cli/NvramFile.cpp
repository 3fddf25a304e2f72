// Reading NVRAM images and replacing them through a lock file.
#include "cli/NvramFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

#include "sim/server/ServerLayout.h"

namespace tvx::cli {

namespace fs = std::filesystem;

namespace {

void checkRegularFile(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (error || !fs::exists(status)) throw BadInput(path.string() + ": does not exist");
  if (!fs::is_regular_file(status)) throw BadInput(path.string() + ": is not a regular file");
}

std::string systemError() {
  return std::strerror(errno);
}

}  // namespace

std::vector<uint8_t> readNvramImage(const fs::path& path) {
  checkRegularFile(path);
  std::error_code error;
  const auto size = fs::file_size(path, error);
  if (error) throw BadInput(path.string() + ": cannot be read (" + error.message() + ")");
  if (size != sim::kNvramSize) {
    throw BadInput(path.string() + ": has " + std::to_string(size) + " bytes, an NVRAM image has " +
                   std::to_string(sim::kNvramSize) + " (0xC0000)");
  }
  std::vector<uint8_t> bytes(sim::kNvramSize);
  std::ifstream file(path, std::ios::binary);
  if (!file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())) ||
      file.gcount() != static_cast<std::streamsize>(bytes.size())) {
    throw BadInput(path.string() + ": cannot be read");
  }
  return bytes;
}

NvramImageLock::NvramImageLock(const fs::path& path) {
  checkRegularFile(path);
  std::error_code error;
  image_ = fs::canonical(path, error);
  if (error) throw BadInput(path.string() + ": cannot be resolved (" + error.message() + ")");
  lock_ = image_;
  lock_ += ".lock";
  descriptor_ = ::open(lock_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (descriptor_ < 0) {
    if (errno == EEXIST) {
      throw BadInput(path.string() + ": is locked by another tvx (" + lock_.string() +
                     " exists; remove it if no tvx is running)");
    }
    throw BadInput(path.string() + ": cannot be replaced (" + lock_.string() + ": " + systemError() + ")");
  }
}

NvramImageLock::~NvramImageLock() {
  if (descriptor_ >= 0) {
    ::close(descriptor_);
    ::unlink(lock_.c_str());
  }
}

void NvramImageLock::commit(std::span<const uint8_t> bytes) {
  const auto fail = [&](const std::string& what) {
    throw std::runtime_error(lock_.string() + ": " + what + " (" + systemError() + ")");
  };
  struct stat original {};
  if (::stat(image_.c_str(), &original) == 0) (void)::fchmod(descriptor_, original.st_mode & 07777);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = ::write(descriptor_, bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) fail("cannot be written");
    done += static_cast<std::size_t>(written);
  }
  if (::fsync(descriptor_) != 0) fail("cannot be synced");
  if (::close(descriptor_) != 0) {
    descriptor_ = -1;
    ::unlink(lock_.c_str());
    fail("cannot be closed");
  }
  descriptor_ = -1;
  if (::rename(lock_.c_str(), image_.c_str()) != 0) {
    const std::string reason = systemError();
    ::unlink(lock_.c_str());
    throw std::runtime_error(image_.string() + ": cannot be replaced (" + reason + ")");
  }
  // The rename itself lasts once the directory is synced.
  const int directory = ::open(image_.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory >= 0) {
    (void)::fsync(directory);
    ::close(directory);
  }
}

}  // namespace tvx::cli

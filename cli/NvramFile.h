// NVRAM.bin as the tool reads and replaces it: the 0xC0000-byte image that
// `tvx boot --machine DIR` keeps as DIR/nvram.bin. A replacement follows the
// lockfile pattern: NAME.lock is created exclusively (it is also the lock
// against a second tvx writing the same image), written, synced and renamed
// over NAME, so a failure or a kill leaves either the old image or the new
// one, never half of one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <vector>

namespace tvx::cli {

// Bad input: one line naming the path and the fault. Nothing was written.
class BadInput : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The image at `path`. Throws BadInput when it does not exist, is not a
// regular file, has another size or cannot be read.
std::vector<uint8_t> readNvramImage(const std::filesystem::path& path);

// The lock on one image and its replacement.
class NvramImageLock {
 public:
  // Takes the lock on the image at `path` (following a symbolic link to the
  // file itself). Throws BadInput when the image is not a regular file, is
  // locked already, or its directory does not let the lock be created.
  explicit NvramImageLock(const std::filesystem::path& path);
  NvramImageLock(const NvramImageLock&) = delete;
  NvramImageLock& operator=(const NvramImageLock&) = delete;
  // Drops the lock; the image stays as it was unless commit() ran.
  ~NvramImageLock();

  // Writes `bytes` to the lock file, syncs it and renames it over the image
  // (keeping the image's permissions). Throws std::runtime_error on failure,
  // leaving the image as it was.
  void commit(std::span<const uint8_t> bytes);

 private:
  std::filesystem::path image_;
  std::filesystem::path lock_;
  int descriptor_ = -1;
};

}  // namespace tvx::cli

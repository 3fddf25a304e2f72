// Zero-filled, page-aligned host memory behind a guest memory region (the
// image, the platform area, RAM), so that the simulator reads and writes
// guest memory with plain copies rather than the emulator's copy calls,
// which look up the region and invalidate translated code on every write.
// Pages are only touched as they are used.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tvx::sim {

class HostPages {
 public:
  // Throws std::bad_alloc when the pages cannot be had.
  explicit HostPages(std::size_t size);
  ~HostPages();
  HostPages(const HostPages&) = delete;
  HostPages& operator=(const HostPages&) = delete;

  uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  uint8_t* data_;
  std::size_t size_;
};

}  // namespace tvx::sim

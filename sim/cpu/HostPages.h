// Zero-filled, page-aligned host memory that backs a guest RAM region, so
// that the simulator reads and writes guest memory with plain copies (the
// emulator's own copy calls look up regions and invalidate translated code
// on every write). Pages are only touched as they are used.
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

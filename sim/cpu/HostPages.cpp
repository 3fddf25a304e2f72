// Anonymous mappings: zero pages until written.
#include "sim/cpu/HostPages.h"

#include <sys/mman.h>

#include <new>

namespace tvx::sim {

// The constructor maps the pages and the destructor unmaps them; a throwing constructor leaves
// nothing to unmap.
HostPages::HostPages(std::size_t size) : data_(nullptr), size_(size) {
  void* pages = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  // mmap reports failure as MAP_FAILED, not as null.
  if (pages == MAP_FAILED) throw std::bad_alloc();
  data_ = static_cast<uint8_t*>(pages);
}

HostPages::~HostPages() {
  ::munmap(data_, size_);
}

}  // namespace tvx::sim

// Copy-on-write pages of a fixed-size image.
#include "sim/machine/PagedImage.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>

namespace tvx::sim {

namespace {

// A use count of one means no other copy can reach the object any more.
// The acquire fence orders this thread's writes after the releasing thread's
// last reads of it (the count itself is read relaxed).
template <typename T>
bool ownedAlone(const std::shared_ptr<T>& shared) {
  if (shared.use_count() != 1) return false;
  std::atomic_thread_fence(std::memory_order_acquire);
  return true;
}

}  // namespace

PagedImage::PagedImage(std::size_t size, uint8_t fill) : size_(size), fill_(fill) {}

PagedImage::PagedImage(std::size_t size, uint8_t fill, std::span<const uint8_t> bytes) : PagedImage(size, fill) {
  // Clipping to `size` first keeps write() from throwing when `bytes` is longer than the image.
  write(0, bytes.first(std::min(bytes.size(), size)));
}

// The table must be made private before the page: copying it adds a reference to each stored page,
// so the page's own count then shows that the other image still reads it. After a copy, the first
// write clones the table and one page; a second write to that page finds both counts at one and
// works in place.
PagedImage::Page& PagedImage::writablePage(std::size_t index) {
  if (!table_) {
    table_ = std::make_shared<Table>();
    table_->pages.resize(pageCount());
  } else if (!ownedAlone(table_)) {
    table_ = std::make_shared<Table>(*table_);
  }
  std::shared_ptr<Page>& page = table_->pages[index];
  if (!page) {
    page = std::make_shared<Page>();
    // Bytes of the new page that the caller doesn't write must still read as the fill byte.
    page->fill(fill_);
  } else if (!ownedAlone(page)) {
    page = std::make_shared<Page>(*page);
  }
  return *page;
}

void PagedImage::write(std::size_t offset, std::span<const uint8_t> bytes) {
  // Subtracting from size_ avoids the overflow that offset + bytes.size() could have. An empty
  // write at offset == size_ passes and allocates nothing.
  if (offset > size_ || bytes.size() > size_ - offset) throw std::out_of_range("write runs past the end of the image");
  while (!bytes.empty()) {
    const std::size_t within = offset % kPageSize;
    // Four bytes at offset 0xFFE go as two to the end of page 0, then two to the start of page 1.
    const std::size_t chunk = std::min(bytes.size(), kPageSize - within);
    std::copy_n(bytes.begin(), chunk, writablePage(offset / kPageSize).begin() + within);
    bytes = bytes.subspan(chunk);
    offset += chunk;
  }
}

void PagedImage::read(std::size_t offset, std::span<uint8_t> out) const {
  if (offset > size_ || out.size() > size_ - offset) throw std::out_of_range("read runs past the end of the image");
  while (!out.empty()) {
    const std::size_t within = offset % kPageSize;
    const std::size_t chunk = std::min(out.size(), kPageSize - within);
    const Page* page = table_ ? table_->pages[offset / kPageSize].get() : nullptr;
    if (page != nullptr) {
      std::copy_n(page->begin() + within, chunk, out.begin());
    } else {
      std::fill_n(out.begin(), chunk, fill_);
    }
    out = out.subspan(chunk);
    offset += chunk;
  }
}

void PagedImage::fill(uint8_t value) {
  fill_ = value;
  // Drops this image's reference alone; copies that share the table keep their bytes.
  table_.reset();
}

std::vector<uint8_t> PagedImage::toVector() const {
  std::vector<uint8_t> bytes(size_);
  read(0, bytes);
  return bytes;
}

PagedImage PagedImage::withSize(std::size_t size, uint8_t fill) const {
  if (size == size_) return *this;
  return PagedImage(size, fill, toVector());
}

// False where neither image has stored the page, even though both may read the same fill byte
// there.
bool PagedImage::sharesPageWith(const PagedImage& other, std::size_t offset) const {
  if (!table_ || !other.table_) return false;
  const std::size_t index = offset / kPageSize;
  const Page* mine = table_->pages[index].get();
  return mine != nullptr && mine == other.table_->pages[index].get();
}

bool operator==(const PagedImage& a, const PagedImage& b) {
  if (a.size_ != b.size_) return false;
  // Compares what reads return, so a stored page full of the fill byte equals one never written.
  for (std::size_t i = 0; i < a.size_; ++i) {
    if (a.read(i) != b.read(i)) return false;
  }
  return true;
}

}  // namespace tvx::sim

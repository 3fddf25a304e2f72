// A fixed-size byte image (flash, NVRAM) kept as 4 KiB pages that are shared
// between copies and copied only when written: a copy of an image costs one
// reference count, whatever its size, and a page that was never written
// costs nothing (it reads the image's fill byte).
//
// Copies behave as values: writing to one never changes another. Distinct
// copies may be read and written on different threads at once; one copy is,
// like any object, used by one thread at a time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "sim/machine/AlwaysInline.h"

namespace tvx::sim {

class PagedImage {
 public:
  static constexpr std::size_t kPageSize = 0x1000;

  class ByteRef;
  class Iterator;
  class ConstIterator;

  PagedImage() = default;
  // `size` bytes, every one `fill`; nothing is allocated until a write.
  PagedImage(std::size_t size, uint8_t fill);
  // `size` bytes: `bytes` first (anything past `size` is ignored), then `fill`.
  PagedImage(std::size_t size, uint8_t fill, std::span<const uint8_t> bytes);

  std::size_t size() const { return size_; }

  // Byte `offset` (< size()).
  TVX_SIM_ALWAYS_INLINE uint8_t read(std::size_t offset) const {
    const Page* page = table_ ? table_->pages[offset / kPageSize].get() : nullptr;
    return page != nullptr ? (*page)[offset % kPageSize] : fill_;
  }
  // Writes byte `offset` (< size()), copying its page first if it is shared.
  void write(std::size_t offset, uint8_t value) { writablePage(offset / kPageSize)[offset % kPageSize] = value; }

  // Bytes at `offset`; throws std::out_of_range when they run past the end.
  void write(std::size_t offset, std::span<const uint8_t> bytes);
  void write(std::size_t offset, std::string_view text) {
    write(offset, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  }
  void read(std::size_t offset, std::span<uint8_t> out) const;

  // Sets every byte to `value` and drops every page.
  void fill(uint8_t value);

  // The whole image as one contiguous copy.
  std::vector<uint8_t> toVector() const;

  // This image as one of `size` bytes: itself (shared) when it has that
  // size, else a copy cut at `size` or filled up with `fill`.
  PagedImage withSize(std::size_t size, uint8_t fill) const;

  // Vector-like access, so that image[i] = v and std::copy(..., image.begin()
  // + offset) work as on a std::vector<uint8_t>. Never take the address of
  // an element: the bytes are not contiguous.
  uint8_t operator[](std::size_t offset) const { return read(offset); }
  ByteRef operator[](std::size_t offset);
  Iterator begin();
  Iterator end();
  ConstIterator begin() const;
  ConstIterator end() const;

  // Same size and same bytes.
  friend bool operator==(const PagedImage& a, const PagedImage& b);

  // Whether the page holding `offset` is one stored page shared with
  // `other` (not yet copied by a write to either), for inspection.
  bool sharesPageWith(const PagedImage& other, std::size_t offset) const;

 private:
  using Page = std::array<uint8_t, kPageSize>;
  struct Table {
    std::vector<std::shared_ptr<Page>> pages;  // null: the page reads the fill byte
  };

  std::size_t pageCount() const { return (size_ + kPageSize - 1) / kPageSize; }
  Page& writablePage(std::size_t index);

  std::size_t size_ = 0;
  uint8_t fill_ = 0;
  std::shared_ptr<Table> table_;  // null until the first write
};

// One byte of a PagedImage as an lvalue: reads and writes go through the
// image, so a write copies a shared page first.
class PagedImage::ByteRef {
 public:
  ByteRef(PagedImage& image, std::size_t offset) : image_(&image), offset_(offset) {}
  operator uint8_t() const { return image_->read(offset_); }
  ByteRef& operator=(uint8_t value) {
    image_->write(offset_, value);
    return *this;
  }
  ByteRef& operator=(const ByteRef& other) {
    if (this != &other) *this = static_cast<uint8_t>(other);
    return *this;
  }
  ByteRef& operator|=(uint8_t value) { return *this = static_cast<uint8_t>(*this | value); }
  ByteRef& operator&=(uint8_t value) { return *this = static_cast<uint8_t>(*this & value); }
  ByteRef& operator^=(uint8_t value) { return *this = static_cast<uint8_t>(*this ^ value); }

 private:
  PagedImage* image_;
  std::size_t offset_;
};

// Random-access iterators over the bytes (the mutable one yields ByteRef).
template <typename Derived, typename Image>
class PagedImageIteratorBase {
 public:
  using iterator_category = std::random_access_iterator_tag;
  using value_type = uint8_t;
  using difference_type = std::ptrdiff_t;
  using pointer = void;

  PagedImageIteratorBase() = default;
  PagedImageIteratorBase(Image* image, std::size_t offset) : image_(image), offset_(offset) {}

  Derived& operator++() { return advance(1); }
  Derived operator++(int) {
    Derived before = self();
    advance(1);
    return before;
  }
  Derived& operator--() { return advance(-1); }
  Derived operator--(int) {
    Derived before = self();
    advance(-1);
    return before;
  }
  Derived& operator+=(difference_type n) { return advance(n); }
  Derived& operator-=(difference_type n) { return advance(-n); }
  friend Derived operator+(Derived it, difference_type n) { return it += n; }
  friend Derived operator+(difference_type n, Derived it) { return it += n; }
  friend Derived operator-(Derived it, difference_type n) { return it -= n; }
  friend difference_type operator-(const Derived& a, const Derived& b) {
    return static_cast<difference_type>(a.offset_) - static_cast<difference_type>(b.offset_);
  }
  friend bool operator==(const Derived& a, const Derived& b) { return a.offset_ == b.offset_; }
  friend auto operator<=>(const Derived& a, const Derived& b) { return a.offset_ <=> b.offset_; }

 protected:
  Image* image_ = nullptr;
  std::size_t offset_ = 0;

 private:
  Derived& self() { return static_cast<Derived&>(*this); }
  Derived& advance(difference_type n) {
    offset_ = static_cast<std::size_t>(static_cast<difference_type>(offset_) + n);
    return self();
  }
};

class PagedImage::Iterator : public PagedImageIteratorBase<Iterator, PagedImage> {
 public:
  using reference = ByteRef;
  using PagedImageIteratorBase::PagedImageIteratorBase;
  ByteRef operator*() const { return ByteRef(*image_, offset_); }
  ByteRef operator[](difference_type n) const {
    return ByteRef(*image_, static_cast<std::size_t>(static_cast<difference_type>(offset_) + n));
  }
};

class PagedImage::ConstIterator : public PagedImageIteratorBase<ConstIterator, const PagedImage> {
 public:
  using reference = uint8_t;
  using PagedImageIteratorBase::PagedImageIteratorBase;
  uint8_t operator*() const { return image_->read(offset_); }
  uint8_t operator[](difference_type n) const {
    return image_->read(static_cast<std::size_t>(static_cast<difference_type>(offset_) + n));
  }
};

// A live view of a PagedImage that copies as a view, the way std::span does
// for a vector: `auto bytes = server.nvram();` keeps reaching the server's
// store, reads and writes alike.
class PagedImageView {
 public:
  explicit PagedImageView(PagedImage& image) : image_(&image), first_(0), size_(image.size()) {}
  std::size_t size() const { return size_; }
  PagedImage::ByteRef operator[](std::size_t offset) const { return (*image_)[first_ + offset]; }
  PagedImage::Iterator begin() const { return image_->begin() + static_cast<std::ptrdiff_t>(first_); }
  PagedImage::Iterator end() const { return begin() + static_cast<std::ptrdiff_t>(size_); }
  // The `count` bytes from `offset` (both within this view).
  PagedImageView subspan(std::size_t offset, std::size_t count) const {
    PagedImageView part = *this;
    part.first_ += offset;
    part.size_ = count;
    return part;
  }
  uint8_t read(std::size_t offset) const { return image_->read(first_ + offset); }
  void write(std::size_t offset, uint8_t value) const { image_->write(first_ + offset, value); }
  void write(std::size_t offset, std::span<const uint8_t> bytes) const { image_->write(first_ + offset, bytes); }
  void write(std::size_t offset, std::string_view text) const { image_->write(first_ + offset, text); }
  std::vector<uint8_t> toVector() const {
    std::vector<uint8_t> bytes(size_);
    image_->read(first_, bytes);
    return bytes;
  }

 private:
  PagedImage* image_;
  std::size_t first_;
  std::size_t size_;
};

inline PagedImage::ByteRef PagedImage::operator[](std::size_t offset) {
  return ByteRef(*this, offset);
}
inline PagedImage::Iterator PagedImage::begin() {
  return Iterator(this, 0);
}
inline PagedImage::Iterator PagedImage::end() {
  return Iterator(this, size_);
}
inline PagedImage::ConstIterator PagedImage::begin() const {
  return ConstIterator(this, 0);
}
inline PagedImage::ConstIterator PagedImage::end() const {
  return ConstIterator(this, size_);
}

}  // namespace tvx::sim

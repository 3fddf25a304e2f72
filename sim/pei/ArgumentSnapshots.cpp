// Copies of what debug-message arguments point at.
#include "sim/pei/ArgumentSnapshots.h"

#include <algorithm>
#include <cstring>

#include "sim/pei/FormatDecoder.h"

namespace tvx::sim {

namespace {

// Copies the memory that a debug message's arguments point at, so that the message can be
// formatted after that memory has changed. capture walks the format with the same walkFormat as
// the formatter and adds one Copy entry per non-null pointer argument, its bytes going to the end
// of the shared bytes_ string. The returned Range tells which entries belong to the message. A
// View over that Range then answers the formatter's reads through find, which matches address,
// kind and limit.
constexpr std::size_t kGuidOrTimeBytes = 16;

}  // namespace

// The walk's error is dropped: copies made before an argument that runs past the area stay in the
// range, and formatting the same format and area later meets the same error.
ArgumentSnapshots::Range ArgumentSnapshots::capture(std::string_view format, std::span<const uint8_t> area,
                                                    const GuestMemory& memory, unsigned pointerSize) {
  // Reads what each directive names, with the limits the formatter uses.
  class Copier final : public FormatVisitor {
   public:
    Copier(ArgumentSnapshots& snapshots, const GuestMemory& memory) : snapshots_(snapshots), memory_(memory) {}
    void literal(std::string_view) override {}
    void directive(const FormatDirective& directive) override {
      // The formatter writes a null marker for address 0 without reading memory, so there is
      // nothing to copy.
      if (!directive.argument || *directive.argument == 0) return;
      const uint64_t address = *directive.argument;
      // This must stay the limit appendDirective computes. With a smaller one here, find would
      // reject the copy and the text would show an unreadable string.
      const std::size_t limit = directive.layout.precision.value_or(kGuestStringCap);
      switch (directive.type) {
        case 'a':
          snapshots_.addAscii(address, limit, memory_);
          break;
        case 's':
        case 'S': {
          const auto text = memory_.readUtf16(address, limit);
          snapshots_.add(address, Kind::Utf16, limit,
                         text ? std::optional<std::string_view>(std::string_view(
                                    reinterpret_cast<const char*>(text->data()), text->size() * sizeof(char16_t)))
                              : std::nullopt);
          break;
        }
        case 'g':
        case 't': {
          const auto bytes = memory_.readBytes(address, kGuidOrTimeBytes);
          snapshots_.add(address, Kind::Bytes, kGuidOrTimeBytes,
                         bytes ? std::optional<std::string_view>(
                                     std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()))
                               : std::nullopt);
          break;
        }
        // Numbers, characters and status codes carry their value in the argument itself.
        default:
          break;
      }
    }

   private:
    ArgumentSnapshots& snapshots_;
    const GuestMemory& memory_;
  };

  // Ranges hold indexes, not pointers, so they stay valid while copies_ grows. With 3 entries
  // before the walk and 5 after it, the range is first 3, count 2.
  Range range{copies_.size(), 0};
  Copier copier(*this, memory);
  (void)walkFormat(format, area, pointerSize, copier);
  range.count = copies_.size() - range.first;
  return range;
}

void ArgumentSnapshots::add(uint64_t address, Kind kind, std::size_t limit, std::optional<std::string_view> bytes) {
  // The entry must be pushed before the bytes are appended, because bytes_.size() is the offset
  // where they will start. A failed read gets an entry too, marked unreadable and with length 0.
  copies_.push_back({address, kind, bytes.has_value(), limit, bytes_.size(), bytes ? bytes->size() : 0});
  if (bytes) bytes_.append(*bytes);
}

void ArgumentSnapshots::addAscii(uint64_t address, std::size_t limit, const GuestMemory& memory) {
  // Appending straight into bytes_ avoids a temporary string; the length is how far bytes_ has
  // grown from this offset.
  const std::size_t offset = bytes_.size();
  const bool readable = memory.appendAscii(bytes_, address, limit);
  copies_.push_back({address, Kind::Ascii, readable, limit, offset, bytes_.size() - offset});
}

const ArgumentSnapshots::Copy* ArgumentSnapshots::find(Range range, uint64_t address, Kind kind,
                                                       std::size_t limit) const {
  for (std::size_t i = range.first; i < range.first + range.count; ++i) {
    const Copy& copy = copies_[i];
    // One address can be named twice, as in "%.4a %a". The first copy may be cut at 4 characters,
    // so a request for more must skip it and take the longer one.
    if (copy.address == address && copy.kind == kind && copy.limit >= limit) return &copy;
  }
  return nullptr;
}

std::optional<std::string> ArgumentSnapshots::View::readAscii(uint64_t address, std::size_t maxLength) const {
  const Copy* copy = snapshots_.find(range_, address, Kind::Ascii, maxLength);
  if (copy == nullptr || !copy->readable) return std::nullopt;
  // The copy may have been taken with a larger limit than is asked for now, so it is cut again
  // here.
  return snapshots_.bytes_.substr(copy->offset, std::min(copy->length, maxLength));
}

bool ArgumentSnapshots::View::appendAscii(std::string& out, uint64_t address, std::size_t maxLength) const {
  const Copy* copy = snapshots_.find(range_, address, Kind::Ascii, maxLength);
  if (copy == nullptr || !copy->readable) return false;
  out.append(snapshots_.bytes_, copy->offset, std::min(copy->length, maxLength));
  return true;
}

std::optional<std::u16string> ArgumentSnapshots::View::readUtf16(uint64_t address, std::size_t maxLength) const {
  const Copy* copy = snapshots_.find(range_, address, Kind::Utf16, maxLength);
  if (copy == nullptr || !copy->readable) return std::nullopt;
  // The stored length is in bytes but maxLength is in UTF-16 units, so 10 bytes make at most 5
  // units.
  std::u16string text(std::min(copy->length / sizeof(char16_t), maxLength), u'\0');
  // Copies lie back to back, so this one may start at an odd offset; memcpy needs no char16_t
  // alignment.
  std::memcpy(text.data(), snapshots_.bytes_.data() + copy->offset, text.size() * sizeof(char16_t));
  return text;
}

std::optional<std::vector<uint8_t>> ArgumentSnapshots::View::readBytes(uint64_t address, std::size_t size) const {
  const Copy* copy = snapshots_.find(range_, address, Kind::Bytes, size);
  // Strings may come back shorter than asked, but a fixed-size block must be there in full.
  if (copy == nullptr || !copy->readable || copy->length < size) return std::nullopt;
  const auto* begin = reinterpret_cast<const uint8_t*>(snapshots_.bytes_.data() + copy->offset);
  return std::vector<uint8_t>(begin, begin + size);
}

}  // namespace tvx::sim

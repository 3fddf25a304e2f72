// A PE32 image for i386 as the loader needs it: its sections, entry point
// and base relocations, read from the file's bytes with every field checked,
// and its layout at a load address with the relocations applied.
//
// The image is run in place, as a PEIM runs from flash: each section must
// lie at the file offset equal to its address (section and file alignment
// alike), so that the file's bytes are the image's memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace tvx::sim {

// A file that is not a PE32 image this loader can run: "<why>", one line.
class ImageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct PeSection {
  std::string name;      // up to 8 characters
  uint32_t address = 0;  // relative to the image base
  uint32_t virtualSize = 0;
  uint32_t rawSize = 0;
  uint32_t rawOffset = 0;
  uint32_t characteristics = 0;

  bool executable() const { return (characteristics & 0x20000000) != 0; }
  bool writable() const { return (characteristics & 0x80000000) != 0; }
  // Bytes the section covers in memory.
  uint32_t extent() const { return virtualSize != 0 ? virtualSize : rawSize; }
};

class PeImage {
 public:
  // Images larger than this do not fit the flash slot the loader runs them in.
  static constexpr uint32_t kMaxImageSize = 0x80000;

  // Parses and checks `file`. Throws ImageError naming the first field that
  // is wrong: a file too short for its headers, a missing signature, another
  // machine than i386, a section outside the file or the image, a section
  // not at its own file offset, an entry point outside executable code,
  // imports, or a relocation block or fixup that does not fit.
  static PeImage parse(std::span<const uint8_t> file);

  // The image's memory at `loadAddress` (4 KiB aligned): headers and
  // sections at their addresses, every HIGHLOW fixup moved by loadAddress
  // less the linked base, the rest of the last page zero. Throws ImageError
  // for an image without relocations linked at another address.
  std::vector<uint8_t> layout(uint32_t loadAddress) const;

  uint32_t linkedBase() const { return linkedBase_; }
  uint32_t entryPoint() const { return entryPoint_; }  // relative to the base
  uint32_t imageSize() const { return imageSize_; }
  const std::vector<PeSection>& sections() const { return sections_; }
  // Addresses (relative to the base) of the 32-bit words the relocations fix.
  const std::vector<uint32_t>& fixups() const { return fixups_; }
  // The section that covers `address` (relative to the base), or null.
  const PeSection* sectionAt(uint32_t address) const;

 private:
  std::vector<uint8_t> file_;
  uint32_t linkedBase_ = 0;
  uint32_t entryPoint_ = 0;
  uint32_t imageSize_ = 0;
  uint32_t headerSize_ = 0;
  bool relocatable_ = false;
  std::vector<PeSection> sections_;
  std::vector<uint32_t> fixups_;
};

}  // namespace tvx::sim

// Reading a PE32 file field by field, from the public PE/COFF layout: the
// DOS stub's pointer to the PE signature, the COFF file header, the PE32
// optional header with its data directories, the section table and the base
// relocation blocks.
#include "sim/cpu/PeImage.h"

#include <algorithm>
#include <cstdio>

namespace tvx::sim {

namespace {

// Checks a PE32 file and lays it out in memory for a chosen load address. parse goes from the DOS
// header to the relocation blocks, reading through Reader, which throws ImageError instead of
// reading past the end. It records sections and fixups only after their ranges have been checked
// against the file and the image. layout depends on those checks: it copies and patches with no
// bounds tests of its own, so a check dropped from parse becomes a stray access there.
constexpr uint16_t kMachineI386 = 0x014C;
constexpr uint16_t kOptionalMagicPe32 = 0x010B;
constexpr uint16_t kRelocationsStripped = 0x0001;
constexpr uint32_t kOptionalHeaderFixedSize = 96;  // PE32, up to the data directories
constexpr uint32_t kSectionHeaderSize = 40;
constexpr uint32_t kDirectoryImport = 1;
constexpr uint32_t kDirectoryBaseRelocation = 5;
constexpr uint16_t kRelocationAbsolute = 0;
constexpr uint16_t kRelocationHighLow = 3;
constexpr uint32_t kPageSize = 0x1000;

std::string hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

// Bounded little-endian reads of the file; a read past the end names what
// was being read.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  uint32_t u32(std::size_t offset, const char* what) const { return read(offset, 4, what); }
  uint16_t u16(std::size_t offset, const char* what) const { return static_cast<uint16_t>(read(offset, 2, what)); }
  // Written as a subtraction after the offset test, so that no sum of offset and size can
  // overflow.
  bool fits(uint64_t offset, uint64_t size) const { return offset <= bytes_.size() && size <= bytes_.size() - offset; }

 private:
  uint32_t read(std::size_t offset, unsigned size, const char* what) const {
    if (!fits(offset, size)) {
      throw ImageError(std::string("the file ends inside the ") + what + " (" + std::to_string(bytes_.size()) +
                       " bytes)");
    }
    uint32_t value = 0;
    // Goes from the highest byte down, which makes the first byte the lowest: 4C 01 gives 0x014C
    // on any host.
    for (unsigned i = size; i-- > 0;) value = value << 8 | bytes_[offset + i];
    return value;
  }

  std::span<const uint8_t> bytes_;
};

// The field is padded with zeros but has no terminator when the name fills all 8 bytes.
// Unprintable bytes become '?', which keeps error messages on one line.
std::string sectionName(std::span<const uint8_t> raw) {
  std::string name;
  for (uint8_t c : raw) {
    if (c == 0) break;
    name.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?');
  }
  return name;
}

}  // namespace

PeImage PeImage::parse(std::span<const uint8_t> file) {
  const Reader in(file);
  if (in.u16(0, "DOS header") != 0x5A4D) throw ImageError("not a PE image: no MZ signature");
  // The DOS header holds the file offset of the PE signature at 0x3C.
  const uint32_t pe = in.u32(0x3C, "DOS header");
  if (in.u32(pe, "PE signature") != 0x00004550) throw ImageError("not a PE image: no PE signature at " + hex(pe));

  const uint32_t coff = pe + 4;
  const uint16_t machine = in.u16(coff, "COFF header");
  if (machine != kMachineI386) throw ImageError("machine " + hex(machine) + " is not i386 (0x14C)");
  const uint16_t sectionCount = in.u16(coff + 2, "COFF header");
  // This size also locates the section table, which follows the optional header directly.
  const uint16_t optionalSize = in.u16(coff + 16, "COFF header");
  const uint16_t characteristics = in.u16(coff + 18, "COFF header");

  const uint32_t optional = coff + 20;
  if (in.u16(optional, "optional header") != kOptionalMagicPe32) throw ImageError("not a PE32 image (optional header)");
  if (optionalSize < kOptionalHeaderFixedSize)
    throw ImageError("optional header of " + std::to_string(optionalSize) + " bytes is too short");

  PeImage image;
  image.entryPoint_ = in.u32(optional + 16, "optional header");
  image.linkedBase_ = in.u32(optional + 28, "optional header");
  const uint32_t sectionAlignment = in.u32(optional + 32, "optional header");
  const uint32_t fileAlignment = in.u32(optional + 36, "optional header");
  image.imageSize_ = in.u32(optional + 56, "optional header");
  image.headerSize_ = in.u32(optional + 60, "optional header");
  const uint32_t directoryCount = in.u32(optional + 92, "optional header");
  // A directory entry takes 8 bytes: an optional header of 224 bytes has room for (224 - 96) / 8 =
  // 16. The length check above keeps the subtraction from wrapping.
  if (directoryCount > (optionalSize - kOptionalHeaderFixedSize) / 8) {
    throw ImageError(std::to_string(directoryCount) + " data directories do not fit the optional header");
  }
  // This bound also keeps the page rounding in layout and the 32-bit sums of the overlap test from
  // overflowing.
  if (image.imageSize_ == 0 || image.imageSize_ > kMaxImageSize) {
    throw ImageError("image size " + hex(image.imageSize_) + " is not between 1 and " + hex(kMaxImageSize) +
                     " bytes (the flash slot)");
  }
  // Equal alignments alone do not put a section at its own file offset; the section loop checks
  // that for each one.
  if (sectionAlignment != fileAlignment) {
    throw ImageError("cannot run in place: section alignment " + hex(sectionAlignment) +
                     " differs from file alignment " + hex(fileAlignment));
  }
  // layout copies this many bytes from the file to the image, so both must hold them.
  if (image.headerSize_ > image.imageSize_ || !in.fits(0, image.headerSize_)) {
    throw ImageError("headers of " + hex(image.headerSize_) + " bytes do not fit the file and the image");
  }

  auto directory = [&](uint32_t index) -> std::pair<uint32_t, uint32_t> {
    // A directory the header does not list counts as empty, so such an image has no imports or no
    // relocations.
    if (index >= directoryCount) return {0, 0};
    const uint32_t at = optional + kOptionalHeaderFixedSize + index * 8;
    return {in.u32(at, "data directories"), in.u32(at + 4, "data directories")};
  };

  const uint32_t sectionTable = optional + optionalSize;
  for (uint16_t i = 0; i < sectionCount; ++i) {
    const uint32_t at = sectionTable + i * kSectionHeaderSize;
    if (!in.fits(at, kSectionHeaderSize)) throw ImageError("the file ends inside the section table");
    PeSection section;
    section.name = sectionName(file.subspan(at, 8));
    section.virtualSize = in.u32(at + 8, "section table");
    section.address = in.u32(at + 12, "section table");
    section.rawSize = in.u32(at + 16, "section table");
    section.rawOffset = in.u32(at + 20, "section table");
    section.characteristics = in.u32(at + 36, "section table");
    const std::string what = "section " + section.name;
    // The sum is taken in 64 bits because both fields come from the file: 0xFFFFF000 + 0x2000
    // would wrap to 0x1000 and pass.
    if (uint64_t{section.address} + section.extent() > image.imageSize_ || section.address < image.headerSize_) {
      throw ImageError(what + " at " + hex(section.address) + " lies outside the image");
    }
    if (section.rawSize != 0 && !in.fits(section.rawOffset, section.rawSize)) {
      throw ImageError(what + " lies outside the file");
    }
    // A section with no bytes in the file, such as zero-initialised data, has no offset worth
    // comparing.
    if (section.rawSize != 0 && section.rawOffset != section.address) {
      throw ImageError("cannot run in place: " + what + " is at file offset " + hex(section.rawOffset) +
                       ", not at its address " + hex(section.address));
    }
    for (const PeSection& other : image.sections_) {
      // The ranges are half-open, so a section ending at 0x2000 and one starting there do not
      // overlap.
      if (section.address < other.address + other.extent() && other.address < section.address + section.extent()) {
        throw ImageError(what + " overlaps section " + other.name);
      }
    }
    image.sections_.push_back(std::move(section));
  }

  // sectionAt searches the sections recorded so far, so this has to wait until the loop has added
  // them all.
  const PeSection* entry = image.sectionAt(image.entryPoint_);
  if (entry == nullptr || !entry->executable()) {
    throw ImageError("entry point " + hex(image.entryPoint_) + " is not in an executable section");
  }
  if (directory(kDirectoryImport).second != 0) {
    throw ImageError("the image imports functions; a module run in place cannot have imports resolved");
  }

  const auto [relocations, relocationSize] = directory(kDirectoryBaseRelocation);
  if (relocationSize != 0 &&
      (!in.fits(relocations, relocationSize) || uint64_t{relocations} + relocationSize > image.imageSize_)) {
    throw ImageError("the base relocations lie outside the file");
  }
  // Every block is at least 8 bytes long, so the walk ends.
  for (uint32_t block = 0; block < relocationSize;) {
    // A block starts with the address of its page and its size in bytes, which includes these 8
    // bytes of header.
    const uint32_t page = in.u32(relocations + block, "base relocations");
    const uint32_t size = in.u32(relocations + block + 4, "base relocations");
    // The last test keeps the block inside the directory; block is below relocationSize here, so
    // the difference cannot wrap. A tail shorter than 8 bytes is refused as well, since no size
    // fits it.
    if (size < 8 || size % 2 != 0 || size > relocationSize - block) {
      throw ImageError("relocation block at " + hex(relocations + block) + " has a bad size " + hex(size));
    }
    for (uint32_t entryOffset = 8; entryOffset < size; entryOffset += 2) {
      const uint16_t fixup = in.u16(relocations + block + entryOffset, "base relocations");
      // The top 4 bits are the type and the low 12 the offset in the page: 0x3010 in the block of
      // page 0x1000 is type 3 at 0x1010.
      const uint16_t type = fixup >> 12;
      const uint32_t target = page + (fixup & 0xFFF);
      // Absolute entries only pad a block to its alignment, so they are skipped before their
      // target is checked.
      if (type == kRelocationAbsolute) continue;
      if (type != kRelocationHighLow) {
        throw ImageError("relocation type " + std::to_string(type) + " at " + hex(target) + " is not HIGHLOW");
      }
      // All four bytes of the word must lie in the image, because layout rewrites them.
      if (uint64_t{target} + 4 > image.imageSize_) {
        throw ImageError("relocation at " + hex(target) + " lies outside the image");
      }
      image.fixups_.push_back(target);
    }
    block += size;
  }

  // Without the relocations-stripped flag, an image without a relocation
  // table has no address to fix: it runs anywhere.
  image.relocatable_ = (characteristics & kRelocationsStripped) == 0;
  // The span belongs to the caller, so the image keeps its own copy for later calls of layout.
  image.file_.assign(file.begin(), file.end());
  return image;
}

const PeSection* PeImage::sectionAt(uint32_t address) const {
  for (const PeSection& section : sections_) {
    // The first comparison keeps the subtraction from wrapping. A section with an extent of zero
    // covers no address.
    if (address >= section.address && address - section.address < section.extent()) return &section;
  }
  return nullptr;
}

std::vector<uint8_t> PeImage::layout(uint32_t loadAddress) const {
  if (!relocatable_ && loadAddress != linkedBase_) {
    throw ImageError("the image has no base relocations: it runs only at " + hex(linkedBase_) + ", not at " +
                     hex(loadAddress));
  }
  // Rounds up to whole pages: 0x1234 bytes become 0x2000. What the copies below leave untouched
  // stays zero.
  std::vector<uint8_t> memory((imageSize_ + kPageSize - 1) / kPageSize * kPageSize, 0);
  std::copy_n(file_.begin(), headerSize_, memory.begin());
  for (const PeSection& section : sections_) {
    // File data can be padded beyond the section's size in memory, and that excess is left out.
    // Where the memory size is larger, the rest stays zero.
    const uint32_t copied = std::min(section.rawSize, section.extent());
    std::copy_n(file_.begin() + section.rawOffset, copied, memory.begin() + section.address);
  }
  // Unsigned arithmetic covers moves in both directions: from 0x400000 to 0x100000 the delta is
  // 0xFFD00000, and the word 0x401234 wraps round to 0x101234.
  const uint32_t delta = loadAddress - linkedBase_;
  for (uint32_t at : fixups_) {
    uint32_t value = 0;
    // Read and written byte by byte, since a fixup may sit at any alignment and the words are
    // little-endian whatever the host.
    for (unsigned i = 4; i-- > 0;) value = value << 8 | memory[at + i];
    value += delta;
    for (unsigned i = 0; i < 4; ++i) memory[at + i] = static_cast<uint8_t>(value >> (8 * i));
  }
  return memory;
}

}  // namespace tvx::sim

// Encoding and finding the default-configuration images of a flash area.
#include "sim/boot/DefaultImages.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace tvx::sim {

namespace {

// Turns structured defaults into the bytes of a flash area, and scans an area's bytes back into
// the same structures. Building starts in buildAreaImage, which calls an encoder for each image
// present and joins the results in a fixed order; contents past a limit throw
// std::invalid_argument. Finding starts in findDefaultImages, which searches for each signature
// separately and decodes from just past its first match through an AreaReader. Short data does not
// throw there: the image is marked truncated and keeps what was decoded.
constexpr std::string_view kNvramSignature = "$NVH";
constexpr std::string_view kEvSignature = "$EVS";
constexpr std::string_view kCmosSignature = "$CMS";
constexpr std::string_view kAssetTagSignature = "$AST";

// Appends the low `bytes` bytes of value, lowest first: 0x275 in two bytes becomes 0x75, 0x02.
// Higher bits are dropped silently, so the encoders check sizes before calling.
void putLittleEndian(std::vector<uint8_t>& image, uint64_t value, unsigned bytes) {
  for (unsigned i = 0; i < bytes; ++i) image.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

std::vector<uint8_t> withSignature(std::string_view signature) {
  return {signature.begin(), signature.end()};
}

// Reads an image's bytes as the module does: never past the area's end.
class AreaReader {
 public:
  AreaReader(std::span<const uint8_t> area, uint64_t position) : area_(area), position_(position) {}
  bool read(std::size_t count, std::vector<uint8_t>& out) {
    out.clear();
    // A read is all or nothing. A failed one leaves out empty and moves to the area's end, so a
    // later read of one byte or more fails too.
    if (position_ + count > area_.size()) {
      position_ = area_.size();
      return false;
    }
    out.assign(area_.begin() + static_cast<std::ptrdiff_t>(position_),
               area_.begin() + static_cast<std::ptrdiff_t>(position_ + count));
    position_ += count;
    return true;
  }
  // As read, with what there is when the area ends first.
  bool readUpTo(std::size_t count, std::vector<uint8_t>& out) {
    // The subtraction cannot wrap: position_ starts just past a matched signature and read() never
    // moves it beyond the area's end. With 3 bytes left and a count of 5, out gets 3 bytes and the
    // result is false.
    const std::size_t available = std::min<std::size_t>(count, area_.size() - position_);
    read(available, out);
    return available == count;
  }
  bool number(unsigned bytes, uint32_t& value) {
    std::vector<uint8_t> raw;
    if (!read(bytes, raw)) return false;
    value = 0;
    for (unsigned i = 0; i < bytes; ++i) value |= uint32_t{raw[i]} << (8 * i);
    return true;
  }

 private:
  std::span<const uint8_t> area_;
  uint64_t position_;
};

// Every position where `signature` starts, with four bytes left.
std::vector<uint64_t> matches(std::span<const uint8_t> area, std::string_view signature) {
  std::vector<uint64_t> found;
  // Adding on the left avoids subtracting from a size that may be below four; a shorter area gives
  // no match.
  for (std::size_t at = 0; at + signature.size() <= area.size(); ++at) {
    if (std::memcmp(area.data() + at, signature.data(), signature.size()) == 0) found.push_back(at);
  }
  return found;
}

void decodeNvram(AreaReader& reader, FoundImage& image) {
  for (uint32_t k = 0; k < image.count; ++k) {
    uint32_t offset = 0;
    uint32_t length = 0;
    NvramDefault entry;
    if (!reader.number(2, offset) || !reader.number(1, length)) {
      image.truncated = true;
      return;
    }
    // The module writes the bytes of an entry the area cuts short, up to
    // the area's end.
    const bool whole = reader.readUpTo(length, entry.bytes);
    entry.offset = static_cast<uint16_t>(offset);
    // Entries of length zero, or with no data byte left in the area, are skipped, so nvram can
    // hold fewer entries than count.
    if (!entry.bytes.empty()) image.nvram.push_back(std::move(entry));
    if (!whole) {
      image.truncated = true;
      return;
    }
  }
}

void decodeEvs(AreaReader& reader, FoundImage& image) {
  for (uint32_t k = 0; k < image.count; ++k) {
    uint32_t nameLength = 0;
    uint32_t size = 0;
    std::vector<uint8_t> name;
    EvEntry ev;
    // Each length is read before the bytes it measures, and || stops at the first failure. Unlike
    // an NVRAM entry, an EV cut short is dropped whole; those decoded before it stay.
    if (!reader.number(1, nameLength) || !reader.read(nameLength, name) || !reader.number(2, size) ||
        !reader.read(size, ev.value)) {
      image.truncated = true;
      return;
    }
    ev.name.assign(name.begin(), name.end());
    image.evs.push_back(std::move(ev));
  }
}

}  // namespace

std::vector<uint8_t> encodeNvramImage(const std::vector<NvramDefault>& entries) {
  if (entries.size() > 0xFFFF) throw std::invalid_argument("an NVRAM image holds at most 65535 entries");
  std::vector<uint8_t> image = withSignature(kNvramSignature);
  putLittleEndian(image, entries.size(), 2);
  for (const NvramDefault& entry : entries) {
    // The length field is one byte, so 256 bytes would be stored as length 0.
    if (entry.bytes.empty() || entry.bytes.size() > 0xFF)
      throw std::invalid_argument("an NVRAM image entry holds 1 to 255 bytes");
    putLittleEndian(image, entry.offset, 2);
    putLittleEndian(image, entry.bytes.size(), 1);
    image.insert(image.end(), entry.bytes.begin(), entry.bytes.end());
  }
  return image;
}

std::vector<uint8_t> encodeCmosImage(const std::vector<uint8_t>& defaults) {
  if (defaults.empty() || defaults.size() > kMaxCmosDefaults)
    throw std::invalid_argument("a CMOS image holds 1 to 112 bytes (CMOS 0x10 to 0x7F)");
  std::vector<uint8_t> image = withSignature(kCmosSignature);
  putLittleEndian(image, defaults.size(), 2);
  image.insert(image.end(), defaults.begin(), defaults.end());
  return image;
}

std::vector<uint8_t> encodeAssetTagImage(const AssetTagDefault& tag) {
  if (tag.text.size() > kMaxAssetTagText) throw std::invalid_argument("an asset tag holds at most 33 bytes");
  std::vector<uint8_t> image = withSignature(kAssetTagSignature);
  image.push_back(tag.setSignature ? 1 : 0);
  image.push_back(static_cast<uint8_t>(tag.text.size()));
  image.insert(image.end(), tag.text.begin(), tag.text.end());
  return image;
}

std::vector<uint8_t> encodeRomEvImage(const std::vector<EvEntry>& evs) {
  // These limits are tighter than the format's own, which encodeDefaultEvImage checks afterwards;
  // an empty value passes both.
  for (const EvEntry& ev : evs) {
    if (ev.name.empty() || ev.name.size() > kMaxDefaultEvName)
      throw std::invalid_argument("EV name '" + ev.name + "' must be 1 to 15 characters");
    if (ev.value.size() > kMaxDefaultEvValue)
      throw std::invalid_argument("EV " + ev.name + " has a value of " + std::to_string(ev.value.size()) +
                                  " bytes; a default holds at most 1023");
  }
  return encodeDefaultEvImage(evs);
}

std::vector<uint8_t> buildAreaImage(const DefaultImages& images) {
  std::vector<uint8_t> file;
  if (areaFileBase(*images.area) != images.area->base) file.push_back(1);  // user-defined defaults present
  auto append = [&](const std::vector<uint8_t>& image) { file.insert(file.end(), image.begin(), image.end()); };
  // Presence of the optional decides, not its content: an empty NVRAM or EV list still adds its
  // signature and a zero count.
  if (images.nvram) append(encodeNvramImage(*images.nvram));
  if (images.evs) append(encodeRomEvImage(*images.evs));
  if (images.cmos) append(encodeCmosImage(*images.cmos));
  if (images.assetTag) append(encodeAssetTagImage(*images.assetTag));
  // The bytes from the file's first address to the area's end. When areaFileBase lies above the
  // area's base, room is smaller than the area's length by that distance; the flag byte is already
  // counted in file.
  const uint64_t room = images.area->base + images.area->length - areaFileBase(*images.area);
  if (file.size() > room) {
    throw std::invalid_argument("the images take " + std::to_string(file.size()) + " bytes, more than the " +
                                std::string(images.area->name) + " area's " + std::to_string(room));
  }
  return file;
}

std::vector<FoundImage> findDefaultImages(std::span<const uint8_t> area) {
  std::vector<FoundImage> found;
  for (std::string_view signature : {kNvramSignature, kEvSignature, kCmosSignature, kAssetTagSignature}) {
    const std::vector<uint64_t> at = matches(area, signature);
    if (at.empty()) continue;
    FoundImage image;
    image.signature = std::string(signature);
    image.offset = at.front();
    image.laterCopies.assign(at.begin() + 1, at.end());
    // Contents start after the signature: one found at 0x20 is read from 0x24. "$AST" has its own
    // branch because its length is one byte behind a flag, while the other three begin with a
    // 16-bit count.
    AreaReader reader(area, image.offset + signature.size());
    if (signature == kAssetTagSignature) {
      uint32_t flag = 0;
      AssetTagDefault tag;
      if (!reader.number(1, flag) || !reader.number(1, image.count)) {
        image.truncated = true;
      } else {
        tag.setSignature = flag == 1;
        // If the text is cut short, read() empties it, yet the tag is still reported with its
        // flag.
        image.truncated = !reader.read(image.count, tag.text);
        image.assetTag = tag;
      }
    } else if (!reader.number(2, image.count)) {
      image.truncated = true;
    } else if (signature == kNvramSignature) {
      decodeNvram(reader, image);
    } else if (signature == kEvSignature) {
      decodeEvs(reader, image);
    } else {
      // CMOS bytes are all or nothing: when count exceeds what is left, cmos stays empty and count
      // keeps the stored number.
      image.truncated = !reader.read(image.count, image.cmos);
    }
    found.push_back(std::move(image));
  }
  return found;
}

}  // namespace tvx::sim

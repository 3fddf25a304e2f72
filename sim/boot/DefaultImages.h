// The default-configuration images of a flash area as the ROM build lays
// them out, written and read from that side (never with module code, so
// that the two check each other): an NVRAM image ("$NVH"), an EV image
// ("$EVS"), a CMOS image ("$CMS") and an asset-tag image ("$AST"), each its
// signature followed by its contents.
//
//   "$NVH"  UINT16 count; per entry UINT16 NVRAM offset, UINT8 length, bytes
//   "$EVS"  UINT16 count; per EV UINT8 name length, name, UINT16 size, value
//   "$CMS"  UINT16 count; that many bytes for CMOS 0x10, 0x11, ...
//   "$AST"  UINT8 set-signature flag, UINT8 length, the asset-tag text
//
// An area's image file holds the area's bytes from its base: for the
// user-defined defaults the flag byte 1 (defaults present) and then the
// images, for the other areas the images from the first byte.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sim/boot/EvStoreImage.h"
#include "sim/boot/scenario/DefaultImageAreas.h"

namespace tvx::sim {

// One entry of an NVRAM image: bytes for NVRAM offset, offset + 1, ...
struct NvramDefault {
  uint16_t offset = 0;
  std::vector<uint8_t> bytes;  // 1 to 255
};

struct AssetTagDefault {
  bool setSignature = false;  // the asset tag gets its "$ASS" signature
  std::vector<uint8_t> text;
};

// The images of one flash area; an absent image is not in the area.
struct DefaultImages {
  const DefaultImageArea* area = findDefaultImageArea("default_binary");
  std::optional<std::vector<NvramDefault>> nvram;
  std::optional<std::vector<EvEntry>> evs;
  std::optional<std::vector<uint8_t>> cmos;
  std::optional<AssetTagDefault> assetTag;
};

// The largest values the ROM build's images carry: EV names fit the
// module's 15-character scrub buffer and values stay below the scrub's
// 1024-byte reset threshold; the CMOS defaults cover CMOS 0x10-0x7F; the
// asset tag is its 33-byte field.
inline constexpr std::size_t kMaxDefaultEvName = 15;
inline constexpr std::size_t kMaxDefaultEvValue = 0x3FF;
inline constexpr std::size_t kMaxCmosDefaults = 0x70;
inline constexpr std::size_t kMaxAssetTagText = 33;

// Each image with its signature. Throw std::invalid_argument for contents
// past the limits above or the images' formats.
std::vector<uint8_t> encodeNvramImage(const std::vector<NvramDefault>& entries);
std::vector<uint8_t> encodeCmosImage(const std::vector<uint8_t>& defaults);
std::vector<uint8_t> encodeAssetTagImage(const AssetTagDefault& tag);
// The EV image of a ROM build: the limits above, then encodeDefaultEvImage.
std::vector<uint8_t> encodeRomEvImage(const std::vector<EvEntry>& evs);

// The area's image file: the images in the order "$NVH", "$EVS", "$CMS",
// "$AST". Throws std::invalid_argument when they are not within the limits
// or do not fit the area.
std::vector<uint8_t> buildAreaImage(const DefaultImages& images);

// One image found in an area's bytes, decoded as the module reads it: the
// first match of its signature at any byte position, its entries up to the
// count or the area's end (then `truncated`).
struct FoundImage {
  std::string signature;              // "$NVH", "$EVS", "$CMS" or "$AST"
  uint64_t offset = 0;                // of the signature, from the area's start
  std::vector<uint64_t> laterCopies;  // offsets of later matches, which the module never reads
  uint32_t count = 0;                 // the count field ("$AST": the text length)
  bool truncated = false;             // the area ends before the image does
  std::vector<NvramDefault> nvram;
  std::vector<EvEntry> evs;
  std::vector<uint8_t> cmos;
  std::optional<AssetTagDefault> assetTag;
};

// The images an area's bytes hold, in signature order.
std::vector<FoundImage> findDefaultImages(std::span<const uint8_t> area);

}  // namespace tvx::sim

// The emulated processor's image loader, as it reads a PE32 file it is
// given (`tvx boot --cpu emulated --image FILE`): the parser accepts the
// file or refuses it with an ImageError; an accepted image's sections,
// entry point and fixups lie inside the image, and its layout at a load
// address is built or refused with an ImageError, never anything else.
//
// Input: the file.
#include <string>

#include "fuzz/support/Finding.h"
#include "sim/cpu/PeImage.h"

namespace {

using namespace tvx;

// Where the loader places images: 4 KiB aligned, in the flash slot.
constexpr uint32_t kLoadAddress = 0xFFF00000;

void checkImage(const sim::PeImage& image) {
  const uint32_t size = image.imageSize();
  if (size > sim::PeImage::kMaxImageSize) fuzz::finding("an image of " + std::to_string(size) + " bytes is accepted");
  for (const sim::PeSection& section : image.sections()) {
    if (uint64_t{section.address} + section.extent() > size) {
      fuzz::finding("section " + section.name + " runs past the image's end");
    }
  }
  const sim::PeSection* entry = image.sectionAt(image.entryPoint());
  if (entry == nullptr || !entry->executable()) fuzz::finding("the entry point is not in executable code");
  for (const uint32_t fixup : image.fixups()) {
    if (uint64_t{fixup} + 4 > size) fuzz::finding("a fixup at " + std::to_string(fixup) + " is outside the image");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    const sim::PeImage image = sim::PeImage::parse({data, size});
    checkImage(image);
    const std::vector<uint8_t> memory = image.layout(kLoadAddress);
    if (memory.size() < image.imageSize()) fuzz::finding("the layout is shorter than the image");
  } catch (const sim::ImageError&) {
    // Refused, with the reason the tool prints.
  } catch (const std::exception& error) {
    fuzz::finding(std::string("the loader failed otherwise: ") + error.what());
  }
  return 0;
}

// Loading the image file and its map.
#include "sim/cpu/Ia32Image.h"

#include <string>

#include "sim/boot/InputFile.h"
#include "sim/cpu/GuestLayout.h"

namespace tvx::sim {

namespace {
// Maps of the module list a few hundred symbols; this bound only keeps a
// wrong file from being read whole.
constexpr std::size_t kMaxMapBytes = 16 * 1024 * 1024;
}  // namespace

std::filesystem::path mapPathOf(const std::filesystem::path& image) {
  std::filesystem::path map = image;
  map.replace_extension(".map");
  return map;
}

Ia32Image loadIa32Image(const std::filesystem::path& path) {
  const std::vector<uint8_t> file = readInputFile(path, PeImage::kMaxImageSize);
  const std::filesystem::path mapPath = mapPathOf(path);
  Ia32Image image{path.string(), {}, {}};
  try {
    image.pe = PeImage::parse(file);
    // It must run where the emulated processor runs it.
    (void)image.pe.layout(guest::kImageBase);
  } catch (const ImageError& error) {
    throw ImageError(path.string() + ": " + error.what());
  }
  const std::vector<uint8_t> map = readInputFile(mapPath, kMaxMapBytes);
  try {
    image.symbols = ImageSymbols::parse(std::string(map.begin(), map.end()), image.pe);
  } catch (const ImageError& error) {
    throw ImageError(mapPath.string() + ": " + error.what());
  }
  return image;
}

}  // namespace tvx::sim

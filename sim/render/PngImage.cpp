// PNG encoding and decoding with libpng. Encoding favours speed (one fast
// zlib level, the "up" filter, which suits rows of repeated text cells).
#include "sim/render/PngImage.h"

#include <png.h>

#include <csetjmp>
#include <stdexcept>

namespace tvx::sim {

namespace {

void appendToVector(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void flushNothing(png_structp) {}

// Writes the picture's rows; false when libpng reported an error (it jumps
// back here, the way libpng reports errors to C callers).
bool writeRows(png_structp png, png_infop info, const Picture& picture, std::vector<uint8_t>& out) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_set_write_fn(png, &out, appendToVector, flushNothing);
  png_set_IHDR(png, info, picture.width, picture.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 1);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
  png_write_info(png, info);
  for (unsigned y = 0; y < picture.height; ++y) {
    png_write_row(png, &picture.rgb[std::size_t{y} * picture.width * 3]);
  }
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

std::vector<uint8_t> encodePng(const Picture& picture) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  std::vector<uint8_t> out;
  const bool written = info != nullptr && writeRows(png, info, picture, out);
  png_destroy_write_struct(&png, &info);
  if (!written) throw std::runtime_error("the picture cannot be encoded as PNG");
  return out;
}

std::optional<Picture> decodePng(std::span<const uint8_t> bytes) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0) return std::nullopt;
  image.format = PNG_FORMAT_RGB;
  Picture picture;
  picture.width = image.width;
  picture.height = image.height;
  picture.rgb.resize(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr) == 0) {
    png_image_free(&image);
    return std::nullopt;
  }
  return picture;
}

}  // namespace tvx::sim

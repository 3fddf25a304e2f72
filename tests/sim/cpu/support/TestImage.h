// Small IA32 images for the emulated processor's tests: hand-assembled code
// and constants written as a PE32 file (laid out to run in place, as the
// module's build does) with the lld-link-style map beside it, so that a
// test plants exactly the instruction it needs at an address it knows.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "sim/cpu/Ia32Image.h"

namespace tvx::test {

struct TestImage {
  // Where the sections start (relative to the image base): .text at
  // kCode, .rdata at kData.
  static constexpr uint32_t kCode = 0x200;
  static constexpr uint32_t kData = 0x1000;

  std::vector<uint8_t> code;  // .text; the entry point is its first byte
  std::vector<uint8_t> data;  // .rdata
  // Image-relative addresses of 32-bit words the loader must relocate.
  std::vector<uint32_t> fixups;
  // Decorated names and image-relative addresses for the map.
  std::vector<std::pair<std::string, uint32_t>> symbols;

  // Appends an absolute 32-bit address of the image (relative + the linked
  // base 0) to the code, with its fixup.
  void codeAddress(uint32_t relative);

  // The PE32 file.
  std::vector<uint8_t> file() const;
  // The map file text.
  std::string map() const;
  // Both, parsed as the loader parses files.
  sim::Ia32Image load() const;
  // Both written to `directory` as TvxTest.efi and TvxTest.map; the path of
  // the image.
  std::filesystem::path write(const std::filesystem::path& directory) const;
};

// An image whose entry runs `code`, then returns 0 (xor eax, eax; ret).
TestImage imageRunning(std::vector<uint8_t> code);

}  // namespace tvx::test

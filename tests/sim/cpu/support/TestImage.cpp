// Writing test images from the public PE/COFF layout.
#include "tests/sim/cpu/support/TestImage.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <stdexcept>

namespace tvx::test {

namespace {

// Lays out a small PE32 image and its link map in memory, then hands both to the parsers or writes
// them to disk. Code and data come from the caller; relocations() turns the recorded fixups into a
// .reloc table, and file() places headers and sections at their image-relative addresses, so a
// file offset equals the address in the image. map() lists the entry point and the symbols at
// those same addresses, and load() parses the two together. Fixups and symbols must therefore be
// final before file() or map() is called.
constexpr uint32_t kHeaderSize = 0x200;
constexpr uint32_t kAlignment = 32;
// 96 bytes of PE32 fields, then 16 data directories of 8 bytes each: 224 in all. From 0x58 the
// section table starts at 0x138, and three 40-byte entries end at 0x1B0, inside kHeaderSize.
constexpr uint32_t kOptionalHeaderSize = 96 + 16 * 8;

// Rounds up by integer division: 28 becomes 32, 33 becomes 64, and 0 stays 0.
uint32_t alignUp(uint32_t value) {
  return (value + kAlignment - 1) / kAlignment * kAlignment;
}

void put16(std::vector<uint8_t>& bytes, std::size_t at, uint16_t value) {
  bytes[at] = static_cast<uint8_t>(value);
  bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

void put32(std::vector<uint8_t>& bytes, std::size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

struct Section {
  const char* name;
  uint32_t address;
  std::vector<uint8_t> bytes;
  uint32_t characteristics;
};

// Groups the fixups into one block per 4 KB page, in ascending page order because the map is
// sorted. An entry holds type 3 (a 32-bit address) in its top four bits and the page offset below:
// a fixup at 0x1014 becomes entry 0x3014 in the block of page 0x1000.
std::vector<uint8_t> relocations(const std::vector<uint32_t>& fixups) {
  std::map<uint32_t, std::vector<uint16_t>> pages;
  for (uint32_t at : fixups) pages[at & ~0xFFFu].push_back(static_cast<uint16_t>(0x3000 | (at & 0xFFF)));
  std::vector<uint8_t> table;
  for (auto& [page, entries] : pages) {
    if (entries.size() % 2 != 0) entries.push_back(0);  // an ABSOLUTE entry keeps blocks 4-aligned
    const std::size_t at = table.size();
    table.resize(at + 8 + 2 * entries.size());
    put32(table, at, page);
    // The block size counts its own 8-byte header and the padding: one fixup gives two entries and
    // 12 bytes.
    put32(table, at + 4, static_cast<uint32_t>(8 + 2 * entries.size()));
    for (std::size_t i = 0; i < entries.size(); ++i) put16(table, at + 8 + 2 * i, entries[i]);
  }
  return table;
}

}  // namespace

void TestImage::codeAddress(uint32_t relative) {
  // Recorded before the four bytes are appended, while code.size() is still the offset of the
  // word: after 7 bytes of code the fixup is 0x207.
  fixups.push_back(kCode + static_cast<uint32_t>(code.size()));
  for (int i = 0; i < 4; ++i) code.push_back(static_cast<uint8_t>(relative >> (8 * i)));
}

std::vector<uint8_t> TestImage::file() const {
  // Leaves room for 0xE00 bytes of code between the two section addresses.
  if (kCode + code.size() > kData) throw std::logic_error("test image code overlaps its data");
  std::vector<Section> sections = {
      {".text", kCode, code, 0x60000020},   // code, executable, readable
      {".rdata", kData, data, 0x40000040},  // initialised data, readable
  };
  const std::vector<uint8_t> table = relocations(fixups);
  // Empty data counts as one byte, so .reloc starts at 0x1020 and does not share the address of
  // .rdata.
  const uint32_t relocationAddress = kData + alignUp(std::max<uint32_t>(static_cast<uint32_t>(data.size()), 1));
  if (!table.empty()) sections.push_back({".reloc", relocationAddress, table, 0x42000040});
  const Section& last = sections.back();
  const uint32_t imageSize = alignUp(last.address + static_cast<uint32_t>(last.bytes.size()));

  // Zero-filled, so header fields not set below, section name padding and the gaps between
  // sections read as 0.
  std::vector<uint8_t> bytes(imageSize, 0);
  bytes[0] = 'M';
  bytes[1] = 'Z';
  put32(bytes, 0x3C, 0x40);
  put32(bytes, 0x40, 0x00004550);
  const std::size_t coff = 0x44;
  put16(bytes, coff, 0x014C);
  put16(bytes, coff + 2, static_cast<uint16_t>(sections.size()));
  put16(bytes, coff + 16, kOptionalHeaderSize);
  put16(bytes, coff + 18, 0x0102);
  const std::size_t optional = coff + 20;
  put16(bytes, optional, 0x010B);
  put32(bytes, optional + 16, kCode);  // entry point
  put32(bytes, optional + 28, 0);      // linked at 0, as the module is
  put32(bytes, optional + 32, kAlignment);
  put32(bytes, optional + 36, kAlignment);
  put32(bytes, optional + 56, imageSize);
  put32(bytes, optional + 60, kHeaderSize);
  put16(bytes, optional + 68, 11);  // EFI boot service driver
  put32(bytes, optional + 92, 16);
  if (!table.empty()) {
    // Directory 5 is the base relocation table. Its size is the exact table size, not the rounded
    // one, so a parser does not run on into padding.
    put32(bytes, optional + 96 + 5 * 8, relocationAddress);
    put32(bytes, optional + 96 + 5 * 8 + 4, static_cast<uint32_t>(table.size()));
  }
  std::size_t header = optional + kOptionalHeaderSize;
  for (const Section& section : sections) {
    for (std::size_t i = 0; section.name[i] != 0; ++i) bytes[header + i] = static_cast<uint8_t>(section.name[i]);
    put32(bytes, header + 8, static_cast<uint32_t>(section.bytes.size()));
    put32(bytes, header + 12, section.address);
    put32(bytes, header + 16, alignUp(static_cast<uint32_t>(section.bytes.size())));
    // The raw data pointer repeats the virtual address, which keeps the file laid out as it is in
    // memory.
    put32(bytes, header + 20, section.address);
    put32(bytes, header + 36, section.characteristics);
    std::copy(section.bytes.begin(), section.bytes.end(), bytes.begin() + section.address);
    header += 40;
  }
  return bytes;
}

std::string TestImage::map() const {
  std::string text =
      " TvxTest\n\n Timestamp is 00000000 (Repro mode)\n\n Preferred load address is 0000000000000000\n\n"
      "  Address         Publics by Value              Rva+Base               Lib:Object\n\n";
  char line[256];
  std::snprintf(line, sizeof line, " 0001:00000000       __ModuleEntryPoint         %016X     test.obj\n", kCode);
  text += line;
  for (const auto& [name, address] : symbols) {
    // The first column is relative to .text and the last to the image base: a symbol at 0x206
    // prints as 0001:00000006 and 0000000000000206. Symbols must lie at or above kCode, or the
    // subtraction wraps.
    std::snprintf(line, sizeof line, " 0001:%08X       %s  %016X     test.obj\n", address - kCode, name.c_str(),
                  address);
    text += line;
  }
  return text;
}

sim::Ia32Image TestImage::load() const {
  sim::Ia32Image image{"TvxTest.efi", sim::PeImage::parse(file()), {}};
  // Parsed second because the map parser takes the already parsed image.
  image.symbols = sim::ImageSymbols::parse(map(), image.pe);
  return image;
}

// The directory must exist, since opening a stream does not create one. Both streams are
// temporaries that close at the end of their statements, so the files are closed before the path
// is returned.
std::filesystem::path TestImage::write(const std::filesystem::path& directory) const {
  const std::filesystem::path path = directory / "TvxTest.efi";
  const std::vector<uint8_t> bytes = file();
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  std::ofstream(directory / "TvxTest.map") << map();
  return path;
}

// The added return is reached only when `code` falls through to it with the stack pointer where it
// was at entry, as ret pops the return address from there.
TestImage imageRunning(std::vector<uint8_t> code) {
  TestImage image;
  image.code = std::move(code);
  image.code.insert(image.code.end(), {0x31, 0xC0, 0xC3});  // xor eax, eax; ret
  return image;
}

}  // namespace tvx::test

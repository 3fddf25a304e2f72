// Writes the seed corpora of the harnesses from the servers and images the
// tests use, in each harness's input format:
//
//   FuzzSeeds DIR    writes DIR/Boot/*, DIR/DebugRecord/*, DIR/EvStore/*,
//                    DIR/DefaultImages/* and DIR/Scenario/*
//
// Boot: the default server's CMOS and NVRAM, factory-fresh and configured,
// the configured one with the debug levels, masks and CMOS debug modes the
// debug-library tests set, and the factory-fresh one with the signature and
// fields the configuration tests plant; the NVRAM of every
// scenario file given after DIR. DebugRecord: the module's own
// message formats and assertion records, packed as the IA32 image and the
// host build pack them, their strings in the guest window. EvStore: the
// default server's store, an empty, a tiny, an erased and a busy store, with
// the operations the EV store tests make. Scenario: every scenario file
// given after DIR. DefaultImages: the default areas of the default server's
// flash and of every scenario given, with the user-defined defaults of
// scenarios/flash/, as they lie and moved to their areas' ends.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/support/FuzzGuestMemory.h"
#include "fuzz/support/Servers.h"
#include "sim/boot/EvStoreImage.h"
#include "sim/boot/InputFile.h"
#include "sim/boot/Scenario.h"
#include "sim/pei/DebugRecordDecoder.h"

namespace {

namespace fs = std::filesystem;
using namespace tvx;
using Bytes = std::vector<uint8_t>;

void write(const fs::path& path, const Bytes& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!file) throw std::runtime_error(path.string() + ": cannot be written");
}

// The Boot harness's input: the flags (1: the EV checksum kept as the NVRAM
// has it), the CMOS image, then the NVRAM's differences from the configured
// default server's as patches.
Bytes bootInput(const std::vector<uint8_t>& nvram, const std::array<uint8_t, sim::kCmosSize>& cmos,
                bool keepChecksum = false) {
  static const std::vector<uint8_t> base = fuzz::configuredServer().server.nvram.toVector();
  Bytes input = {static_cast<uint8_t>(keepChecksum ? 1 : 0)};
  input.insert(input.end(), cmos.begin(), cmos.end());
  for (std::size_t offset = 0; offset < nvram.size();) {
    if (nvram[offset] == base[offset]) {
      ++offset;
      continue;
    }
    std::size_t end = offset;
    while (end < nvram.size() && end - offset < 256 && nvram[end] != base[end]) ++end;
    input.push_back(static_cast<uint8_t>(offset));
    input.push_back(static_cast<uint8_t>(offset >> 8));
    input.push_back(static_cast<uint8_t>(offset >> 16));
    input.push_back(static_cast<uint8_t>(end - offset - 1));
    input.insert(input.end(), nvram.begin() + static_cast<std::ptrdiff_t>(offset),
                 nvram.begin() + static_cast<std::ptrdiff_t>(end));
    offset = end;
  }
  return input;
}

void bootSeeds(const fs::path& dir, const std::vector<fs::path>& scenarios) {
  const sim::Scenario server = sim::defaultScenario();
  const std::vector<uint8_t> defaults = server.server.nvram.toVector();
  // The factory-fresh server (its boot loads the default configuration) and
  // the same once configured (its boot trusts the configuration).
  write(dir / "default", bootInput(defaults, server.server.cmos, true));
  const sim::Scenario& configured = fuzz::configuredServer();
  const std::vector<uint8_t> trusted = configured.server.nvram.toVector();
  write(dir / "configured", bootInput(trusted, configured.server.cmos));
  // A short input that takes the configured server through the default
  // configuration: its NVRAM signature cleared.
  {
    std::vector<uint8_t> nvram = trusted;
    std::memset(&nvram[0x4C], 0, 4);
    write(dir / "signature-cleared", bootInput(nvram, configured.server.cmos));
  }
  // The debug-level byte at 0x275 and the free mask at 0x427.
  for (const uint8_t level : {0, 1, 3, 9, 10}) {
    std::vector<uint8_t> nvram = trusted;
    nvram[0x275] = level;
    if (level == 9) nvram[0x427] = 0x40;
    write(dir / ("debug-level-" + std::to_string(level)), bootInput(nvram, configured.server.cmos));
  }
  // The configuration the checks look for: the NVRAM signature "KVR" at
  // 0x4C and the manufacturer string in the hidden region, then the same
  // with identity fields and password records in the read-only and hidden
  // regions filled with a pattern.
  {
    std::vector<uint8_t> nvram = defaults;
    std::memcpy(&nvram[0x4C], "KVR", 4);
    std::memcpy(&nvram[0x10100], "Vantor Systems Corporation", 27);
    write(dir / "signed", bootInput(nvram, server.server.cmos, true));
    for (std::size_t i = 0; i < 0x100; ++i) {
      nvram[0x10000 + i] = static_cast<uint8_t>(0xA5 ^ i);
      nvram[0x14000 + i] = static_cast<uint8_t>(0x5A + i);
    }
    write(dir / "signed-with-fields", bootInput(nvram, server.server.cmos, true));
  }
  // The CMOS debug-mode byte (upper bank register 0x80): break, halt.
  for (const uint8_t mode : {1, 2}) {
    std::array<uint8_t, sim::kCmosSize> cmos = configured.server.cmos;
    cmos[sim::kCmosBankSize] = mode;
    write(dir / ("debug-mode-" + std::to_string(mode)), bootInput(trusted, cmos));
  }
  for (const fs::path& file : scenarios) {
    const sim::Scenario scenario = sim::loadScenarioFile(file);
    if (scenario.server.nvram == server.server.nvram && scenario.server.cmos == server.server.cmos) continue;
    write(dir / ("scenario-" + file.stem().string()),
          bootInput(scenario.server.nvram.toVector(), scenario.server.cmos, true));
  }
}

// A debug message record as the module's debug library packs it; strings
// named by "%a" arguments are placed in the guest window.
struct Argument {
  bool string;
  uint64_t value;  // a number, or a string's offset in the window
};

Bytes debugInput(unsigned pointerSize, uint32_t level, const std::string& format, const std::vector<Argument>& args,
                 const std::string& window) {
  Bytes record(sim::kDebugRecordFormatOffset, 0);
  std::memcpy(record.data() + sim::kDebugRecordLevelOffset, &level, 4);
  std::size_t at = sim::kDebugRecordArgumentOffset;
  for (const Argument& arg : args) {
    const uint64_t value = arg.string ? fuzz::FuzzGuestMemory::kBase + arg.value : arg.value;
    const std::size_t width = arg.string ? pointerSize : 4;
    std::memcpy(record.data() + at, &value, width);
    at += width;
  }
  record.insert(record.end(), format.begin(), format.end());
  record.push_back(0);
  Bytes input = {static_cast<uint8_t>(pointerSize == 8 ? 1 : 0), static_cast<uint8_t>(record.size())};
  input.insert(input.end(), record.begin(), record.end());
  input.insert(input.end(), window.begin(), window.end());
  return input;
}

Bytes assertionInput(uint32_t line, const std::string& file, const std::string& description) {
  Bytes record(sim::kAssertionRecordFileOffset, 0);
  std::memcpy(record.data() + sim::kAssertionRecordLineOffset, &line, 4);
  record.insert(record.end(), file.begin(), file.end());
  record.push_back(0);
  record.insert(record.end(), description.begin(), description.end());
  record.push_back(0);
  Bytes input = {2, static_cast<uint8_t>(record.size())};
  input.insert(input.end(), record.begin(), record.end());
  return input;
}

void debugRecordSeeds(const fs::path& dir) {
  const std::string names = std::string("BuildIoResourceList") + '\0' + "TRUE" + '\0';
  const std::size_t trueAt = std::string("BuildIoResourceList").size() + 1;
  for (const unsigned pointerSize : {4u, 8u}) {
    const std::string width = std::to_string(pointerSize);
    write(dir / ("name-" + width), debugInput(pointerSize, 0x40, "%a\n", {{true, 0}}, names));
    write(dir / ("bar-" + width), debugInput(pointerSize, 0x40, "%a: Found I/O    BAR[%d], size = %x, Flags = %x\n",
                                             {{true, 0}, {false, 0}, {false, 0x100}, {false, 1}}, names));
    write(dir / ("device-" + width), debugInput(pointerSize, 0x40, "%a: Working on Tarvex PCI Device %08x\n",
                                                {{true, 0}, {false, 0x100000}}, names));
    write(dir / ("answer-" + width), debugInput(pointerSize, 0x40, "%a = %a\n", {{true, 0}, {true, trueAt}}, names));
    write(dir / ("status-" + width),
          debugInput(pointerSize, 0x80000000, "\nASSERT_EFI_ERROR (Status = %r)\n", {{false, 0x8000000E}}, names));
    write(dir / ("wide-" + width), debugInput(pointerSize, 0x40, "%-8d|%08X|%lx|%%|%c\n",
                                              {{false, 7}, {false, 0xBEEF}, {false, 0x1234}, {false, 'A'}}, names));
  }
  write(dir / "assertion", assertionInput(42, "Init/TvxInitPeim/Enumerate.cpp", "!EFI_ERROR (Status)"));
}

// One operation of the EvStore harness: kind, name, size, value.
void addOperation(Bytes& input, uint8_t kind, const std::string& name, uint16_t size, const Bytes& value = {}) {
  input.push_back(kind);
  input.push_back(static_cast<uint8_t>(name.size()));
  input.insert(input.end(), name.begin(), name.end());
  input.push_back(static_cast<uint8_t>(size));
  input.push_back(static_cast<uint8_t>(size >> 8));
  input.insert(input.end(), value.begin(), value.end());
}

struct StoreSeed {
  const char* name;
  std::vector<uint8_t> nvram;  // its first 64 KiB are the store
  Bytes operations;            // without the count byte
  uint8_t count;
};

void evStoreSeeds(const fs::path& dir) {
  const std::vector<uint8_t> defaults = sim::defaultScenario().server.nvram.toVector();
  std::vector<StoreSeed> seeds;

  StoreSeed server{"default-store", defaults, {}, 4};
  addOperation(server.operations, 0, "XJHDBG", 1);
  addOperation(server.operations, 1, "XJHATA", 6, {0, 0, 0, 1, 0, 1});
  addOperation(server.operations, 1, "abc", 2, {0x11, 0x22});
  addOperation(server.operations, 3, "XJTUDF", 0);
  seeds.push_back(server);

  StoreSeed empty{"empty-store", std::vector<uint8_t>(0x10000, 0), {}, 3};
  sim::writeEvStore(empty.nvram, 0xF000, {});
  addOperation(empty.operations, 1, "ABC", 2, {0x11, 0x22});
  addOperation(empty.operations, 0, "ABC", 1);
  addOperation(empty.operations, 1, "ABC", 3, {1, 2, 3});
  seeds.push_back(empty);

  // The smallest area, full to its last byte (L + 3).
  StoreSeed tiny{"tiny-store", std::vector<uint8_t>(0x10000, 0), {}, 4};
  sim::writeEvStore(tiny.nvram, 0x10, {{"A", Bytes(9, 7)}});
  addOperation(tiny.operations, 2, "A", 9, Bytes(9, 5));
  addOperation(tiny.operations, 2, "B", 8, Bytes(8, 9));
  addOperation(tiny.operations, 2, "A", 2, {1, 2});
  addOperation(tiny.operations, 4, "A", 0);
  seeds.push_back(tiny);

  StoreSeed erased{"erased-store", std::vector<uint8_t>(0x10000, 0xFF), {}, 3};
  erased.nvram[0x02] = 0;
  erased.nvram[0x14] = 0x00;
  erased.nvram[0x15] = 0xF0;
  erased.nvram[0x16] = 0;
  erased.nvram[0x17] = 0;
  addOperation(erased.operations, 0, "XJHDBG", 1);
  addOperation(erased.operations, 1, "XJHDBG", 1, {2});
  addOperation(erased.operations, 1, "BIG", 0x8000);  // 0xF000 bytes: refused by the space check
  seeds.push_back(erased);

  StoreSeed busy{"busy-store", defaults, {}, 2};
  busy.nvram[0x02] = 0x01;
  addOperation(busy.operations, 1, "XJHDTR", 1, {1});
  addOperation(busy.operations, 2, "XJHDTR", 1, {1});
  seeds.push_back(busy);

  for (const StoreSeed& seed : seeds) {
    Bytes input = {static_cast<uint8_t>(seed.count - 1)};
    input.insert(input.end(), seed.operations.begin(), seed.operations.end());
    input.insert(input.end(), seed.nvram.begin(), seed.nvram.begin() + 0x10000);
    write(dir / seed.name, input);
  }
}

// The DefaultImages harness's input: for each default area (the default
// binary, the user-defined defaults, the built-in fallback) an offset, a
// length and the bytes. A seed holds an area's images as a server's flash
// has them, each area up to its last programmed byte, and the same images
// moved to the end of their areas.
struct FlashArea {
  uint64_t base;
  uint64_t size;
};
constexpr std::array<FlashArea, 3> kDefaultAreas = {
    {{0xFFD40000, 0x50000}, {0xFFDA0000, 0x10000}, {0xFF801000, 0xF000}}};
constexpr std::size_t kLargestImage = 0x1FFF;

void defaultImagesSeeds(const fs::path& dir, const std::vector<fs::path>& scenarios) {
  std::vector<std::pair<std::string, sim::Scenario>> servers = {{"default", sim::defaultScenario()}};
  for (const fs::path& file : scenarios) {
    sim::Scenario scenario = sim::loadScenarioFile(file);
    if (!(scenario.server.flash == servers.front().second.server.flash)) {
      servers.emplace_back("scenario-" + file.stem().string(), std::move(scenario));
    }
    // The user-defined defaults beside the scenarios, as tvx image build
    // reads them.
    const fs::path userDefaults = file.parent_path() / "flash" / "user-defaults.toml";
    if (fs::exists(userDefaults)) {
      const std::string text =
          "[server]\nbase = \"default\"\n[[flash_image]]\narea = \"user_defaults\"\ndefaults = \"" +
          userDefaults.string() + "\"\n";
      servers.emplace_back("user-defaults", sim::parseScenario(text, userDefaults.string()));
    }
  }
  for (const auto& [name, server] : servers) {
    for (const bool atTheEnd : {false, true}) {
      Bytes input;
      for (const FlashArea& area : kDefaultAreas) {
        const auto first = server.server.flash.begin() + static_cast<std::ptrdiff_t>(area.base - sim::kFlashBase);
        std::size_t length = std::min<std::size_t>(area.size, kLargestImage);
        while (length > 0 && first[static_cast<std::ptrdiff_t>(length - 1)] == 0xFF) --length;
        const uint64_t offset = atTheEnd ? area.size - length : 0;
        input.push_back(static_cast<uint8_t>(offset));
        input.push_back(static_cast<uint8_t>(offset >> 8));
        input.push_back(static_cast<uint8_t>(offset >> 16));
        input.push_back(static_cast<uint8_t>(length));
        input.push_back(static_cast<uint8_t>(length >> 8));
        input.insert(input.end(), first, first + static_cast<std::ptrdiff_t>(length));
      }
      write(dir / (name + (atTheEnd ? "-at-area-ends" : "")), input);
    }
  }
}

void scenarioSeeds(const fs::path& dir, const std::vector<fs::path>& scenarios) {
  for (const fs::path& file : scenarios) {
    const std::vector<uint8_t> text = sim::readInputFile(file, sim::kScenarioFileLimit);
    write(dir / file.filename(), text);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: FuzzSeeds DIR [SCENARIO...]\n");
    return 2;
  }
  try {
    const fs::path dir = argv[1];
    const std::vector<fs::path> scenarios(argv + 2, argv + argc);
    bootSeeds(dir / "Boot", scenarios);
    debugRecordSeeds(dir / "DebugRecord");
    evStoreSeeds(dir / "EvStore");
    defaultImagesSeeds(dir / "DefaultImages", scenarios);
    scenarioSeeds(dir / "Scenario", scenarios);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "FuzzSeeds: %s\n", error.what());
    return 1;
  }
  return 0;
}

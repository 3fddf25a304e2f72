// [asic]: which of the ASIC's functions are present, its reset-sequence
// register, why the server was last reset (the reset-cause word with its
// ASR bits, the south bridge's warm reset), and [asic.function.N]
// overrides of identifiers, BARs and ROMs.
#include "sim/boot/ScenarioTables.h"
#include "sim/common/StatusText.h"

namespace tvx::sim {

namespace {

// A power of two has a single set bit, so clearing its lowest set bit leaves 0: 0x1000 & 0x0FFF is
// 0, while 0x1800 & 0x17FF leaves 0x1000. Zero would pass that test too, hence the separate check.
bool isPowerOfTwo(uint64_t value) {
  return value != 0 && (value & (value - 1)) == 0;
}

// The sizes a BAR of each kind can decode: I/O BARs hardwire at least their
// two low bits and cannot pass the 64 KiB I/O space; memory BARs hardwire
// their four low bits.
constexpr uint64_t kIoBarLeast = 0x4;
constexpr uint64_t kIoBarMost = 0x10000;
constexpr uint64_t kMemoryBarLeast = 0x10;
constexpr uint64_t kMemoryBarMost = 0x80000000;
constexpr uint64_t kRomLeast = 0x800;
constexpr uint64_t kRomMost = 0x80000000;

// The bits of the reset-cause word that report an ASR: 0x0004 a software
// ASR, 0x0008, 0x0010, 0x0020 and 0x0200 a timeout.
constexpr uint64_t kAsrBits = 0x023C;

// Builds the BAR from a fresh BarLayout, so an entry replaces the whole BAR instead of merging
// with what the layout held. A missing 'kind' counts as "none", which assigns nothing and relies
// on a new BarLayout starting as None.
BarLayout readBar(const ScenarioReader& reader, const toml::table& bar, const std::string& path) {
  reader.checkKeys(bar, path, {"index", "kind", "size", "flags"});
  BarLayout layout;
  std::string kind = reader.optionalString(bar, "kind", path).value_or("none");
  if (kind == "io")
    layout.kind = BarLayout::Kind::Io;
  else if (kind == "memory")
    layout.kind = BarLayout::Kind::Memory;
  else if (kind != "none")
    reader.fail("'" + path + ".kind' must be \"io\", \"memory\" or \"none\"");
  // Kept optional so that a missing size can be told from a given one. The limit here is the
  // memory one; the tighter I/O limit follows once the kind is known.
  const std::optional<uint64_t> size = reader.optionalInteger(bar, "size", path, kMemoryBarMost);
  layout.flags = static_cast<uint8_t>(reader.optionalInteger(bar, "flags", path, 0xE).value_or(0));
  if (layout.kind == BarLayout::Kind::None) {
    if (size) reader.fail("'" + path + ".size' needs 'kind' = \"io\" or \"memory\"");
    return layout;
  }
  const bool io = layout.kind == BarLayout::Kind::Io;
  const uint64_t least = io ? kIoBarLeast : kMemoryBarLeast;
  const uint64_t most = io ? kIoBarMost : kMemoryBarMost;
  // An I/O size of 0x20000 is a power of two and within the read limit, yet fails here because it
  // is above 0x10000. A missing size fails with the same message.
  if (!size || !isPowerOfTwo(*size) || *size < least || *size > most) {
    reader.fail("'" + path + ".size' must be a power of two from " + hexNumber(least) + " to " + hexNumber(most));
  }
  layout.size = static_cast<uint32_t>(*size);
  return layout;
}

// Overwrites just the fields whose keys are given; the others keep what the layout already holds.
// The 64-bit check comes last because it needs the BARs as they stand after the whole list is
// applied.
void readFunction(const ScenarioReader& reader, const toml::table& function, const std::string& path,
                  AsicFunctionLayout& layout) {
  reader.checkKeys(function, path, {"present", "identifier", "class", "rom", "bars", "io_decode"});
  if (auto present = reader.optionalBool(function, "present", path)) layout.present = *present;
  if (auto id = reader.optionalInteger(function, "identifier", path, 0xFFFFFFFF))
    layout.identifier = static_cast<uint32_t>(*id);
  if (auto cls = reader.optionalInteger(function, "class", path, 0xFFFFFFFF))
    layout.classRevision = static_cast<uint32_t>(*cls);
  if (auto rom = reader.optionalInteger(function, "rom", path, kRomMost)) {
    // 0 is let through before the power-of-two test, which would reject it. The upper bound is
    // left to the limit passed to the read above.
    if (*rom != 0 && (!isPowerOfTwo(*rom) || *rom < kRomLeast)) {
      reader.fail("'" + path + ".rom' must be 0 or a power of two from " + hexNumber(kRomLeast) + " to " +
                  hexNumber(kRomMost));
    }
    layout.romSize = static_cast<uint32_t>(*rom);
  }
  if (auto bits = reader.optionalInteger(function, "io_decode", path, 32)) {
    if (*bits != 16 && *bits != 32) reader.fail("'" + path + ".io_decode' must be 16 or 32");
    layout.ioDecodeBits = static_cast<uint8_t>(*bits);
  }
  if (const toml::array* bars = reader.array(function, "bars", path)) {
    // Entries name their BAR by 'index', so they may come in any order and leave gaps. This
    // records the BARs already given, so that a repeat is an error and not a silent overwrite.
    std::array<bool, 6> given{};
    for (std::size_t i = 0; i < bars->size(); ++i) {
      const std::string where = path + ".bars[" + std::to_string(i) + "]";
      const toml::table& bar = reader.tableAt(*bars, i, where);
      const toml::node* barIndex = bar.get("index");
      if (barIndex == nullptr) reader.fail("'" + where + "' needs 'index'");
      // The limit of 5 keeps the index inside the six-element array used next.
      const uint64_t index = reader.integer(*barIndex, where + ".index", 5);
      if (given[index]) reader.fail("'" + where + ".index' gives BAR " + std::to_string(index) + " a second time");
      given[index] = true;
      layout.bars[index] = readBar(reader, bar, where);
    }
  }
  // A 64-bit memory BAR's upper half is the next BAR register.
  for (std::size_t index = 0; index < layout.bars.size(); ++index) {
    // Looks at BARs the list did not mention as well. Making BAR 2 a 64-bit memory BAR therefore
    // fails if the layout already has a BAR 3, unless the list also gives BAR 3 the kind "none".
    const BarLayout& bar = layout.bars[index];
    if (bar.kind != BarLayout::Kind::Memory || (bar.flags & kBarTypeMask) != kBarFlags64Bit) continue;
    // Has to come before the test of the next BAR, which would otherwise read past the end of the
    // array.
    if (index + 1 == layout.bars.size()) {
      reader.fail("'" + path + ".bars': BAR 5 cannot be a 64-bit memory BAR, no BAR follows it for the upper half");
    }
    if (layout.bars[index + 1].kind != BarLayout::Kind::None) {
      reader.fail("'" + path + ".bars': BAR " + std::to_string(index + 1) + " is the upper half of 64-bit BAR " +
                  std::to_string(index) + " and cannot be a BAR of its own");
    }
  }
}

}  // namespace

// Applies the section on top of the layout the scenario already has. The 'functions' list is
// handled before the per-function tables, so a table's 'present' has the last word.
void readAsicTable(const ScenarioReader& reader, const toml::node& node, Scenario& scenario) {
  AsicLayout& asic = scenario.server.asic;
  const toml::table& section = reader.asTable(node, "asic");
  reader.checkKeys(section, "asic",
                   {"functions", "reset_sequence", "southbridge_warm_reset", "reset_cause", "asr_status", "function"});
  if (const toml::array* present = reader.array(section, "functions", "asic")) {
    // A given list is the complete set: [0, 2] leaves functions 0 and 2 present and the rest
    // absent, and an empty list leaves none. Without the key, presence stays as it was.
    for (auto& function : asic.functions) function.present = false;
    for (std::size_t i = 0; i < present->size(); ++i) {
      uint64_t index =
          reader.integer(*present->get(i), "asic.functions[" + std::to_string(i) + "]", kAsicFunctionCount - 1);
      asic.functions[index].present = true;
    }
  }
  if (auto value = reader.optionalInteger(section, "reset_sequence", "asic", 0xFF))
    asic.resetSequence = static_cast<uint8_t>(*value);
  if (auto warm = reader.optionalBool(section, "southbridge_warm_reset", "asic")) asic.southBridgeWarmReset = *warm;
  // The ASIC reports an ASR in the reset-cause word itself, so both keys
  // give bits of the one word.
  const std::optional<uint64_t> cause = reader.optionalInteger(section, "reset_cause", "asic", 0xFFFF);
  const std::optional<uint64_t> asr = reader.optionalInteger(section, "asr_status", "asic", 0xFFFF);
  // A value of 0x0005 leaves 0x0001 after the mask and is rejected, while 0x0204 leaves nothing
  // and passes.
  if (asr && (*asr & ~kAsrBits) != 0) {
    reader.fail(
        "'asic.asr_status' holds only ASR bits: 0x0004 (software ASR), 0x0008, 0x0010, 0x0020 or 0x0200 (timeout)");
  }
  // Either key replaces the whole word, with the missing one counting as 0: a cause of 0x0001 and
  // an ASR status of 0x0004 give 0x0005. With neither, the layout's word stays.
  if (cause || asr) asic.resetCause = static_cast<uint16_t>(cause.value_or(0) | asr.value_or(0));
  const toml::table* functions = reader.table(section, "function", "asic");
  // Leaves the function here, so a step that must run for every [asic] section belongs above this
  // line.
  if (functions == nullptr) return;
  for (const auto& [key, function] : *functions) {
    const std::string path = "asic.function." + std::string(key.str());
    // Starts out of range, so a key that is not a single digit from 0 to 7, such as "10" or "x",
    // ends in the failure below.
    std::size_t index = kAsicFunctionCount;
    if (key.str().size() == 1 && key.str()[0] >= '0' && key.str()[0] <= '7')
      index = static_cast<std::size_t>(key.str()[0] - '0');
    if (index >= kAsicFunctionCount) reader.fail("'" + path + "': functions are numbered 0 to 7");
    readFunction(reader, reader.asTable(function, path), path, asic.functions[index]);
  }
}

}  // namespace tvx::sim

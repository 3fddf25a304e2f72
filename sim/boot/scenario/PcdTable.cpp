// [[pcd]]: the platform's dynamic-ex PCDs and their initial values: numbers,
// booleans, and UTF-16 strings (type "UTF16", a VOID* PCD holding the
// string's UTF-16 form with its NUL).
#include <map>

#include "sim/boot/ScenarioTables.h"
#include "sim/common/GuidText.h"
#include "sim/common/StatusText.h"

namespace tvx::sim {

namespace {

// Looks the text up among the four short names first and otherwise parses it as a GUID itself. The
// lookup is exact, so a short name in capitals is treated as GUID text.
EFI_GUID tokenSpace(const ScenarioReader& reader, const std::string& text, const std::string& path) {
  static const std::map<std::string, std::string> kNames = {{"asic", "51719025-0DC6-4AE7-A999-5D4E82901520"},
                                                            {"settings", "117DF25D-4C94-4D52-B572-0671E03F77F9"},
                                                            {"platform", "90F18F25-4C98-5851-A176-6F8D7E1B36AA"},
                                                            {"mde-module", "A1AFF049-FDEB-442A-B320-13AB4CB72BBC"}};
  auto named = kNames.find(text);
  std::optional<EFI_GUID> guid = parseGuid(named != kNames.end() ? named->second : text);
  if (!guid) reader.fail("'" + path + ".space' must be a GUID or one of asic, settings, platform, mde-module");
  return *guid;
}

// The UTF-16LE bytes of a UTF-8 string (TOML strings are valid UTF-8),
// with the terminating NUL.
std::vector<uint8_t> utf16Bytes(const std::string& text) {
  std::vector<uint8_t> bytes;
  auto unit = [&](uint32_t value) {
    bytes.push_back(static_cast<uint8_t>(value & 0xFF));
    bytes.push_back(static_cast<uint8_t>(value >> 8));
  };
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<uint8_t>(text[i]);
    // The lead byte alone decides the sequence length: 0x41 gives 1, 0xC3 gives 2, 0xE2 gives 3
    // and 0xF0 gives 4. This relies on valid UTF-8, as a stray continuation byte would count as
    // the lead of a two-byte sequence.
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // The mask keeps the lead's payload bits, 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4, and each
    // continuation byte adds six more. E2 82 AC starts as 0x2, becomes 0x82 and ends as 0x20AC.
    uint32_t point = length == 1 ? lead : lead & (0x3F >> (length - 1));
    for (std::size_t k = 1; k < length && i + k < text.size(); ++k) {
      point = (point << 6) | (static_cast<uint8_t>(text[i + k]) & 0x3F);
    }
    i += length;
    // Points above 0xFFFF do not fit one unit and become a surrogate pair, high half first:
    // 0x1F600 leaves 0xF600, which gives 0xD83D and 0xDE00.
    if (point >= 0x10000) {
      point -= 0x10000;
      unit(0xD800 | (point >> 10));
      unit(0xDC00 | (point & 0x3FF));
    } else {
      unit(point);
    }
  }
  unit(0);
  return bytes;
}

}  // namespace

void readPcdTable(const ScenarioReader& reader, const toml::node& node, Scenario& scenario) {
  // Taken before the loop appends anything: definitions below this index were there before this
  // list and may be redefined, those at or above it were appended by this list and may not.
  const std::size_t fromBase = scenario.pcds.size();  // the base scenario's, if any
  // The second member is the largest integer accepted for the type. UINT64 stops at
  // 0x7FFFFFFFFFFFFFFF because TOML integers are signed 64-bit.
  static const std::map<std::string, std::pair<PcdType, uint64_t>> kKinds = {
      {"UINT8", {PcdType::Uint8, 0xFF}},
      {"UINT16", {PcdType::Uint16, 0xFFFF}},
      {"UINT32", {PcdType::Uint32, 0xFFFFFFFF}},
      {"UINT64", {PcdType::Uint64, 0x7FFFFFFFFFFFFFFF}},
      {"BOOLEAN", {PcdType::Boolean, 1}}};
  const toml::array& list = reader.asArray(node, "pcd");
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::string path = "pcd[" + std::to_string(i) + "]";
    const toml::table& entry = reader.tableAt(list, i, path);
    reader.checkKeys(entry, path, {"space", "token", "type", "value", "name"});
    auto space = reader.optionalString(entry, "space", path);
    auto token = reader.optionalInteger(entry, "token", path, 0xFFFFFFFF);
    auto type = reader.optionalString(entry, "type", path);
    if (!space || !token || !type) reader.fail("'" + path + "' needs 'space', 'token' and 'type'");
    // Starts as a Pointer with value 0 and no bytes. UTF16 keeps that type and fills the bytes;
    // the other types replace the type and use the value.
    PcdDefinition definition{tokenSpace(reader, *space, path), *token, PcdType::Pointer, 0, {}, {}};
    if (*type == "UTF16") {
      std::optional<std::string> text = reader.optionalString(entry, "value", path);
      if (!text) reader.fail("'" + path + ".value' must be a string for type UTF16");
      definition.bytes = utf16Bytes(*text);
    } else {
      auto kind = kKinds.find(*type);
      if (kind == kKinds.end())
        reader.fail("'" + path + ".type' must be UINT8, UINT16, UINT32, UINT64, BOOLEAN or UTF16");
      definition.type = kind->second.first;
      if (const toml::node* value = entry.get("value")) {
        // A TOML boolean is taken as 1 or 0 for the numeric types too, not just BOOLEAN. Without
        // 'value' the PCD keeps the initial 0, whereas UTF16 requires one.
        definition.value = value->is_boolean() ? (*value->value<bool>() ? 1 : 0)
                                               : reader.integer(*value, path + ".value", kind->second.second);
      }
    }
    definition.name = reader.optionalString(entry, "name", path).value_or("");
    bool replaced = false;
    for (std::size_t earlier = 0; earlier < scenario.pcds.size(); ++earlier) {
      PcdDefinition& other = scenario.pcds[earlier];
      // Token space and token together identify a PCD; a different type or name does not make it
      // another one.
      if (!sameGuid(other.space, definition.space) || other.token != definition.token) continue;
      if (earlier >= fromBase) {
        reader.fail("'" + path + "' defines the PCD of pcd[" + std::to_string(earlier - fromBase) + "] again (" +
                    *space + " token " + hexNumber(*token) + ")");
      }
      // A scenario built on a base gives the base's PCD a new definition.
      other = definition;
      replaced = true;
    }
    if (!replaced) scenario.pcds.push_back(std::move(definition));
  }
}

}  // namespace tvx::sim

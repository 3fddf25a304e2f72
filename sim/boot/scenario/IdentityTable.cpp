// [identity]: what manufacturing writes into the read-only NVRAM region (at
// 0x14000): the product ID, the serial number, the asset tag (with its
// "$ASS" signature when asked) and the permanent storage field, each with
// the checksum word that makes the field and the word sum to 0, the user
// physical presence byte and the "$SEC" secure-boot signature.
#include <algorithm>

#include "sim/boot/ScenarioTables.h"

namespace tvx::sim {

namespace {

constexpr uint64_t kReadOnlyRegion = 0x14000;

struct ChecksummedField {
  std::string_view key;
  uint64_t offset;  // in the read-only region
  std::size_t length;
  uint64_t checksum;
};

constexpr ChecksummedField kFields[] = {
    {"product_id", 0x00, 17, 0x11},
    {"serial_number", 0x20, 17, 0x31},
    {"asset_tag", 0x40, 33, 0x61},
    {"permanent_storage", 0x70, 61, 0xAD},
};

void put(Scenario& scenario, uint64_t offset, std::span<const uint8_t> bytes) {
  scenario.server.nvram.write(kReadOnlyRegion + offset, bytes);
}

void writeField(const ScenarioReader& reader, const toml::table& section, const ChecksummedField& field,
                Scenario& scenario) {
  const std::optional<std::string> text = reader.optionalString(section, field.key, "identity");
  if (!text) return;
  if (text->size() > field.length) {
    reader.fail("'identity." + std::string(field.key) + "' holds at most " + std::to_string(field.length) +
                " characters");
  }
  std::vector<uint8_t> bytes(field.length, 0);
  std::copy(text->begin(), text->end(), bytes.begin());
  uint16_t sum = 0;
  for (uint8_t byte : bytes) sum = static_cast<uint16_t>(sum + byte);
  const uint16_t checksum = static_cast<uint16_t>(0x10000 - sum);
  const uint8_t word[2] = {static_cast<uint8_t>(checksum), static_cast<uint8_t>(checksum >> 8)};
  put(scenario, field.offset, bytes);
  put(scenario, field.checksum, word);
}

}  // namespace

void readIdentityTable(const ScenarioReader& reader, const toml::node& node, Scenario& scenario) {
  const toml::table& section = reader.asTable(node, "identity");
  reader.checkKeys(section, "identity",
                   {"product_id", "serial_number", "asset_tag", "asset_tag_signature", "permanent_storage",
                    "physical_presence", "secure_boot_signature"});
  for (const ChecksummedField& field : kFields) writeField(reader, section, field, scenario);
  if (reader.optionalBool(section, "asset_tag_signature", "identity").value_or(false)) {
    constexpr uint8_t kSignature[] = {'$', 'A', 'S', 'S'};
    put(scenario, 0x63, kSignature);
  }
  if (auto presence = reader.optionalInteger(section, "physical_presence", "identity", 0xFF)) {
    const uint8_t byte = static_cast<uint8_t>(*presence);
    put(scenario, 0xC0, std::span(&byte, 1));
  }
  if (reader.optionalBool(section, "secure_boot_signature", "identity").value_or(false)) {
    constexpr uint8_t kSignature[] = {'$', 'S', 'E', 'C'};
    put(scenario, 0xC1, kSignature);
  }
}

}  // namespace tvx::sim

// [[topology]]: the nodes the PCI topology PPI walks, in order.
#include <map>

#include "sim/boot/ScenarioTables.h"

namespace tvx::sim {

void readTopologyTable(const ScenarioReader& reader, const toml::node& node, Scenario& scenario) {
  std::vector<PciTopologyNode>& topology = scenario.platform.pciTopology;
  topology.clear();  // the list replaces a base scenario's
  const toml::array& nodes = reader.asArray(node, "topology");
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const std::string path = "topology[" + std::to_string(i) + "]";
    const toml::table& entry = reader.tableAt(nodes, i, path);
    reader.checkKeys(entry, path, {"type", "number", "qualifier", "device", "function", "tag"});
    // Fields the entry omits keep what this initialisation gives them, as do the tag bytes beyond
    // a short tag.
    PciTopologyNode layout{};
    const toml::node* type = entry.get("type");
    if (type == nullptr) reader.fail("'" + path + "' needs 'type'");
    static const std::map<std::string, uint8_t> kTypes = {{"bus", 2}, {"root_port", 4}, {"device", 8}};
    // The three names stand for the type values 2, 4 and 8; a type without a name is given as a
    // number up to 0xFF.
    if (type->is_string()) {
      auto found = kTypes.find(*type->value<std::string>());
      if (found == kTypes.end())
        reader.fail("'" + path + ".type' must be \"bus\", \"root_port\", \"device\" or a number");
      layout.type = found->second;
    } else {
      layout.type = static_cast<uint8_t>(reader.integer(*type, path + ".type", 0xFF));
    }
    layout.qualifier = static_cast<uint8_t>(reader.optionalInteger(entry, "qualifier", path, 0xFF).value_or(0));
    if (auto number = reader.optionalInteger(entry, "number", path, 0xFF))
      layout.number = static_cast<uint8_t>(*number);
    auto device = reader.optionalInteger(entry, "device", path, 31);
    auto function = reader.optionalInteger(entry, "function", path, 7);
    // Packs the two as PCI does, device in bits 3-7 and function in bits 0-2: device 28 with
    // function 5 gives 0xE5. Either key alone counts the other as 0, and the result replaces a
    // 'number' from the same entry.
    if (device || function) layout.number = static_cast<uint8_t>(device.value_or(0) << 3 | function.value_or(0));
    if (auto tag = reader.optionalString(entry, "tag", path)) {
      // The copy below has no bound of its own, so this check limits what it writes into the tag.
      // Four characters are allowed, with no terminating NUL added.
      if (tag->size() > 4) reader.fail("'" + path + ".tag' has at most 4 characters");
      std::copy(tag->begin(), tag->end(), layout.tag.begin());
    }
    topology.push_back(layout);
  }
}

}  // namespace tvx::sim

// The platform's PCI topology records and their walk.
#include "sim/pei/PciTopologyPpi.h"

#include <stdexcept>
#include <string>

#include "sim/common/BootContext.h"
#include "sim/common/StatusText.h"
#include "sim/pei/PlatformEvent.h"
#include "sim/pei/PlatformModules.h"

namespace tvx::sim {

// Turns a list of node descriptions into 16-byte records held back to back in one buffer, and lets
// a caller step through them with a pointer into that buffer. The constructor fills records_ and
// the other methods just read it, so a pointer handed out by next stays good while the PciTopology
// lives. The function in the constant interface finds the topology through the current boot and
// forwards to next, which logs the call as a platform event whatever its result.
PciTopology::PciTopology(std::span<const PciTopologyNode> nodes) {
  records_.reserve(nodes.size() * kPciTopologyRecordSize);
  for (const PciTopologyNode& node : nodes) {
    std::array<uint8_t, kPciTopologyRecordSize> record{};
    // The length is a four-byte little-endian field; 16 fits its low byte, and bytes 1 to 3 keep
    // the zeros from the initialiser.
    record[0] = kPciTopologyRecordSize;
    record[4] = node.type;
    record[8] = node.qualifier;
    record[9] = node.number;
    for (std::size_t i = 0; i < node.tag.size(); ++i) record[10 + i] = static_cast<uint8_t>(node.tag[i]);
    records_.insert(records_.end(), record.begin(), record.end());
  }
}

std::span<const uint8_t> PciTopology::records() const {
  return records_;
}
std::size_t PciTopology::nodeCount() const {
  return records_.size() / kPciTopologyRecordSize;
}

EFI_STATUS PciTopology::next(const UINT8** node, UINTN step) const {
  std::string call = "GetNextTopologyNode(";
  EFI_STATUS status = EFI_SUCCESS;
  auto finish = [&](EFI_STATUS result) {
    std::string text = call + ") -> " + statusName(canonicalStatus(result, sizeof(EFI_STATUS)));
    if (result == EFI_SUCCESS) {
      // finish runs after *node has been moved, so the log names the node reached, while the call
      // text names the one it started from.
      text += ", node " + std::to_string(static_cast<std::size_t>(*node - records_.data()) / kPciTopologyRecordSize);
    }
    recordPlatformEvent(std::move(text));
    return result;
  };

  if (node == nullptr) {
    call += "null";
    return finish(EFI_INVALID_PARAMETER);
  }
  if (*node == nullptr) {
    call += "first";
    if (records_.empty()) return finish(EFI_NOT_FOUND);
    *node = records_.data();
    return finish(EFI_SUCCESS);
  }

  // Compare addresses as integers: the pointer may belong to anything.
  const auto at = reinterpret_cast<uintptr_t>(*node);
  const auto base = reinterpret_cast<uintptr_t>(records_.data());
  // The test against base comes before the subtraction, which would wrap for a lower address. An
  // offset of 24 is inside a two-node buffer but is refused, since 24 % 16 is 8.
  if (records_.empty() || at < base || at - base >= records_.size() || (at - base) % kPciTopologyRecordSize != 0) {
    call += "foreign pointer, step " + std::to_string(step);
    *node = nullptr;
    return finish(EFI_INVALID_PARAMETER);
  }
  const std::size_t index = (at - base) / kPciTopologyRecordSize;
  call += "node " + std::to_string(index) + ", step " + std::to_string(step);
  // A zero step leaves *node where it was, unlike a foreign pointer, which is cleared.
  if (step < 1) return finish(EFI_INVALID_PARAMETER);
  // Comparing with the nodes left avoids index + step, which could overflow. With 5 nodes and
  // index 3, step 1 reaches node 4 and step 2 ends the walk.
  if (step >= nodeCount() - index) {
    *node = nullptr;
    status = EFI_NOT_FOUND;
  } else {
    *node = records_.data() + (index + step) * kPciTopologyRecordSize;
  }
  return finish(status);
}

namespace {

EFI_STATUS EFIAPI GetNextTopologyNode(const PCI_TOPOLOGY_PPI*, const UINT8** node, UINTN step) {
  BootContext& boot = currentBoot();
  if (boot.platform == nullptr) throw std::logic_error("the current boot has no platform modules");
  return boot.platform->pciTopology().next(node, step);
}

constexpr PCI_TOPOLOGY_PPI kPciTopologyPpi = {&GetNextTopologyNode};
constexpr EFI_PEI_PPI_DESCRIPTOR kDescriptor = {EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST,
                                                &gPciTopologyPpiGuid, &kPciTopologyPpi};

}  // namespace

const PCI_TOPOLOGY_PPI& pciTopologyPpi() {
  return kPciTopologyPpi;
}
const EFI_PEI_PPI_DESCRIPTOR& pciTopologyPpiDescriptor() {
  return kDescriptor;
}

}  // namespace tvx::sim

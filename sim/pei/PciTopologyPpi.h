// PciTopologyPpi of the platform module: the platform's PCI topology as a
// buffer of 16-byte node records, walked one node at a time.
//
// Record layout: bytes 0-3 the record length (16, little-endian), byte 4 the
// node type (2 bus, 4 root port, 8 tagged device), bytes 5-7 zero, byte 8
// the qualifier, byte 9 the number (bus number, or device << 3 | function),
// bytes 10-13 the tag, bytes 14-15 zero.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "sim/common/PeiAbi.h"

namespace tvx::sim {

inline constexpr std::size_t kPciTopologyRecordSize = 16;

struct PciTopologyNode {
  uint8_t type = 0;  // PCI_TOPOLOGY_NODE_BUS, _ROOT_PORT or _DEVICE
  uint8_t qualifier = 0;
  uint8_t number = 0;  // bus number, or device << 3 | function
  std::array<char, 4> tag{};
};

class PciTopology {
 public:
  // Builds one record per node, in order.
  explicit PciTopology(std::span<const PciTopologyNode> nodes = {});
  PciTopology(const PciTopology&) = delete;
  PciTopology& operator=(const PciTopology&) = delete;

  // The node records, back to back.
  std::span<const uint8_t> records() const;
  std::size_t nodeCount() const;

  // The walk behind GetNextTopologyNode: *node null gives the first node,
  // otherwise the node `step` (at least 1) records after *node. Past the
  // end *node becomes null (EFI_NOT_FOUND); a *node that is not one of the
  // records becomes null (EFI_INVALID_PARAMETER). Records the call as a
  // platform event.
  EFI_STATUS next(const UINT8** node, UINTN step) const;

 private:
  std::vector<uint8_t> records_;
};

// The interface: GetNextTopologyNode forwards to the PciTopology of the
// current boot's PlatformModules (std::logic_error when none is bound).
const PCI_TOPOLOGY_PPI& pciTopologyPpi();
const EFI_PEI_PPI_DESCRIPTOR& pciTopologyPpiDescriptor();

}  // namespace tvx::sim

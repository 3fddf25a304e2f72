// PciTopologyPpi of the platform module: walks the platform's PCI topology
// one node at a time.
#pragma once

#include <Base.h>

inline constexpr EFI_GUID gPciTopologyPpiGuid = {0x1CD65E16, 0x92B4, 0x4302, {0xAE, 0x55, 0xDE, 0x28, 0x75, 0x75, 0x65, 0x02}};

// Bytes of a topology node record that this module reads.
#define PCI_TOPOLOGY_NODE_TYPE      4
#define PCI_TOPOLOGY_NODE_QUALIFIER 8
#define PCI_TOPOLOGY_NODE_NUMBER    9
#define PCI_TOPOLOGY_NODE_TAG       10
#define PCI_TOPOLOGY_NODE_TAG_SIZE  4

// Node types.
#define PCI_TOPOLOGY_NODE_BUS       2
#define PCI_TOPOLOGY_NODE_ROOT_PORT 4
#define PCI_TOPOLOGY_NODE_DEVICE    8

typedef struct _PCI_TOPOLOGY_PPI PCI_TOPOLOGY_PPI;

// Advances *Node (null before the first call) to the next node of the
// topology. At the end of the topology *Node becomes null and the result is
// an error status.
typedef EFI_STATUS (EFIAPI *PCI_TOPOLOGY_GET_NEXT_NODE) (IN CONST PCI_TOPOLOGY_PPI *This, IN OUT CONST UINT8 **Node,
                                                         IN UINTN Step);

struct _PCI_TOPOLOGY_PPI {
  PCI_TOPOLOGY_GET_NEXT_NODE GetNextTopologyNode;
};

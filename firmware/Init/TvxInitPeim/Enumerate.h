// Sizing the ASIC's BARs into sorted resource lists, assigning addresses
// from the platform's windows, and the enumeration that ties them together.
#pragma once

#include <Base.h>

// One implemented BAR. Lists are sorted by Size, largest first; among equal
// sizes the node inserted last comes first.
typedef struct {
  LIST_ENTRY Link;
  UINT32 BarAddress;  // PCI Express configuration address of the BAR register
  UINT32 Size;        // decoded size, a power of two
  UINT32 Base;        // assigned address; 0 until assignment
  UINT32 BarFlags;    // read-back flag bits; bit 0 set for an I/O BAR
} TARVEX_RESOURCE_NODE;

EFI_STATUS BuildIoResourceList (IN UINT32 PciAddress, IN LIST_ENTRY *List);
EFI_STATUS BuildMmioResourceList (IN UINT32 PciAddress, IN LIST_ENTRY *List);
EFI_STATUS BuildOpromResourceList (IN UINT32 PciAddress, IN LIST_ENTRY *List);
EFI_STATUS InsertTarvexResourceNode (IN UINT32 BarAddress, IN UINT32 Size, IN UINT32 BarFlags, IN LIST_ENTRY *List);
EFI_STATUS AssignTarvexIoResources (IN UINT16 Base, OUT UINT16 *Next, IN LIST_ENTRY *List);
EFI_STATUS AssignTarvexMmioResources (IN UINT32 Base, OUT UINT32 *Next, IN LIST_ENTRY *List);
EFI_STATUS FreeTarvexResourceList (IN LIST_ENTRY *List);

// Finds the ASIC in the platform's PCI topology and enumerates it.
VOID FindandEnumerateTarvex (VOID);
EFI_STATUS EnumerateTarvex (IN UINTN RootPortBus, IN UINTN RootPortDevice, IN UINTN RootPortFunction, IN UINTN TarvexDevice,
                            IN UINTN TarvexFunction);
// Publishes the I/O bases of functions 0 and 2, the NVRAM window base and
// the UEFI variable-store bases inside it.
EFI_STATUS SetTarvexResourcePcds (VOID);

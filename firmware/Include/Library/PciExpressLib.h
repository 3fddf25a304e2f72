// PCI configuration space through the memory-mapped PCI Express window at
// PcdPciExpressBaseAddress (registers 0x000-0xFFF).
#pragma once

#include <Base.h>

// Same address form as PCI_LIB_ADDRESS.
#define PCI_EXPRESS_LIB_ADDRESS(Bus, Device, Function, Register) \
  (((Register)&0xFFF) | (((Function)&0x07) << 12) | (((Device)&0x1F) << 15) | (((Bus)&0xFF) << 20))

UINT8 EFIAPI PciExpressRead8 (IN UINTN Address);
UINT16 EFIAPI PciExpressRead16 (IN UINTN Address);
UINT32 EFIAPI PciExpressRead32 (IN UINTN Address);
UINT8 EFIAPI PciExpressWrite8 (IN UINTN Address, IN UINT8 Value);
UINT16 EFIAPI PciExpressWrite16 (IN UINTN Address, IN UINT16 Value);
UINT32 EFIAPI PciExpressWrite32 (IN UINTN Address, IN UINT32 Value);
UINT16 EFIAPI PciExpressOr16 (IN UINTN Address, IN UINT16 OrData);
UINT32 EFIAPI PciExpressOr32 (IN UINTN Address, IN UINT32 OrData);

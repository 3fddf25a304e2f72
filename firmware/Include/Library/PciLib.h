// PCI configuration space through the 0xCF8/0xCFC mechanism (registers
// 0x00-0xFF). Usable before any bridge forwards memory cycles.
#pragma once

#include <Base.h>

// Address = register | function << 12 | device << 15 | bus << 20.
#define PCI_LIB_ADDRESS(Bus, Device, Function, Register) \
  (((Register)&0xFFF) | (((Function)&0x07) << 12) | (((Device)&0x1F) << 15) | (((Bus)&0xFF) << 20))

UINT8 EFIAPI PciRead8 (IN UINTN Address);
UINT16 EFIAPI PciRead16 (IN UINTN Address);
UINT32 EFIAPI PciRead32 (IN UINTN Address);
UINT8 EFIAPI PciWrite8 (IN UINTN Address, IN UINT8 Value);
UINT16 EFIAPI PciWrite16 (IN UINTN Address, IN UINT16 Value);
UINT32 EFIAPI PciWrite32 (IN UINTN Address, IN UINT32 Value);
UINT16 EFIAPI PciOr16 (IN UINTN Address, IN UINT16 OrData);
UINT32 EFIAPI PciOr32 (IN UINTN Address, IN UINT32 OrData);
UINT16 EFIAPI PciAnd16 (IN UINTN Address, IN UINT16 AndData);
UINT32 EFIAPI PciAnd32 (IN UINTN Address, IN UINT32 AndData);

// The same mechanism under its explicit name.
UINT32 EFIAPI PciCf8Read32 (IN UINTN Address);
UINT32 EFIAPI PciCf8Write32 (IN UINTN Address, IN UINT32 Value);

// PCI configuration access through the 0xCF8 address and 0xCFC data ports.
// Each access writes the address port and then reads or writes the data
// port at the register's byte lane.
#include <Library/DebugLib.h>
#include <Library/IoLib.h>
#include <Library/PciLib.h>

namespace {

constexpr UINTN PciConfigAddressPort = 0xCF8;
constexpr UINTN PciConfigDataPort = 0xCFC;

// Turns a PCI_LIB_ADDRESS into the value of the address port (enable bit,
// bus, device, function, dword register).
UINT32 ConfigAddress (UINTN Address) {
  UINT32 Bus = (UINT32)(Address >> 20) & 0xFF;
  UINT32 Device = (UINT32)(Address >> 15) & 0x1F;
  UINT32 Function = (UINT32)(Address >> 12) & 0x07;
  UINT32 Register = (UINT32)Address & 0xFC;
  return 0x80000000 | (Bus << 16) | (Device << 11) | (Function << 8) | Register;
}

// The mechanism reaches registers 0x00-0xFF only.
VOID SelectRegister (UINTN Address) {
  ASSERT_PURE ((Address & 0xF00) == 0);
  IoWrite32 (PciConfigAddressPort, ConfigAddress (Address));
}

}  // namespace

UINT8 EFIAPI PciRead8 (IN UINTN Address) {
  SelectRegister (Address);
  return IoRead8 (PciConfigDataPort + (Address & 3));
}

UINT16 EFIAPI PciRead16 (IN UINTN Address) {
  ASSERT_PURE ((Address & 1) == 0);
  SelectRegister (Address);
  return IoRead16 (PciConfigDataPort + (Address & 2));
}

UINT32 EFIAPI PciRead32 (IN UINTN Address) {
  ASSERT_PURE ((Address & 3) == 0);
  SelectRegister (Address);
  return IoRead32 (PciConfigDataPort);
}

UINT8 EFIAPI PciWrite8 (IN UINTN Address, IN UINT8 Value) {
  SelectRegister (Address);
  return IoWrite8 (PciConfigDataPort + (Address & 3), Value);
}

UINT16 EFIAPI PciWrite16 (IN UINTN Address, IN UINT16 Value) {
  ASSERT_PURE ((Address & 1) == 0);
  SelectRegister (Address);
  return IoWrite16 (PciConfigDataPort + (Address & 2), Value);
}

UINT32 EFIAPI PciWrite32 (IN UINTN Address, IN UINT32 Value) {
  ASSERT_PURE ((Address & 3) == 0);
  SelectRegister (Address);
  return IoWrite32 (PciConfigDataPort, Value);
}

UINT16 EFIAPI PciOr16 (IN UINTN Address, IN UINT16 OrData) {
  return PciWrite16 (Address, (UINT16)(PciRead16 (Address) | OrData));
}

UINT32 EFIAPI PciOr32 (IN UINTN Address, IN UINT32 OrData) {
  return PciWrite32 (Address, PciRead32 (Address) | OrData);
}

UINT16 EFIAPI PciAnd16 (IN UINTN Address, IN UINT16 AndData) {
  return PciWrite16 (Address, (UINT16)(PciRead16 (Address) & AndData));
}

UINT32 EFIAPI PciAnd32 (IN UINTN Address, IN UINT32 AndData) {
  return PciWrite32 (Address, PciRead32 (Address) & AndData);
}

UINT32 EFIAPI PciCf8Read32 (IN UINTN Address) {
  return PciRead32 (Address);
}

UINT32 EFIAPI PciCf8Write32 (IN UINTN Address, IN UINT32 Value) {
  return PciWrite32 (Address, Value);
}

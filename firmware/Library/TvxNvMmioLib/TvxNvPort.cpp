// NVRAM bytes through the configuration port 0x2E/0x2F: select logical
// device 0x0B, set its page registers, then read or write one of the 32
// bytes of the page. Every call leaves the port as it found it (index,
// selected logical device, page), so other users of the port are not upset.
#include <Library/IoLib.h>
#include <Library/TvxNvMmioLib.h>
#include <TarvexAsic.h>

namespace {

// What the port path changes and puts back.
typedef struct {
  UINT8 Index;
  UINT8 LogicalDevice;
  UINT8 PageLow;
  UINT8 PageHigh;
} PORT_STATE;

VOID WriteRegister (UINT8 Register, UINT8 Value) {
  IoWrite8 (TARVEX_CONFIG_INDEX_PORT, Register);
  IoWrite8 (TARVEX_CONFIG_DATA_PORT, Value);
}

UINT8 ReadRegister (UINT8 Register) {
  IoWrite8 (TARVEX_CONFIG_INDEX_PORT, Register);
  return IoRead8 (TARVEX_CONFIG_DATA_PORT);
}

// Saves the port state, selects the NVRAM device and the page of Offset.
PORT_STATE OpenPage (UINT16 Offset) {
  PORT_STATE Saved;
  Saved.Index = IoRead8 (TARVEX_CONFIG_INDEX_PORT);
  IoWrite8 (TARVEX_CONFIG_INDEX_PORT, TARVEX_CONFIG_LOGICAL_DEVICE);
  Saved.LogicalDevice = IoRead8 (TARVEX_CONFIG_DATA_PORT);
  IoWrite8 (TARVEX_CONFIG_DATA_PORT, TARVEX_NVRAM_LOGICAL_DEVICE);
  Saved.PageLow = ReadRegister (TARVEX_NV_PAGE_LOW);
  Saved.PageHigh = ReadRegister (TARVEX_NV_PAGE_HIGH);
  WriteRegister (TARVEX_NV_PAGE_LOW, (UINT8)((Offset >> 5) & 0xFF));
  WriteRegister (TARVEX_NV_PAGE_HIGH, (UINT8)(Offset >> 13));
  return Saved;
}

VOID ClosePage (CONST PORT_STATE &Saved) {
  WriteRegister (TARVEX_NV_PAGE_LOW, Saved.PageLow);
  WriteRegister (TARVEX_NV_PAGE_HIGH, Saved.PageHigh);
  WriteRegister (TARVEX_CONFIG_LOGICAL_DEVICE, Saved.LogicalDevice);
  IoWrite8 (TARVEX_CONFIG_INDEX_PORT, Saved.Index);
}

UINT8 DataRegister (UINT16 Offset) {
  return (UINT8)(TARVEX_NV_PAGE_DATA + (Offset & (TARVEX_NV_PAGE_SIZE - 1)));
}

}  // namespace

UINT8 EFIAPI TvxNvPortRead8 (IN UINT16 Offset) {
  PORT_STATE Saved = OpenPage (Offset);
  UINT8 Value = ReadRegister (DataRegister (Offset));
  ClosePage (Saved);
  return Value;
}

UINT32 EFIAPI TvxNvPortRead32 (IN UINT16 Offset) {
  PORT_STATE Saved = OpenPage (Offset);
  // The page is not advanced: all four bytes come from Offset's page.
  UINT32 Value = 0;
  for (UINT16 Byte = 0; Byte < 4; Byte++) {
    Value |= (UINT32)ReadRegister (DataRegister ((UINT16)(Offset + Byte))) << (8 * Byte);
  }
  ClosePage (Saved);
  return Value;
}

VOID EFIAPI TvxNvPortWrite8 (IN UINT16 Offset, IN UINT8 Value) {
  PORT_STATE Saved = OpenPage (Offset);
  WriteRegister (DataRegister (Offset), Value);
  ClosePage (Saved);
}

// ConfigureUarts: places the ASIC's two serial devices (logical devices 2
// and 8 of the configuration port) from EV "XJSBKT", and opens the
// chipset's LPC decoding for each base it chooses so that the host reaches
// the port.
#include "Init/TvxInitPeim/UartCfg.h"

#include "Init/TvxInitPeim/SequenceSteps.h"

#include <Guid/TvxTokenSpaces.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/IoLib.h>
#include <Library/PcdLib.h>
#include <Library/PciLib.h>
#include <TvxPcdTokens.h>

namespace {

// "XJSBKT": the setting bytes of logical devices 2 and 8.
constexpr UINTN SerialSettingsSize = 16;
constexpr UINT8 SerialDeviceA = 2;
constexpr UINTN SerialDeviceASetting = 2;
constexpr UINT8 SerialDeviceB = 8;
constexpr UINTN SerialDeviceBSetting = 10;
// Device B's setting 0xFF hands the port to the ASIC instead (TvxFun2 bit 4).
constexpr UINT8 SerialDeviceBToAsic = 0xFF;

// A setting byte: IRQ in bits 7-4, base select in bits 2-0.
constexpr UINT16 SerialBases[] = {0, 0x3F8, 0x2F8, 0x3E8, 0x2E8};
constexpr UINT8 BaseSelectKeep = 0;
constexpr UINT8 BaseSelectDisable = 7;

// Logical-device configuration registers.
constexpr UINT8 RegisterActivate = 0x30;
constexpr UINT8 RegisterBaseHigh = 0x60;
constexpr UINT8 RegisterBaseLow = 0x61;
constexpr UINT8 RegisterIrq = 0x70;

// Function 0's I/O register TvxFun2.
constexpr UINT16 TvxFun2Offset = 0xDE;

// The chipset's LPC bridge and its decode registers.
constexpr UINTN LpcIoDecode = PCI_LIB_ADDRESS (0, 31, 0, 0x80);   // COM A 2:0, COM B 6:4, LPT 9:8, FDD 12
constexpr UINTN LpcIoEnables = PCI_LIB_ADDRESS (0, 31, 0, 0x82);  // COM A 0, COM B 1, LPT 2, FDD 3
constexpr UINTN LpcGenericRanges[] = {PCI_LIB_ADDRESS (0, 31, 0, 0x84), PCI_LIB_ADDRESS (0, 31, 0, 0x88),
                                      PCI_LIB_ADDRESS (0, 31, 0, 0x8C), PCI_LIB_ADDRESS (0, 31, 0, 0x90)};
constexpr UINT16 ComADecodeField = 0x0007;
constexpr UINT16 ComBDecodeField = 0x0070;
constexpr UINT16 ComAEnable = BIT0;
constexpr UINT16 ComBEnable = BIT1;

// The fixed ranges the decode register can open besides the COM ports.
typedef struct {
  UINT16 Address;
  UINT16 DecodeField;
  UINT16 Decode;
  UINT16 Enable;
} FIXED_LPC_RANGE;

constexpr FIXED_LPC_RANGE FixedLpcRanges[] = {
    {0x378, 0x0300, 0x0000, 0x0004}, {0x778, 0x0300, 0x0000, 0x0004},  // parallel port
    {0x278, 0x0300, 0x0100, 0x0004}, {0x678, 0x0300, 0x0100, 0x0004}, {0x3BC, 0x0300, 0x0200, 0x0004},
    {0x7BC, 0x0300, 0x0200, 0x0004}, {0x3F0, 0x1000, 0x0000, 0x0008}, {0x3F7, 0x1000, 0x0000, 0x0008},  // floppy
    {0x370, 0x1000, 0x1000, 0x0008}, {0x377, 0x1000, 0x1000, 0x0008},
};

// The COM decode value of a COM base, or FALSE when Address is none.
BOOLEAN ComDecodeOf (IN UINT16 Address, OUT UINT8 *Decode) {
  switch (Address) {
    case 0x3F8:
      *Decode = 0;
      return TRUE;
    case 0x2F8:
      *Decode = 1;
      return TRUE;
    case 0x3E8:
      *Decode = 7;
      return TRUE;
    case 0x2E8:
      *Decode = 5;
      return TRUE;
    default:
      return FALSE;
  }
}

// Puts Decode into one field of the decode register and sets Enable. The
// field is replaced, not ORed into: a value another stage left in a field
// whose decoder is off would otherwise mix with the new one and open a
// different range than asked.
VOID OpenLpcDecoder (IN UINT16 DecodeField, IN UINT16 Decode, IN UINT16 Enable) {
  PciWrite16 (LpcIoDecode, (UINT16)((PciRead16 (LpcIoDecode) & ~DecodeField) | Decode));
  PciOr16 (LpcIoEnables, Enable);
}

VOID WriteDeviceRegister (IN CONST DEVICE_CONFIG_PPI *DeviceConfigPpi, IN UINT8 Device, IN UINT8 Register, IN UINT8 Value) {
  EFI_STATUS Status = DeviceConfigPpi->WriteConfig (DeviceConfigPpi, Device, Register, DEVICE_CONFIG_WRITE_BYTE, &Value);
  ASSERT_EFI_ERROR (Status);
}

// One device by its setting byte: disabled, placed, or left as it is.
VOID ApplySerialSetting (IN CONST DEVICE_CONFIG_PPI *DeviceConfigPpi, IN UINT8 Device, IN UINT8 Setting) {
  UINT8 Irq = (UINT8)(Setting >> 4);
  UINT8 BaseSelect = (UINT8)(Setting & 0x07);
  if (Irq == 0 || BaseSelect == BaseSelectDisable) {
    DisableSerialDevice (DeviceConfigPpi, Device);
    return;
  }
  if (BaseSelect == BaseSelectKeep) {
    return;
  }
  if (BaseSelect >= ARRAY_SIZE (SerialBases)) {
    // Selects 5 and 6 name no base.
    ASSERT (0);
    return;
  }
  ConfigureSerialDevice (DeviceConfigPpi, Device, SerialBases[BaseSelect], Irq);
}

}  // namespace

BOOLEAN IsComRangeDecoded (IN UINT8 Decode) {
  UINT16 IoDecode = PciRead16 (LpcIoDecode);
  UINT16 Enables = PciRead16 (LpcIoEnables);
  return ((Enables & ComAEnable) != 0 && (IoDecode & ComADecodeField) == Decode) ||
         ((Enables & ComBEnable) != 0 && ((IoDecode & ComBDecodeField) >> 4) == Decode);
}

EFI_STATUS LpcIoDecodeEnable (IN UINT16 Address, IN UINT16 Length) {
  if (Address == 0) {
    return EFI_ABORTED;
  }

  UINT8 Decode;
  if (ComDecodeOf (Address, &Decode)) {
    if (IsComRangeDecoded (Decode)) {
      return EFI_SUCCESS;
    }
    switch (PciRead16 (LpcIoEnables) & (ComAEnable | ComBEnable)) {
      case 0:
      case ComBEnable:
        OpenLpcDecoder (ComADecodeField, Decode, ComAEnable);
        return EFI_SUCCESS;
      case ComAEnable:
        OpenLpcDecoder (ComBDecodeField, (UINT16)(Decode << 4), ComBEnable);
        return EFI_SUCCESS;
      default:
        return EFI_ABORTED;
    }
  }

  for (UINTN Index = 0; Index < ARRAY_SIZE (FixedLpcRanges); Index++) {
    if (FixedLpcRanges[Index].Address == Address) {
      OpenLpcDecoder (FixedLpcRanges[Index].DecodeField, FixedLpcRanges[Index].Decode, FixedLpcRanges[Index].Enable);
      return EFI_SUCCESS;
    }
  }
  if (Address == 0xCF8) {
    // The PCI configuration ports are never decoded on LPC.
    return EFI_SUCCESS;
  }

  for (UINTN Index = 0; Index < ARRAY_SIZE (LpcGenericRanges); Index++) {
    if (PciRead32 (LpcGenericRanges[Index]) == 0) {
      PciWrite32 (LpcGenericRanges[Index], ((UINT32)((Length - 1) & 0xFC) << 16) | (Address & 0xFFFC) | 1);
      return EFI_SUCCESS;
    }
  }
  return EFI_ABORTED;
}

VOID ConfigureSerialDevice (IN CONST DEVICE_CONFIG_PPI *DeviceConfigPpi, IN UINT8 Device, IN UINT16 Base, IN UINT8 Irq) {
  // A failure leaves the port unreachable from the host, but the device is
  // still placed as asked.
  LpcIoDecodeEnable (Base, 0);
  WriteDeviceRegister (DeviceConfigPpi, Device, RegisterActivate, 1);
  WriteDeviceRegister (DeviceConfigPpi, Device, RegisterBaseHigh, (UINT8)(Base >> 8));
  WriteDeviceRegister (DeviceConfigPpi, Device, RegisterBaseLow, (UINT8)(Base & 0xFF));
  ASSERT (Irq < 16);
  WriteDeviceRegister (DeviceConfigPpi, Device, RegisterIrq, Irq);
}

VOID DisableSerialDevice (IN CONST DEVICE_CONFIG_PPI *DeviceConfigPpi, IN UINT8 Device) {
  WriteDeviceRegister (DeviceConfigPpi, Device, RegisterActivate, 0);
}

VOID ConfigureUarts (IN CONST TVX_FN0_PPI *Fn0Ppi, IN CONST EV_ACCESS_PPI *EvAccessPpi,
                     IN CONST DEVICE_CONFIG_PPI *DeviceConfigPpi) {
  (VOID) Fn0Ppi;
  DEBUG ((DEBUG_INFO, "%a\n", __func__));

  // A value shorter than 16 bytes leaves the rest zero: those devices are
  // disabled rather than placed from stale stack bytes.
  CHAR8 Name[] = "XJSBKT";
  UINT8 Settings[SerialSettingsSize];
  ZeroMem (Settings, sizeof (Settings));
  UINTN Size = sizeof (Settings);
  EFI_STATUS Status = EvAccessPpi->EvGet (EvAccessPpi, Name, &Size, Settings);
  if (EFI_ERROR (Status)) {
    ASSERT_EFI_ERROR (Status);
    DisableSerialDevice (DeviceConfigPpi, SerialDeviceA);
    DisableSerialDevice (DeviceConfigPpi, SerialDeviceB);
    return;
  }

  ApplySerialSetting (DeviceConfigPpi, SerialDeviceA, Settings[SerialDeviceASetting]);

  UINTN TvxFun2Port = PcdGetEx16 (&gTvxAsicTokenSpaceGuid, PcdTarvexFn0IoBase) + TvxFun2Offset;
  UINT8 TvxFun2 = IoRead8 (TvxFun2Port);
  ASSERT ((TvxFun2 & 0x00000010) == 0);
  if (Settings[SerialDeviceBSetting] == SerialDeviceBToAsic) {
    IoWrite8 (TvxFun2Port, (UINT8)(TvxFun2 | 0x10));
    return;
  }
  ApplySerialSetting (DeviceConfigPpi, SerialDeviceB, Settings[SerialDeviceBSetting]);
}

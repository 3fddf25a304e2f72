// TvxAsicEarlySetup: the ASIC's feature enables and two configuration
// registers of logical device 0, set before the enumeration. Enable bits
// are only ever added here; the feature controls of the sequence clear the
// ones their settings switch off.
#include "Init/TvxInitPeim/Fn0Register.h"
#include "Init/TvxInitPeim/SequenceSteps.h"

#include <Library/DebugLib.h>
#include <TarvexAsic.h>

namespace {

// The enables every boot starts from, beside the SNA function and the UHCI
// controller.
constexpr UINT8 DefaultEnables0 = 0x10 | TARVEX_SNA_FUNCTION_ENABLE | 0x02;
constexpr UINT8 DefaultEnables1 = TARVEX_UHCI_ENABLE | 0x80;
constexpr UINT8 FeatureControlValue = 0x08;
constexpr UINT32 FeatureControl2Bit = 0x80;

// Logical device 0's registers and the values the platform expects there.
constexpr UINT8 PlatformLogicalDevice = 0;
constexpr UINT8 PlatformRegister21 = 0x21;
constexpr UINT8 PlatformValue21 = 1;
constexpr UINT8 PlatformRegister20 = 0x20;
constexpr UINT8 PlatformValue20 = 4;

VOID WriteLogicalDevice0 (IN CONST DEVICE_CONFIG_PPI *DeviceConfigPpi, IN UINT8 Register, IN UINT8 Value) {
  EFI_STATUS Status =
      DeviceConfigPpi->WriteConfig (DeviceConfigPpi, PlatformLogicalDevice, Register, DEVICE_CONFIG_WRITE_BYTE, &Value);
  ASSERT_EFI_ERROR (Status);
}

}  // namespace

VOID TvxAsicEarlySetup (IN CONST TVX_FN0_PPI *Fn0Ppi, IN CONST DEVICE_CONFIG_PPI *DeviceConfigPpi) {
  UINT8 Enables0 = 0;
  UINT8 Enables1 = 0;
  (VOID) ReadFn0Register (Fn0Ppi, TARVEX_FN0_FEATURE_ENABLES_0, 1, &Enables0);
  (VOID) ReadFn0Register (Fn0Ppi, TARVEX_FN0_FEATURE_ENABLES_1, 1, &Enables1);

  UINT8 Control = FeatureControlValue;
  (VOID) WriteFn0Register (Fn0Ppi, TARVEX_FN0_FEATURE_CONTROL, 1, &Control);

  Enables0 |= DefaultEnables0;
  Enables1 |= DefaultEnables1;
  (VOID) WriteFn0Register (Fn0Ppi, TARVEX_FN0_FEATURE_ENABLES_0, 1, &Enables0);
  (VOID) WriteFn0Register (Fn0Ppi, TARVEX_FN0_FEATURE_ENABLES_1, 1, &Enables1);

  UINT32 Control2 = 0;
  (VOID) ReadFn0Register (Fn0Ppi, TARVEX_FN0_FEATURE_CONTROL_2, 4, &Control2);
  Control2 |= FeatureControl2Bit;
  (VOID) WriteFn0Register (Fn0Ppi, TARVEX_FN0_FEATURE_CONTROL_2, 4, &Control2);

  WriteLogicalDevice0 (DeviceConfigPpi, PlatformRegister21, PlatformValue21);
  WriteLogicalDevice0 (DeviceConfigPpi, PlatformRegister20, PlatformValue20);
}

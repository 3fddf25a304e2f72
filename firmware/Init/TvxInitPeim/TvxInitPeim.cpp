// The module's entry: the library constructors, then the initialization
// sequence in its fixed order. Later steps use PPIs installed or located by
// earlier ones, and several rely on the ASIC being enumerated already.
#include "Init/TvxInitPeim/TvxInitPeim.h"

#include "Init/TvxInitPeim/Enumerate.h"
#include "Init/TvxInitPeim/Fn0.h"
#include "Init/TvxInitPeim/SequenceSteps.h"

#include <Guid/TvxTokenSpaces.h>
#include <Library/DebugLib.h>
#include <Library/EarlyVideoLib.h>
#include <Library/PcdLib.h>
#include <Library/PeiServicesLib.h>
#include <Library/SerialPortLib.h>
#include <Library/TarvexResetSequenceLib.h>
#include <Library/TvxPeiLib.h>
#include <Library/ZtCmosLib.h>
#include <Library/ZtEvUtilLib.h>
#include <Library/ZtPeiDebugLib.h>
#include <Library/ZtSystemTimeLib.h>
#include <Ppi/DeviceConfig.h>
#include <Ppi/EvAccess.h>
#include <Ppi/MemoryDiscovered.h>
#include <Ppi/PlatformTopologyPei.h>
#include <Ppi/TvxFn0.h>
#include <Ppi/TvxFn0BitField.h>
#include <Ppi/TvxFn0Nvram.h>
#include <Ppi/TvxFn2Nvram.h>
#include <Ppi/TvxInitComplete.h>
#include <TvxPcdTokens.h>

namespace {

// The PEI revision the module requires of the core; none.
constexpr UINT32 _gPeimRevision = 0;

// Default-configuration images in flash whose signatures are checked.
constexpr UINT32 DefaultBinaryAddress = 0xFFD40000;
constexpr UINT32 UserDefaultsAddress = 0xFFDA0000;

constexpr EFI_PEI_NOTIFY_DESCRIPTOR mMemoryDiscoveredNotifyList[] = {
    {EFI_PEI_PPI_DESCRIPTOR_NOTIFY_CALLBACK | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &gEfiPeiMemoryDiscoveredPpiGuid,
     TvxMemoryDiscoveredPpiNotifyCallback},
};

// A signal without interface: the module has finished its entry.
constexpr EFI_PEI_PPI_DESCRIPTOR mTvxInitCompletePpiList[] = {
    {EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &gTvxInitCompletePpiGuid, nullptr},
};

// Locates a PPI the sequence cannot do without; the status is asserted.
template <typename Interface>
EFI_STATUS LocateRequiredPpi (CONST EFI_GUID *Guid, CONST Interface **Ppi) {
  VOID *Located = nullptr;
  EFI_STATUS Status = PeiServicesLocatePpi (Guid, 0, nullptr, &Located);
  ASSERT_EFI_ERROR (Status);
  *Ppi = (CONST Interface *)Located;
  return Status;
}

}  // namespace

extern "C" EFI_STATUS EFIAPI _ModuleEntryPoint (IN EFI_PEI_FILE_HANDLE FileHandle, IN CONST EFI_PEI_SERVICES **PeiServices) {
  if (_gPeimRevision != 0) {
    ASSERT ((*PeiServices)->Hdr.Revision >= _gPeimRevision);
  }

  EFI_STATUS Status = SystemTimeLibConstructor (FileHandle, PeiServices);
  ASSERT_EFI_ERROR (Status);
  Status = DebugLevelHobConstructor (FileHandle, PeiServices);
  ASSERT_EFI_ERROR (Status);

  return PeimInitializeTarvex (FileHandle, PeiServices);
}

EFI_STATUS EFIAPI PeimInitializeTarvex (IN EFI_PEI_FILE_HANDLE FileHandle, IN CONST EFI_PEI_SERVICES **PeiServices) {
  (VOID) FileHandle;
  (VOID) PeiServices;
  DEBUG ((DEBUG_INFO, "%a\n", __func__));

  EFI_STATUS Status = InitializeFn0Services ();
  ASSERT_EFI_ERROR (Status);
  Status = InitializeFn2Services ();
  ASSERT_EFI_ERROR (Status);

  // A PPI that cannot be located here would be used unchecked by the steps
  // below, so the sequence ends with the failing status instead.
  CONST TVX_FN0_PPI *Fn0Ppi = nullptr;
  CONST TVX_FN0_BIT_FIELD_PPI *Fn0BitFieldPpi = nullptr;
  CONST TVX_FN0_NVRAM_PPI *Fn0NvramPpi = nullptr;
  CONST EV_ACCESS_PPI *EvAccessPpi = nullptr;
  CONST TVX_FN2_NVRAM_PPI *Fn2NvramPpi = nullptr;
  CONST DEVICE_CONFIG_PPI *DeviceConfigPpi = nullptr;
  if (EFI_ERROR (Status = LocateRequiredPpi (&gTvxFn0PpiGuid, &Fn0Ppi)) ||
      EFI_ERROR (Status = LocateRequiredPpi (&gTvxFn0BitFieldPpiGuid, &Fn0BitFieldPpi)) ||
      EFI_ERROR (Status = LocateRequiredPpi (&gTvxFn0NvramPpiGuid, &Fn0NvramPpi)) ||
      EFI_ERROR (Status = LocateRequiredPpi (&gTvxEvAccessPpiGuid, &EvAccessPpi)) ||
      EFI_ERROR (Status = LocateRequiredPpi (&gTvxFn2NvramPpiGuid, &Fn2NvramPpi)) ||
      EFI_ERROR (Status = LocateRequiredPpi (&gDeviceConfigPpiGuid, &DeviceConfigPpi))) {
    return Status;
  }
  // The bit-field PPI is located only to prove that it is installed.
  (VOID) Fn0BitFieldPpi;

  TvxAsicEarlySetup (Fn0Ppi, DeviceConfigPpi);
  FindandEnumerateTarvex ();
  InitEVideo ();
  TarvexGpiInit (Fn0Ppi);

  VOID *Located = nullptr;
  Status = PeiServicesLocatePpi (&gPlatformTopologyPeiPpiGuid, 0, nullptr, &Located);
  if (EFI_ERROR (Status)) {
    DEBUG ((DEBUG_ERROR, "%a: Unable to locate PLATFORM topology PPI, %r\n", __func__, Status));
    ASSERT_EFI_ERROR (Status);
    return EFI_NOT_READY;
  }
  CONST PLATFORM_TOPOLOGY_PEI_PPI *PlatformTopologyPpi = (CONST PLATFORM_TOPOLOGY_PEI_PPI *)Located;
  PlatformTopologyPpi->PlatformTarvexGpioInit ();
  DEBUG ((DEBUG_INFO, "%a: Uses the PPI: PlatformTopologyPeiPpi->PlatformTarvexGpioInit.\n", __func__));

  CheckDefaultBinary (DefaultBinaryAddress);
  CheckDefaultBinary (UserDefaultsAddress);

  if (NvSecLocked ()) {
    if (DebugAssertEnabled ()) {
      DebugAssert (__FILE__, __LINE__, "!NvSecLocked()");
    }
  }

  if (FirstTimePei ()) {
    HandleSystemConfiguration (Fn0Ppi, DeviceConfigPpi, EvAccessPpi, Fn2NvramPpi);
    HandleEraseDefaultsRequest (Fn0NvramPpi);
    ScrubEvValues ();
    if (EFI_ERROR (ChecksumZtCmos ())) {
      LoadCmosDefaults ();
      if (PcdGetExBool (&gTvxAsicTokenSpaceGuid, PcdCmosBadChecksumPostError)) {
        SetEarlyPostErrors (Fn2NvramPpi, 0, 0x01);
      }
    }
    IopPostStatus (Fn0Ppi, Fn0NvramPpi);
  } else {
    ClearUserPhysicalPresence (Fn2NvramPpi);
    LockNvramRegions ();
  }

  TarvexUHCIControl (Fn0Ppi, Fn2NvramPpi);
  DisableTarvexSNAFunction (Fn0Ppi, EvAccessPpi);
  ConfigureUarts (Fn0Ppi, EvAccessPpi, DeviceConfigPpi);
  Status = SerialPortInitialize ();
  ASSERT_EFI_ERROR (Status);
  SaveCommonSettingsToPcd (EvAccessPpi, Fn0NvramPpi);

  // Asked again: nothing since the first question changes the register.
  if (FirstTimePei ()) {
    DrawSplashScreen (Fn0NvramPpi);
  }

  Status = PeiServicesNotifyPpi (mMemoryDiscoveredNotifyList);
  ASSERT_EFI_ERROR (Status);
  Status = PeiServicesInstallPpi (mTvxInitCompletePpiList);
  ASSERT_EFI_ERROR (Status);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI TvxMemoryDiscoveredPpiNotifyCallback (IN EFI_PEI_SERVICES **PeiServices,
                                                        IN EFI_PEI_NOTIFY_DESCRIPTOR *NotifyDescriptor, IN VOID *Ppi) {
  (VOID) PeiServices;
  (VOID) NotifyDescriptor;
  (VOID) Ppi;
  DEBUG ((DEBUG_INFO, "%a\n", __func__));
  FindandEnumerateTarvex ();
  return EFI_SUCCESS;
}

// The module's entry and its initialization sequence.
#pragma once

#include <Pi/PiPeiCis.h>

extern "C" EFI_STATUS EFIAPI _ModuleEntryPoint (IN EFI_PEI_FILE_HANDLE FileHandle, IN CONST EFI_PEI_SERVICES **PeiServices);

// Runs every step of the sequence in its fixed order. EFI_NOT_READY when
// PlatformTopologyPeiPpi is missing; the status of a failed location of a
// service PPI; else EFI_SUCCESS.
EFI_STATUS EFIAPI PeimInitializeTarvex (IN EFI_PEI_FILE_HANDLE FileHandle, IN CONST EFI_PEI_SERVICES **PeiServices);

// Runs the ASIC enumeration again once permanent memory is installed.
EFI_STATUS EFIAPI TvxMemoryDiscoveredPpiNotifyCallback (IN EFI_PEI_SERVICES **PeiServices,
                                                        IN EFI_PEI_NOTIFY_DESCRIPTOR *NotifyDescriptor, IN VOID *Ppi);

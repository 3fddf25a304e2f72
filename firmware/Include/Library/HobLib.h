// Building hand-off blocks.
#pragma once

#include <Base.h>

// Builds a GUID extension HOB holding a copy of Data; returns the copy, or
// null when the HOB cannot be created. DataLength is at most 0xFFF8 less the
// GUID HOB header.
VOID *EFIAPI BuildGuidDataHob (IN CONST EFI_GUID *Guid, IN CONST VOID *Data, IN UINTN DataLength);

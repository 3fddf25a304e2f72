// GUID of the HOB that hands the debug level of EV "XJHDBG" to later phases.
#pragma once

#include <Base.h>

inline constexpr EFI_GUID gTvxDebugLevelHobGuid = {0x59D1C24F, 0x50F1, 0x401A, {0xB1, 0x01, 0xF3, 0x3E, 0x0D, 0xAE, 0xD4, 0x43}};

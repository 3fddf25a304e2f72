// The module's own file GUID, also its caller identifier in status codes.
#pragma once

#include <Base.h>

inline constexpr EFI_GUID gTvxInitPeimFileGuid = {0x85CC8B8F, 0xF2B6, 0x11E1, {0xB1, 0x2E, 0x3C, 0x4A, 0x92, 0xB2, 0x19, 0x13}};

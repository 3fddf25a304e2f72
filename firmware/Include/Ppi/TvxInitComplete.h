// TvxInitCompletePpi: a signal (no interface) that the module has finished
// its entry sequence.
#pragma once

#include <Base.h>

inline constexpr EFI_GUID gTvxInitCompletePpiGuid = {
    0x2E090406, 0x4938, 0xB392, {0x9E, 0x8A, 0x3F, 0x94, 0x9C, 0x95, 0x60, 0x58}};

// The PI structures as the IA32 image lays them out (4-byte pointers and
// UINTN), and the conversion of statuses between the image's 32-bit
// EFI_STATUS and the host build's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/common/PeiAbi.h"
#include "sim/common/StatusText.h"

namespace tvx::sim::guest {

inline constexpr uint32_t kPointerSize = 4;

// EFI_PEI_PPI_DESCRIPTOR and EFI_PEI_NOTIFY_DESCRIPTOR: Flags, Guid, then
// the interface or the notify function.
inline constexpr uint32_t kDescriptorSize = 12;
inline constexpr uint32_t kDescriptorFlags = 0;
inline constexpr uint32_t kDescriptorGuid = 4;
inline constexpr uint32_t kDescriptorTarget = 8;

// EFI_STATUS_CODE_DATA: HeaderSize, Size, Type.
inline constexpr uint32_t kStatusCodeDataHeaderSize = 20;

// The 24-byte table header is the same on both; every member after it is
// one pointer.
inline constexpr uint32_t kTableHeaderSize = sizeof(EFI_TABLE_HEADER);
inline constexpr uint32_t kServicesCount = (sizeof(EFI_PEI_SERVICES) - kTableHeaderSize) / sizeof(void*);
inline constexpr uint32_t kServicesTableSize = kTableHeaderSize + kServicesCount * kPointerSize;

// Where the member at `hostOffset` of the host's EFI_PEI_SERVICES lies in
// the image's.
constexpr uint32_t servicesOffset(std::size_t hostOffset) {
  return kTableHeaderSize + static_cast<uint32_t>((hostOffset - kTableHeaderSize) / sizeof(void*)) * kPointerSize;
}

// The image's status as the host's EFI_STATUS: the error bit moves from bit
// 31 to the host's top bit.
constexpr EFI_STATUS hostStatus(uint32_t status) {
  constexpr EFI_STATUS kHostErrorBit = EFI_STATUS{1} << (8 * sizeof(EFI_STATUS) - 1);
  return (status & 0x80000000u) != 0 ? (EFI_STATUS{status & 0x7FFFFFFFu} | kHostErrorBit) : EFI_STATUS{status};
}

// The host's status as the image's 32-bit EFI_STATUS.
inline uint32_t guestStatus(EFI_STATUS status) {
  return canonicalStatus(status, sizeof(EFI_STATUS));
}

}  // namespace tvx::sim::guest

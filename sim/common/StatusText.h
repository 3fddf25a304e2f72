// EFI_STATUS values as the firmware's 32-bit IA32 encoding and as names.
//
// In the host build an EFI_STATUS is as wide as a host pointer, with the
// error bit at the top; reports always show the IA32 encoding (error bit
// 0x80000000) so that host and target runs read the same.
#pragma once

#include <cstdint>
#include <string>

namespace tvx::sim {

// Maps a status of any width to its 32-bit encoding.
uint32_t canonicalStatus(uint64_t status, unsigned statusBytes = sizeof(void*));
// "Success", "Not Found", ...; an unknown status reads as its hex value.
std::string statusName(uint32_t canonical);
// "0x8000000E": eight digits, as status codes are shown.
std::string hex32(uint32_t value);
// "0x0002": four digits, as 16-bit registers are shown.
std::string hex16(uint16_t value);
// "0x2A": as many digits as the value needs.
std::string hexNumber(uint64_t value);

}  // namespace tvx::sim

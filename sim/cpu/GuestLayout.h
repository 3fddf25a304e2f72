// The physical address map of the emulated processor. Everything that is
// not listed here is unmapped: an access there ends the boot as a fault.
//
//   0x00000000-0x000FFFFF  the legacy first megabyte    machine bus: legacy VGA memory, and
//                                                       what the platform's bus decodes below
//                                                       memory (reads of nothing are all ones)
//   0x01000000-0x01FFFFFF  permanent RAM                mapped once memory is discovered
//   0x80000000-0xFDFFFFFF  MMIO hole                    machine bus: the PCI Express window,
//                                                       BARs wherever they are assigned, the
//                                                       NVRAM window
//   0xFE000000-0xFE03FFFF  PEI core and platform code   read-only, executable: stub slots,
//                                                       the other modules' PPIs and data
//   0xFEF00000-0xFEF7FFFF  temporary RAM                services table and pointer, IDT,
//                                                       HOB list, pool, stack
//   0xFF800000-0xFFFFFFFF  flash                        machine bus, except the image's own
//                                                       pages at kImageBase (read-only,
//                                                       executable, as flash is)
#pragma once

#include <cstdint>

namespace tvx::sim::guest {

inline constexpr uint32_t kPageSize = 0x1000;

inline constexpr uint32_t kLegacyBase = 0x00000000;
inline constexpr uint32_t kLegacySize = 0x00100000;

inline constexpr uint32_t kPermanentRamBase = 0x01000000;
inline constexpr uint32_t kPermanentRamSize = 0x01000000;

inline constexpr uint32_t kMmioHoleBase = 0x80000000;
inline constexpr uint32_t kMmioHoleSize = 0x7E000000;

inline constexpr uint32_t kPlatformBase = 0xFE000000;
inline constexpr uint32_t kPlatformSize = 0x00040000;

inline constexpr uint32_t kTemporaryRamBase = 0xFEF00000;
inline constexpr uint32_t kTemporaryRamSize = 0x00080000;

inline constexpr uint64_t kFlashBase = 0xFF800000;
inline constexpr uint64_t kFlashSize = 0x00800000;
// Where the image runs in place; the slot ends where the flash's top
// 512 KiB (reset vector, SEC and PEI core on a real board) begin.
inline constexpr uint32_t kImageBase = 0xFFE00000;
inline constexpr uint32_t kImageSlotSize = 0x00080000;

// Within temporary RAM, from its base: the PEI core's data (services
// table, its pointer and the IDT), the HOB list, the pool, and the stack
// at the top.
inline constexpr uint32_t kCoreDataSize = 0x1000;
inline constexpr uint32_t kIdtSize = 0x800;
inline constexpr uint32_t kStackSize = 0x10000;

}  // namespace tvx::sim::guest

// The physical address map of the emulated processor. Everything that is
// not listed here is unmapped: an access there ends the boot as a fault.
//
//   0x00000000-0x00FFFFFF  below permanent RAM          machine bus: the legacy first megabyte
//                                                       with VGA memory, and whatever the
//                                                       module's BARs place there
//   0x01000000-0x01FFFFFF  permanent RAM                mapped once memory is discovered
//   0x02000000-0xFDFFFFFF  above permanent RAM          machine bus: the MMIO hole with the PCI
//                                                       Express window, BARs wherever they are
//                                                       assigned, the NVRAM window
//   0xFE000000-0xFE03FFFF  PEI core and platform code   read-only, executable: stub slots,
//                                                       the other modules' PPIs and data
//   0xFEF00000-0xFEF7FFFF  temporary RAM                services table and pointer, IDT,
//                                                       HOB list, pool, stack
//   0xFF800000-0xFFFFFFFF  flash                        machine bus, except the image's own
//                                                       pages at kImageBase (read-only,
//                                                       executable, as flash is)
//
// As on the platform, where the chipset forwards to PCI whatever memory
// does not claim, every address below the processor's own area that is not
// RAM goes to the bus: the module assigns BARs where its PCDs and the
// topology say, which need not be the usual hole, and the bus answers an
// address nothing decodes with all ones, as the host build's bus does.
#pragma once

#include <cstdint>

namespace tvx::sim::guest {

inline constexpr uint32_t kPageSize = 0x1000;

inline constexpr uint32_t kBusBelowRamBase = 0x00000000;
inline constexpr uint32_t kBusBelowRamSize = 0x01000000;

inline constexpr uint32_t kPermanentRamBase = 0x01000000;
inline constexpr uint32_t kPermanentRamSize = 0x01000000;

inline constexpr uint32_t kBusAboveRamBase = 0x02000000;
inline constexpr uint32_t kBusAboveRamSize = 0xFC000000;

inline constexpr uint32_t kPlatformBase = 0xFE000000;
static_assert(kBusAboveRamBase + kBusAboveRamSize == kPlatformBase);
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

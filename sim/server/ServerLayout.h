// What a simulated server is made of: the ASIC's eight functions as built,
// its video function's reset state, the root port above them, the
// persistent contents (NVRAM, CMOS, flash), the real-time clock's condition
// and the serial lines.
// Scenarios fill one in; Server wires the devices from it.
//
// The NVRAM and flash images are PagedImages: copying a layout (or building
// a server from one) shares their pages, and only a page that is written is
// copied. Servers built from one scenario therefore share its flash, which
// the module cannot write. A scenario table reader writes flash (or NVRAM)
// bytes at parse time in any of these ways:
//   scenario.server.flash.write(offset, bytes);        // a span of bytes, or text
//   scenario.server.flash.write(offset, std::string_view("$NVH", 4));
//   reader.applyWrites(section, path, scenario.server.flash, kFlashBase);
//   scenario.server.flash[offset] = value;             // one byte
//   std::copy(image.begin(), image.end(), scenario.server.flash.begin() + offset);
// where offset is the physical address less kFlashBase. Never take the
// address of a byte (&flash[offset]): the image is not contiguous.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "sim/devices/VgaState.h"

#include "sim/machine/Machine.h"
#include "sim/machine/PagedImage.h"

namespace tvx::sim {

inline constexpr std::size_t kAsicFunctionCount = 8;
inline constexpr std::size_t kNvramSize = 0xC0000;
inline constexpr std::size_t kCmosBankSize = 128;
inline constexpr std::size_t kCmosSize = 2 * kCmosBankSize;  // lower bank, then upper bank
inline constexpr uint64_t kFlashBase = 0xFF800000;
inline constexpr std::size_t kFlashSize = 0x800000;

// One base address register as the hardware implements it.
struct BarLayout {
  enum class Kind : uint8_t { None, Io, Memory };
  Kind kind = Kind::None;
  uint32_t size = 0;  // bytes, a power of two
  // Memory BARs: bits 3..1 as read back. 0x8 prefetchable; type 0x4 is a
  // 64-bit BAR, whose upper address half is the next BAR register (that BAR
  // is then None).
  uint8_t flags = 0;
};

inline constexpr uint8_t kBarFlags64Bit = 0x4;
inline constexpr uint8_t kBarTypeMask = 0x6;

struct AsicFunctionLayout {
  bool present = false;
  uint32_t identifier = 0xFFFFFFFF;  // device id << 16 | vendor id
  uint32_t classRevision = 0;        // configuration register 0x08
  std::array<BarLayout, 6> bars{};
  uint32_t romSize = 0;  // option-ROM BAR size; 0 when there is none
  // Address bits the function's I/O BARs decode: 16 (the upper half of an
  // I/O BAR reads 0) or 32.
  uint8_t ioDecodeBits = 16;
};

// The ASIC's scan chain: byte k is presented as index k, in order.
struct ScanChainLayout {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(16, 0x00);  // every switch and strap clear
  uint64_t readyAfterMicroseconds = 0;  // the chain presents nothing before this time after power-on
};

// The NVRAM region protection at power-on.
struct RegionProtectionLayout {
  bool frozen = false;
  std::vector<uint32_t> descriptors;  // each placed by its region index (bits 24-28)
};

inline constexpr std::size_t kGpiLevelBytes = 8;

struct AsicLayout {
  std::array<AsicFunctionLayout, kAsicFunctionCount> functions{};
  uint8_t resetSequence = 0;                        // reset-sequence register (function-0 I/O offset 0x73) at power-on
  bool southBridgeWarmReset = false;                // bit 7 of that register: the south bridge caused a warm reset
  uint16_t resetCause = 0;                          // reset-cause word (window 0x74) latched at power-on
  std::array<uint8_t, kGpiLevelBytes> gpiLevels{};  // levels of inputs 0-63, eight to a byte
  ScanChainLayout scanChain;
  RegionProtectionLayout protection;
};

// The ASIC as manufactured: all eight functions present with their BARs.
AsicLayout defaultAsicLayout();

struct RootPortLayout {
  uint8_t device = 0x1C;
  uint8_t function = 2;
  uint32_t busNumbers = 0;  // register 0x18 at power-on
};

// The real-time clock's condition (its date is in the CMOS contents).
struct RtcLayout {
  bool batteryLost = false;    // register D reads "RAM and time not valid"
  bool stuckInUpdate = false;  // an update cycle starts and never ends
};

// One 16550 UART's line: how the transmitter drains and what the peer does.
struct UartLayout {
  uint64_t busyPolls = 0;    // line-status reads that show the transmitter busy after each byte
  bool clearToSend = true;   // the peer's CTS
  bool dataSetReady = true;  // the peer's DSR
};

// The management processor as the scenario has it behave.
struct ManagementProcessorLayout {
  uint32_t busyPolls = 0;    // polls of its busy register that read busy while the BIOS asks for the EV store
  bool neverFree = false;    // it never hands the EV store over
  bool evStoreBusy = false;  // it sets EV_STORE_BUSY (NVRAM byte 2, bit 0) at power-on
  // The network addresses it keeps in the NVRAM at power-on (when given):
  // IPv4 at 0x31 and IPv6 at 0x360, each last byte first, and the indicator
  // of which are known at 0x370. Bytes in the order the address is written.
  std::optional<std::array<uint8_t, 4>> ipv4 = std::nullopt;
  std::optional<std::array<uint8_t, 16>> ipv6 = std::nullopt;
  std::optional<uint8_t> ipIndicator = std::nullopt;
};

// The video function as it comes out of reset.
struct VgaLayout {
  // Configuration reads for which register 0x94 keeps its cold-reset mask
  // bit set; 0: clear at power-on.
  uint64_t coldResetMaskReads = 0;
};

struct ServerLayout {
  AsicLayout asic = defaultAsicLayout();
  RootPortLayout rootPort;
  ManagementProcessorLayout managementProcessor;
  VgaLayout vga;
  // The video function's VGA core (registers and video memory) as a warm
  // reset finds it: what the boot before left. Absent: its power-on state.
  std::optional<VgaState> keptVideo;
  // The power fails just before this host write to the NVRAM would land
  // (counted from 1, a block write as one); 0: the power holds.
  uint64_t powerLossBeforeNvramWrite = 0;
  PagedImage nvram{kNvramSize, 0x00};
  std::array<uint8_t, kCmosSize> cmos{};
  RtcLayout rtc;
  UartLayout com1;                     // the UART at 0x3F8
  UartLayout com2;                     // the UART at 0x2F8
  PagedImage flash{kFlashSize, 0xFF};  // 0xFF800000-0xFFFFFFFF, erased
  MachineLimits limits;
  CostModel cost;  // what each access takes; the [cost] table overrides figures
};

}  // namespace tvx::sim

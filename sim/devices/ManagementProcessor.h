// The management processor, the other owner of the NVRAM and of the ASIC's
// mailbox. It holds the EV store until the BIOS asks for it, and it
// power-cycles the server when the BIOS knocks.
//
// Its registers in function 0's I/O block:
//   0xE1  busy. Reads 1 while the processor holds the EV store, 0 once it
//         has handed it over. It hands it over only when asked: a read of
//         the register while the BIOS's request flag (NVRAM byte 0x373)
//         reads 1 counts as one poll, and after `busyPolls` such polls the
//         register reads 0 from then on. With `neverFree` it always reads 1.
//         The BIOS writes 0 when it gives the store back; the processor only
//         counts that release, the register keeps reading what the
//         processor says.
//   0xE7  mailbox. The knock 0xB2 power-cycles the server: the boot ends
//         with the outcome power-cycle. Other values are kept and read back.
// At power-on, when told to, it sets EV_STORE_BUSY (bit 0 of NVRAM byte 2):
// the store is then not available to the BIOS's EvGet and EvSet. It also
// keeps its network addresses where the BIOS shows them: IPv4 at NVRAM 0x31
// and IPv6 at 0x360 (each last byte first) and the indicator at 0x370.
#pragma once

#include <cstdint>

#include "sim/devices/Nvram.h"
#include "sim/machine/ByteIoDevice.h"
#include "sim/server/ServerLayout.h"

namespace tvx::sim {

class ManagementProcessor : public ByteIoDevice {
 public:
  static constexpr uint16_t kBusy = 0xE1;
  static constexpr uint16_t kMailbox = 0xE7;
  static constexpr uint8_t kPowerCycleKnock = 0xB2;
  static constexpr uint64_t kRequestFlag = 0x373;
  static constexpr uint64_t kStoreFlags = 0x02;
  static constexpr uint8_t kEvStoreBusy = 0x01;
  static constexpr uint64_t kIpv4 = 0x31;
  static constexpr uint64_t kIpv6 = 0x360;
  static constexpr uint64_t kIpIndicator = 0x370;

  // Powers on: shares `nvram` (which must outlive it) and behaves as
  // `layout` says.
  ManagementProcessor(const ManagementProcessorLayout& layout, Nvram& nvram);

  // Power-on state: holding the store again for `busyPolls` polls, the
  // mailbox 0, EV_STORE_BUSY set when the layout says so, its addresses in
  // the NVRAM.
  void reset();

  // The registers above by their offset in function 0's I/O block; other
  // offsets read 0xFF and ignore writes.
  uint8_t readByte(uint16_t offset) override;
  void writeByte(uint16_t offset, uint8_t value) override;

  // For inspection, without a bus access.
  bool holdsStore() const { return layout_.neverFree || pollsLeft_ != 0; }
  uint64_t polls() const { return polls_; }        // reads of the busy register
  uint64_t releases() const { return releases_; }  // writes of 0 to it

 private:
  ManagementProcessorLayout layout_;
  Nvram& nvram_;
  uint32_t pollsLeft_ = 0;
  uint8_t mailbox_ = 0;
  uint64_t polls_ = 0;
  uint64_t releases_ = 0;
};

}  // namespace tvx::sim

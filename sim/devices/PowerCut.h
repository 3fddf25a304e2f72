// Power cuts at the boundary of the server's persistent stores: the NVRAM
// and the CMOS RAM. A power cut counts the host writes that reach either
// store, one per bus access whatever number of bytes it carries, and can
// end the boot at a chosen write as the server losing its power there:
//
// - lost:  the write never lands;
// - lands: the write lands whole, and the power fails before the next access;
// - torn:  the first half of a multi-byte write lands (its lower addresses:
//          bytes land in address order), the rest does not. The half is of
//          the bytes that reach the store: a write that runs into a locked
//          region reaches it with fewer bytes than the access carries.
//
// The boot then ends as a power cycle and the stores keep what landed. The
// server's own power cut counts only NVRAM writes and fails only as "lost",
// at a write its layout names (a scenario's power_loss table): it costs a
// call per NVRAM byte written, and needs no view of the bus's accesses. A
// campaign's, set with Server::setPowerCut, sees every access (for a write
// that lands, and for a torn write's width).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "sim/machine/Machine.h"

namespace tvx::sim {

enum class PersistentStore : uint8_t { Nvram, Cmos };
enum class CutVariant : uint8_t { Lost, Lands, Torn };

// "nvram", "cmos"; "lost", "lands", "torn"; and back.
std::string_view persistentStoreName(PersistentStore store);
std::string_view cutVariantName(CutVariant variant);
std::optional<CutVariant> cutVariantNamed(std::string_view name);

// One host write to a persistent store.
struct PersistentWrite {
  PersistentStore store;
  uint64_t firstByte = 0;  // offset of its first byte in the store (CMOS: 0-255, upper bank from 128)
  uint32_t bytes = 0;      // bytes of it that reached the store
  uint32_t width = 0;      // the bus access's size in bytes
};

class PowerCut : public AccessObserver {
 public:
  // Counts on `bus`, whose accesses it must observe (Server::setPowerCut
  // attaches it).
  explicit PowerCut(const Machine& bus) : bus_(bus) {}

  // The power fails at write `number` (counted from 1) as `variant`; 0 only
  // counts. recordWrites keeps each write's store, place and width. A torn
  // write lands `tornBytes` of its bytes (0: half of the access's width);
  // a campaign passes half of the bytes the write brought to the store.
  void arm(uint64_t number, CutVariant variant, bool recordWrites = false, uint32_t tornBytes = 0);

  // A store calls this for each byte of a host write before the byte lands.
  // Throws BootEnded(PowerCycle) where the power fails.
  void beforeByte(PersistentStore store, uint64_t offset);
  // For `count` bytes of a host write that would land at once: when the
  // power cannot fail at any of them, counts them as `count` calls of
  // beforeByte would and returns true; otherwise counts nothing and returns
  // false, and the store lands them one by one through beforeByte.
  bool landsWhole(PersistentStore store, uint64_t offset, uint32_t count);

  // The access after a write that landed before the cut ends the boot.
  void onAccess(const Access& access) override;

  uint64_t writes() const { return writes_; }
  std::span<const PersistentWrite> recorded() const { return recorded_; }
  // Whether the power has failed in this boot: at the cut, or, for a write
  // that landed, at whatever ended the boot before another access.
  bool cut() const { return cut_ || pending_; }

 private:
  [[noreturn]] void fail();
  // Starts a new write when the bus has moved on since the last byte.
  void countWrite(PersistentStore store, uint64_t offset);

  const Machine& bus_;
  uint64_t target_ = 0;
  CutVariant variant_ = CutVariant::Lost;
  bool record_ = false;
  uint32_t tornBytes_ = 0;
  uint64_t writes_ = 0;
  uint64_t lastAccess_ = ~uint64_t{0};
  uint32_t accessSize_ = 0;                         // the size of the access being carried out
  PersistentStore store_ = PersistentStore::Nvram;  // the store of the current write
  uint32_t landed_ = 0;                             // bytes of the current write that landed
  bool pending_ = false;                            // the cut write landed: the next access fails
  bool cut_ = false;
  std::vector<PersistentWrite> recorded_;
};

}  // namespace tvx::sim

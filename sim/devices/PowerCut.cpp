// Counting persistent writes and cutting the power at one of them.
#include "sim/devices/PowerCut.h"

#include <string>

#include "sim/machine/BootEnded.h"

namespace tvx::sim {

// Counts host writes to the NVRAM and CMOS and ends the boot by exception at the armed one. A
// store announces bytes through beforeByte, or a run through landsWhole, and both use countWrite
// to tell a new write from more bytes of the current one. onAccess must see an access before its
// bytes arrive, since it supplies the width and fires a cut left pending.
std::string_view persistentStoreName(PersistentStore store) {
  return store == PersistentStore::Nvram ? "nvram" : "cmos";
}

std::string_view cutVariantName(CutVariant variant) {
  switch (variant) {
    case CutVariant::Lost:
      return "lost";
    case CutVariant::Lands:
      return "lands";
    case CutVariant::Torn:
      return "torn";
  }
  return "lost";
}

std::optional<CutVariant> cutVariantNamed(std::string_view name) {
  for (CutVariant variant : {CutVariant::Lost, CutVariant::Lands, CutVariant::Torn}) {
    if (cutVariantName(variant) == name) return variant;
  }
  return std::nullopt;
}

void PowerCut::arm(uint64_t number, CutVariant variant, bool recordWrites, uint32_t tornBytes) {
  target_ = number;
  variant_ = variant;
  record_ = recordWrites;
  tornBytes_ = tornBytes;
}

// For Lands this runs from onAccess, before another write is counted, so store_ still names the
// write that was cut.
void PowerCut::fail() {
  cut_ = true;
  pending_ = false;
  const std::string write =
      std::string(store_ == PersistentStore::Nvram ? "NVRAM" : "CMOS") + " write " + std::to_string(target_);
  switch (variant_) {
    case CutVariant::Lost:
      throw BootEnded(BootOutcome::PowerCycle, "power lost before " + write);
    case CutVariant::Lands:
      throw BootEnded(BootOutcome::PowerCycle, "power lost after " + write + " landed");
    case CutVariant::Torn:
      break;
  }
  throw BootEnded(BootOutcome::PowerCycle, "power lost in the middle of " + write + " (torn)");
}

void PowerCut::onAccess(const Access& access) {
  if (pending_) fail();
  accessSize_ = access.size;
}

void PowerCut::countWrite(PersistentStore store, uint64_t offset) {
  // The bytes of one bus access arrive while the bus's count stands still.
  const uint64_t access = bus_.accessCounts().total();
  if (access != lastAccess_) {
    lastAccess_ = access;
    store_ = store;
    ++writes_;
    landed_ = 0;
    if (record_) recorded_.push_back({store, offset, 0, accessSize_});
  }
}

bool PowerCut::landsWhole(PersistentStore store, uint64_t offset, uint32_t count) {
  const bool newWrite = bus_.accessCounts().total() != lastAccess_;
  // Predicts the write's number without changing any state, so a refused run can still be counted
  // by beforeByte.
  if ((newWrite ? writes_ + 1 : writes_) == target_) return false;
  countWrite(store, offset);
  landed_ += count;
  if (record_) recorded_.back().bytes += count;
  return true;
}

void PowerCut::beforeByte(PersistentStore store, uint64_t offset) {
  countWrite(store, offset);
  if (writes_ == target_) {
    if (variant_ == CutVariant::Lost) fail();
    // With tornBytes_ 0 and a 4-byte access, two bytes land and the third call fails; a 1-byte
    // access gives 0 and fails before its only byte.
    if (variant_ == CutVariant::Torn && landed_ >= (tornBytes_ != 0 ? tornBytes_ : accessSize_ / 2)) fail();
    if (variant_ == CutVariant::Lands) pending_ = true;
  }
  ++landed_;
  if (record_) ++recorded_.back().bytes;
}

}  // namespace tvx::sim

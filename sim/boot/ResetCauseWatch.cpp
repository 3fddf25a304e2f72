// Watching for the module's copy of the reset-cause word.
#include "sim/boot/ResetCauseWatch.h"

#include "sim/devices/AsicRegisterWindow.h"
#include "sim/devices/AsicResetCause.h"
#include "sim/server/Server.h"

namespace tvx::sim {

namespace {

// Rebuilds the copied reset-cause word from configuration writes seen on the bus, then names the
// cause from that word and the record byte passed to reported(). It must observe the whole boot
// before reported() is asked.
constexpr uint16_t kCopyRegister = AsicRegisterWindow::kFirstRegister + AsicResetCause::kCopy;
constexpr uint8_t kWarmRecorded = 0x04;

}  // namespace

PciRegisterRange ResetCauseWatch::watchedRegisters() const {
  return {kCopyRegister, kCopyRegister + 1};
}

void ResetCauseWatch::onConfigCycle(const PciConfigCycle& cycle) {
  if (!cycle.isWrite || cycle.bus != Server::kAsicWiredBus || cycle.device != Asic::kDevice || cycle.function != 0)
    return;
  // A write may cover one or both bytes, at any offset: four bytes starting at kCopyRegister - 2
  // supply the low byte at i = 2 and the high byte at i = 3.
  for (unsigned i = 0; i < cycle.size; ++i) {
    const unsigned reg = cycle.reg + i;
    if (reg != kCopyRegister && reg != kCopyRegister + 1u) continue;
    const unsigned shift = 8 * (reg - kCopyRegister);
    const auto byte = static_cast<uint16_t>((cycle.value >> (8 * i)) & 0xFF);
    word_ = static_cast<uint16_t>((word_ & ~(0xFF << shift)) | byte << shift);
    copied_ = true;
  }
}

std::optional<ResetCauseRecord> ResetCauseWatch::reported(uint8_t resetRecord) const {
  // copied_ tells a copied word of 0, which is a valid cause, from no copy at all.
  if (!copied_) return std::nullopt;
  // A nonzero word means the management processor (Qel) reset the server.
  std::string name = word_ != 0 ? "qel-" : "southbridge-";
  name += (resetRecord & kWarmRecorded) != 0 ? "warm" : "cold";
  return ResetCauseRecord{name, word_};
}

}  // namespace tvx::sim

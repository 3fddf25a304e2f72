// The reset cause a boot reported, read from what the module did rather
// than from the scenario: the word it copied from the ASIC's reset-cause
// register into function 0's window register 0x76 (watched on the bus),
// and NVRAM byte 0x49, where it records a warm reset in bit 2 and clears
// the byte after a cold one. A boot that copied no word reported no cause
// (a later PEI pass, or one that ended before its reset-cause report).
#pragma once

#include <cstdint>
#include <optional>

#include "sim/boot/BootReport.h"
#include "sim/machine/PciHierarchy.h"

namespace tvx::sim {

class ResetCauseWatch : public PciConfigObserver {
 public:
  void onConfigCycle(const PciConfigCycle& cycle) override;
  bool seesReads() const override { return false; }    // it follows writes only
  PciRegisterRange watchedRegisters() const override;  // the copy's two bytes

  // The cause reported, given NVRAM byte 0x49 as the boot left it.
  std::optional<ResetCauseRecord> reported(uint8_t resetRecord) const;

 private:
  bool copied_ = false;
  uint16_t word_ = 0;
};

}  // namespace tvx::sim

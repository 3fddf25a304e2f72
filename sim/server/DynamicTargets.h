// Names and prices what the PCI hierarchy decodes: each enabled BAR of the
// ASIC's functions ("tarvex.fn2.bar5" on the NVRAM window path, the rest
// port I/O or device memory) and the legacy VGA ranges the root port can
// route. The map is read from the functions' BAR and command registers, and
// read again after any configuration write, so it follows what the module
// programs; an access it cannot name keeps the decoder's own target.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "sim/devices/Asic.h"
#include "sim/machine/Machine.h"
#include "sim/machine/PciHierarchy.h"
#include "sim/server/ServerLayout.h"

namespace tvx::sim {

class DynamicTargets : public TargetResolver, public PciConfigObserver {
 public:
  // `asic` must outlive the map.
  DynamicTargets(const AsicLayout& layout, Asic& asic);

  const BusTarget* resolveIo(uint16_t port) override;
  const BusTarget* resolveMemory(uint64_t address) override;
  const BusTarget* resolveIoSpan(uint16_t port, DecodeSpan& span) override;
  const BusTarget* resolveMemorySpan(uint64_t address, DecodeSpan& span) override;

  // A configuration write to a command register or a BAR may change what
  // decodes where.
  void onConfigCycle(const PciConfigCycle& cycle) override;
  bool seesReads() const override { return false; }  // reads move no decode
  // The command register, the BARs and the option-ROM BAR.
  PciRegisterRange watchedRegisters() const override {
    return {PciType0Function::kCommand, PciType0Function::kRomBar + 3};
  }
  // Registers changed without a configuration cycle (the backdoor).
  void invalidate() { stale_ = true; }

 private:
  struct Entry {
    bool io;
    uint64_t first, last;
    const BusTarget* target;
  };

  void refresh();
  const BusTarget* find(bool io, uint64_t address, DecodeSpan& span);
  // Targets are kept for the server's life, so that an Access that named
  // one stays valid after the map is read again.
  const BusTarget* intern(BusTarget target);

  const AsicLayout& layout_;
  Asic& asic_;
  std::vector<Entry> entries_;
  std::deque<BusTarget> targets_;
  bool stale_ = true;
};

}  // namespace tvx::sim

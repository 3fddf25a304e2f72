// Judging a chain of boots with a power cut in it beside the same chain
// without one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/boot/BootReport.h"
#include "sim/boot/MachineState.h"
#include "sim/campaign/Campaign.h"
#include "sim/devices/PowerCut.h"

namespace tvx::sim {

// The boots of one server from one start, each after the power cycle that
// ended the one before.
struct BootChain {
  std::vector<BootRecord> boots;
  std::vector<MachineState> after;  // NVRAM and CMOS after each boot
  std::size_t cutBoot = 0;          // the boot the power was cut in (from 1); 0: none
};

// NVRAM fields that must survive a power cut whose own write was another.
struct PreservedField {
  const char* name;
  uint64_t first;
  uint64_t end;  // one past the last byte
};

// Timezone/DST, the hidden region, the read-only region, the variable store.
std::span<const PreservedField> preservedFields();

struct UncutChain {
  BootChain chain;
  MachineState start;
  std::vector<PersistentWrite> writes;  // every persistent write of the chain, in order
  std::vector<std::string> assertions;  // "file:line description" of every assertion it reported
  std::vector<std::string> faults;      // every platform fault its boots left
  bool keepsVariableStore = false;      // its last boot leaves the variable store as it found it
};

// The verdict on `cut`, the chain with the power cut at write `k` (from 1)
// of `uncut`'s writes in `variant`: within two boots after the cut a boot
// ends as the uncut chain does (a trusted configuration where it reaches
// one), with the preserved fields as the uncut chain leaves them; no boot
// hangs, stops or faults, asserts what the uncut boots do not, leaves a
// platform fault they do not, or leaves the regions unlocked where they
// lock them.
CaseResult judgeCutChain(const UncutChain& uncut, const BootChain& cut, uint64_t k, CutVariant variant);

// "file:line description".
std::string assertionText(const LoggedAssertion& assertion);

}  // namespace tvx::sim

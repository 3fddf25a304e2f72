// The differential check: one scenario booted with both processors (the
// host build and the IA32 image on the emulated processor) and everything
// they did compared, to the first difference.
//
// Compared, in this order: the bus accesses (kind, address, size, value, in
// order; with the outcomes shown when they differ too), the outcome and the
// entry's status, the decoded debug log,
// the assertions, the status codes, the PCDs set, the PPIs installed, the
// HOBs, the platform faults, and the final NVRAM and CMOS images.
//
// Compared around by design: a block copy between a memory-mapped window
// and a buffer is one access of the host build's platform layer and a run
// of accesses of the image's (its aligned dwords, the bytes around them);
// the host side cannot name the bytes, so the run matches when its pieces,
// each of 1, 2, 4 or 8 bytes aligned to its size and of the block's kind,
// cover the block's addresses once each, in ascending order. Access counts differ with it and are not
// compared; neither are the reasons texts of the outcomes, which name
// host or guest places.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sim/boot/Runner.h"
#include "sim/boot/Scenario.h"
#include "sim/cpu/Ia32Image.h"
#include "sim/machine/Machine.h"

namespace tvx::sim {

// One access as a processor issued it, with where the guest was (the
// emulated side only).
struct TracedAccess {
  Access access{};
  // 0 on the host side. Emulated: the start of the last translated block
  // entered from the emulator's loop, which names the function only
  // roughly; a differing access's is made exact by a replay.
  uint32_t eip = 0;
};

// One boot of one processor: its report, final state and access trace.
struct CpuRun {
  RunResult result;
  std::vector<TracedAccess> trace;
  const ImageSymbols* symbols = nullptr;  // names the trace's EIPs (emulated side)
};

// The first thing the two boots did differently.
struct CpuDifference {
  std::string what;                  // "access 112", "debug log line 5", "NVRAM byte 0x275", ...
  std::string host;                  // the host build's side
  std::string emulated;              // the image's side
  std::vector<std::string> context;  // what both did just before, oldest first
  // For a differing access: its index in the emulated trace, and the image
  // functions that probably led to it ("IoWrite32 < PciCf8Write32 < ...").
  std::optional<std::size_t> emulatedAccess;
  std::string emulatedCallers;
  // How each boot ended, when that differs too (host, emulated).
  std::optional<std::pair<std::string, std::string>> outcomes;
};

struct CpuComparison {
  CpuRun host;
  CpuRun emulated;
  std::optional<CpuDifference> difference;
  // What was compared and found equal, for the report of an agreement.
  std::string summary;
};

// Boots `scenario` on both processors, the host build through its entry
// point `hostEntry` and `image` on the emulated one, and compares the boots.
CpuComparison compareCpus(const Scenario& scenario, EFI_PEIM_ENTRY_POINT2 hostEntry, const Ia32Image& image);

// Compares two finished runs (compareCpus without the boots).
std::optional<CpuDifference> firstDifference(const CpuRun& host, const CpuRun& emulated);

// The difference as `tvx diff` shows it: "the processors differ at <what>",
// then the host and emulated sides, the emulated side's callers, the
// outcomes if they differ too and what came before, indented, one per line.
std::string describeDifference(const CpuDifference& difference);

// "memory_write 0x80100004 size 4 value 0x00000007".
std::string describeAccess(const Access& access);

}  // namespace tvx::sim

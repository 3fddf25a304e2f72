// The board's answers to CpuDeadLoop and MicroSecondDelay.
#include "sim/cpu/BoardFunctions.h"

#include "sim/cpu/EmulatedCpu.h"
#include "sim/machine/BootEnded.h"

namespace tvx::sim {

// Puts host handlers in place of two image functions, found by name. The CpuDeadLoop handler
// leaves by exception, so the guest never resumes after it; the MicroSecondDelay handler returns
// its argument to the guest.
void replaceBoardFunctions(EmulatedCpu& cpu) {
  cpu.replaceFunction("CpuDeadLoop", [](const StubCall&) -> uint64_t {
    throw BootEnded(BootOutcome::Halted, "the processor spins in CpuDeadLoop");
  });
  cpu.replaceFunction("MicroSecondDelay", [](const StubCall& call) -> uint64_t {
    const uint32_t microseconds = call.arg(0);
    call.cpu().machine().advanceMicroseconds(microseconds);
    return microseconds;
  });
}

}  // namespace tvx::sim

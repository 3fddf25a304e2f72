// The image's platform-layer functions that the simulated board answers
// itself, because real hardware behind them is not simulated:
//   CpuDeadLoop       spins until a debugger releases it: the boot ends
//                     halted, as in the host build;
//   MicroSecondDelay  counts the ACPI power-management timer, which the
//                     simulated server has not: the virtual clock advances
//                     by the delay instead, as in the host build.
// Everything else in the image, the rest of the platform layer included,
// runs as compiled.
#pragma once

namespace tvx::sim {

class EmulatedCpu;

void replaceBoardFunctions(EmulatedCpu& cpu);

}  // namespace tvx::sim

// How a simulated boot ends, and the exception that ends it early.
#pragma once

#include <stdexcept>
#include <string>

namespace tvx::sim {

enum class BootOutcome {
  Returned,    // the entry point returned (with a status)
  PowerCycle,  // the management processor power-cycled the server
  Halted,      // the processor spins in CpuDeadLoop
  Breakpoint,  // the processor executed CpuBreakpoint
  Hang,        // the virtual-time limit or the access budget ran out
  Fault,       // the emulated processor faulted (the reason names where)
};

const char* outcomeName(BootOutcome outcome);

// Thrown from inside a boot (a device model, the clock, the platform layer,
// the emulated processor) to end it; the runner catches it and reports the
// outcome.
class BootEnded : public std::runtime_error {
 public:
  BootEnded(BootOutcome outcome, const std::string& reason) : std::runtime_error(reason), outcome_(outcome) {}
  BootOutcome outcome() const { return outcome_; }

 private:
  BootOutcome outcome_;
};

}  // namespace tvx::sim

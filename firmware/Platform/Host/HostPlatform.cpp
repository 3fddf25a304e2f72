// The platform layer bound to the simulated machine of the calling thread.
//
// Port and memory accesses go to the machine's buses; delays are waits of
// its virtual clock; a dead loop or a breakpoint ends the simulated boot, which
// the runner reports as its outcome.
#include "sim/common/BootContext.h"
#include "sim/machine/BootEnded.h"
#include "sim/machine/Machine.h"

// Firmware headers last: they define IN, OUT and friends.
#include <Library/BaseLib.h>
#include <Library/PlatformLib.h>
#include <Library/TimerLib.h>

namespace {

[[noreturn]] void noMachine () {
  (void)tvx::sim::currentBoot ();  // throws when no boot is bound
  throw std::logic_error ("the current boot has no machine");
}

// Looked up on every access: one thread-local load and a test.
tvx::sim::Machine &machine () {
  tvx::sim::BootContext *boot = tvx::sim::boundBoot ();
  if (boot == nullptr || boot->machine == nullptr) [[unlikely]]
    noMachine ();
  return *boot->machine;
}

}  // namespace

UINT32 EFIAPI PlatformIoRead (UINTN Port, UINTN Width) {
  return machine ().ioRead (static_cast<uint16_t> (Port), static_cast<unsigned> (Width));
}

VOID EFIAPI PlatformIoWrite (UINTN Port, UINTN Width, UINT32 Value) {
  machine ().ioWrite (static_cast<uint16_t> (Port), static_cast<unsigned> (Width), Value);
}

UINT64 EFIAPI PlatformMmioRead (UINTN Address, UINTN Width) {
  return machine ().memRead (Address, static_cast<unsigned> (Width));
}

VOID EFIAPI PlatformMmioWrite (UINTN Address, UINTN Width, UINT64 Value) {
  machine ().memWrite (Address, static_cast<unsigned> (Width), Value);
}

VOID EFIAPI PlatformMmioReadBuffer (UINTN Address, UINTN Length, VOID *Buffer) {
  machine ().memReadBlock (Address, std::span<uint8_t> (static_cast<uint8_t *> (Buffer), Length));
}

VOID EFIAPI PlatformMmioWriteBuffer (UINTN Address, UINTN Length, const VOID *Buffer) {
  machine ().memWriteBlock (Address, std::span<const uint8_t> (static_cast<const uint8_t *> (Buffer), Length));
}

const VOID *EFIAPI PlatformReadPeiServicesTablePointer (VOID) {
  return tvx::sim::hasCurrentBoot () ? tvx::sim::currentBoot ().peiServices : nullptr;
}

UINTN EFIAPI MicroSecondDelay (UINTN Microseconds) {
  machine ().wait (tvx::sim::WaitKind::Delay, Microseconds);
  return Microseconds;
}

VOID EFIAPI CpuDeadLoop (VOID) {
  throw tvx::sim::BootEnded (tvx::sim::BootOutcome::Halted, "the processor spins in CpuDeadLoop");
}

VOID EFIAPI CpuBreakpoint (VOID) {
  throw tvx::sim::BootEnded (tvx::sim::BootOutcome::Breakpoint, "the processor executed CpuBreakpoint");
}

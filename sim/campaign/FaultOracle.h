// Whether the module reacted as it must to one failed service call: the
// boot with the failure is judged beside the same boot without it.
//
// What every such boot must show:
// - it ends with a reported outcome and does not hang where the boot
//   without the failure did not; the tool does not fail;
// - it leaves no platform fault the boot without the failure did not (a
//   PCD misuse, an unsupported service, an undecodable record);
// - an entry that returned Success installed TvxInitCompletePpi, and one
//   that returned an error did not.
// And by the failed service:
// - InstallPpi, NotifyPpi, AllocatePool, a LocatePpi that would have found
//   its PPI, and a PcdSet the module checks: an assertion reports it (the
//   status assertion, or the assertion of what follows);
// - a LocatePpi that fails in the boot without the failure as well: the
//   boot is the same;
// - ReportStatusCode (a best-effort report), Stall, CreateHob (the
//   debug-level HOB's constructor never fails) and the sets of the
//   variable-store base PCDs (whose results the module does not check):
//   the boot ends as it did without the failure;
// - PcdGet: the value reads 0 and the module cannot tell; any outcome but a
//   hang;
// and where the module's own steps name the reaction: a failed location of
// PlatformTopologyPeiPpi returns Not Ready with its message; one of
// EvAccessPpi by the by-name EV utilities reports the status code
// 0x8000009F instead of an assertion; a failed set of
// the three resource PCDs gives "SetTarvexResourcePcds Failed, Aborted"; a
// failed notification registration leaves the memory-discovered
// enumeration out. A message is required only where the server's debug
// level shows error messages (the boot reported one).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/boot/BootReport.h"
#include "sim/campaign/Campaign.h"
#include "sim/pei/FaultInjector.h"

namespace tvx::sim {

// The boot without a failure, and what the oracle needs of it.
struct ReferenceBoot {
  BootRecord record;
  // The status of each of the module's LocatePpi calls, in order.
  std::vector<uint32_t> locateStatuses;
};

// The boot with one failed call.
struct FaultedBoot {
  BootRecord record;
  std::optional<InjectedFault> injected;  // none: the call was never made
  std::size_t statusCodesBefore = 0;      // status codes delivered before the failed call
};

// Judges the faulted boot; the result's detail names the failed call and,
// for a Fail, every expectation it missed.
CaseResult judgeFaultedBoot(const ReferenceBoot& reference, const FaultedBoot& boot);

// "returned Success", "halted", "hang"...: how a boot ended, in short.
std::string describeOutcome(const BootRecord& record);

}  // namespace tvx::sim

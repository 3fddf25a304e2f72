// One simulated server with its PEI platform, ready to boot the module: the
// devices, the PEI core, the PCD database, the other modules' PPIs and the
// status-code listener of one scenario, bound to the calling thread while
// module code runs. The runner boots through it; tests use it to call module
// routines directly on the same hardware.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "sim/boot/BootReport.h"
#include "sim/boot/MachineState.h"
#include "sim/boot/ResetCauseWatch.h"
#include "sim/boot/Scenario.h"
#include "sim/common/BootContext.h"
#include "sim/machine/BootEnded.h"
#include "sim/pei/PcdDatabase.h"
#include "sim/pei/PeiCore.h"
#include "sim/pei/PlatformModules.h"
#include "sim/pei/StatusCodeListener.h"
#include "sim/profile/CallRecorder.h"
#include "sim/server/Server.h"
#include "sim/trace/AccessTrace.h"
#include "sim/trace/TraceFilter.h"

namespace tvx::sim {

// Where the status-code listener reads the strings that debug records point
// at, and how wide those pointers are: the host build's own memory by
// default; the emulated processor's memory, with 4-byte pointers, for the
// IA32 image.
struct ModuleMemory {
  const GuestMemory* memory = nullptr;  // null: host memory
  unsigned pointerSize = sizeof(void*);
};

class BootSession {
 public:
  // A saved machine state, when given, replaces the scenario's NVRAM and CMOS.
  // With MessageDecoding::RecordsOnly the debug messages are kept as records
  // and no text is formatted: the report's messages have no text and its
  // log is empty. The module's calls are recorded for the step table, with
  // CallRecorder::Detail::Calls for the whole call profile, with Off not at
  // all (no step table). moduleMemory says how the listener reads the
  // module's strings (the host build's memory by default).
  explicit BootSession(const Scenario& scenario, const std::optional<MachineState>& savedState = std::nullopt,
                       MessageDecoding decoding = MessageDecoding::Text,
                       CallRecorder::Detail calls = CallRecorder::Detail::Steps, ModuleMemory moduleMemory = {});
  BootSession(const Scenario& scenario, const std::optional<MachineState>& savedState, CallRecorder::Detail calls)
      : BootSession(scenario, savedState, MessageDecoding::Text, calls) {}
  BootSession(const BootSession&) = delete;
  BootSession& operator=(const BootSession&) = delete;

  // Boots the module as the PEI core would: the entry point, then (once it
  // has returned) the memory-discovered signal. Whatever ends the boot
  // becomes its outcome.
  BootRecord boot(EFI_PEIM_ENTRY_POINT2 entry);
  // The same, with callEntry standing for the call of the entry point (the
  // emulated processor running the image's); it returns the entry's status.
  BootRecord boot(const std::function<EFI_STATUS()>& callEntry);

  // Runs step with this server bound to the thread and the module's calls
  // recorded. A boot-ending event (halt, breakpoint, hang) is caught and
  // returned.
  std::optional<BootEnded> run(const std::function<void()>& step);

  // Streams the access trace of this server's machine to `sink`, lines kept
  // by `filter` and numbered as boot `boot` (both must outlive the session;
  // the last lines reach the sink when the session ends).
  void trace(TraceSink& sink, const TraceFilter& filter, unsigned boot);
  // Ends the trace: its last lines go to the sink now.
  void endTrace();

  // What the boot so far produced, as a report.
  BootRecord record(BootOutcome outcome, std::string reason, std::optional<uint32_t> status) const;

  Server& server() { return server_; }
  Machine& machine() { return server_.machine(); }
  PeiCore& pei() { return pei_; }
  PcdDatabase& pcds() { return pcds_; }
  const PlatformModules& platform() const { return platform_; }
  const StatusCodeListener& listener() const { return listener_; }
  const CallRecorder& calls() const { return calls_; }
  // The machine state to save after the boot: the NVRAM as one contiguous
  // copy.
  MachineState state();
  // The same state given to `next`, the layout of this server's next boot:
  // its NVRAM shares this one's pages (a later write copies the page), so
  // nothing is copied now.
  void carryStateInto(ServerLayout& next);

 private:
  static ServerLayout serverLayout(const Scenario& scenario, const std::optional<MachineState>& savedState);

  ResetCauseWatch resetCauseWatch_;
  Server server_;
  PeiCore pei_;
  PcdDatabase pcds_;
  PlatformModules platform_;
  StatusCodeListener listener_;
  BootContext context_;
  CallRecorder calls_;
  std::unique_ptr<AccessTrace> trace_;
};

}  // namespace tvx::sim

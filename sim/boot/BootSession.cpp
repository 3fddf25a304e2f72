// Building a server and its PEI platform from a scenario, booting the module
// on it and collecting what happened.
#include "sim/boot/BootSession.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <utility>

#include "sim/boot/ChangedPages.h"
#include "sim/boot/LockAudit.h"
#include "sim/common/StatusText.h"
#include "sim/pei/PeiEvent.h"
#include "sim/profile/CallHooks.h"
#include "sim/profile/Symbols.h"

namespace tvx::sim {

namespace {

// NVRAM byte where the module records whether the last reset was warm.
constexpr std::size_t kResetRecordOffset = 0x49;

}  // namespace

// The constructor calls this in its initializer list, so it is static and works before any member
// exists. A saved state replaces only the NVRAM and CMOS; every other setting still comes from the
// scenario.
ServerLayout BootSession::serverLayout(const Scenario& scenario, const std::optional<MachineState>& savedState) {
  ServerLayout layout = scenario.server;  // shares the scenario's images
  if (savedState) {
    // The saved bytes (zeros after them), over the scenario's pages: those
    // the state did not change stay shared.
    layout.nvram = layout.nvram.withSize(kNvramSize, 0x00);
    std::span<const uint8_t> saved = savedState->nvram;
    std::vector<uint8_t> resized;
    // A saved NVRAM of another size is cut at kNvramSize or padded with zeros up to it. `saved`
    // then views `resized`, which is declared outside this block so that it is still alive when
    // the pages are written.
    if (saved.size() != kNvramSize) {
      resized.assign(saved.begin(), saved.begin() + static_cast<std::ptrdiff_t>(std::min(saved.size(), kNvramSize)));
      resized.resize(kNvramSize, 0x00);
      saved = resized;
    }
    writeChangedPages(layout.nvram, 0, saved);
    layout.cmos = savedState->cmos;
  }
  return layout;
}

namespace {
// Used when ModuleMemory names no memory of its own. Its static storage keeps it alive for as long
// as a session's listener could refer to it.
const HostGuestMemory kHostMemory;
}  // namespace

// Members are initialised in the order the class declares them, not the order written here. calls_
// takes its machine from server_, so server_ must stay declared before it.
BootSession::BootSession(const Scenario& scenario, const std::optional<MachineState>& savedState,
                         MessageDecoding decoding, CallRecorder::Detail calls, ModuleMemory moduleMemory)
    : server_(serverLayout(scenario, savedState)),
      pei_(PeiCoreOptions{scenario.poolBudgetBytes}),
      platform_(scenario.platform),
      listener_(moduleMemory.memory != nullptr ? *moduleMemory.memory : kHostMemory, moduleMemory.pointerSize,
                decoding),
      calls_(server_.machine(), calls) {
  for (const PcdDefinition& pcd : scenario.pcds) {
    if (pcd.type == PcdType::Pointer) {
      pcds_.defineBuffer(pcd.space, pcd.token, pcd.bytes.size(), pcd.bytes);
    } else {
      pcds_.define(pcd.space, pcd.token, pcd.type, pcd.value);
    }
  }
  // The context points into this session's own members, so a copied session would carry pointers
  // to the original's. It has to be filled in before the binding below hands it to the thread.
  context_.machine = &server_.machine();
  context_.pei = &pei_;
  context_.pcds = &pcds_;
  context_.platform = &platform_;
  context_.peiServices = pei_.services();
  // Both observers are attached before the platform installs itself, so nothing it reports or
  // writes meanwhile can slip past them.
  pei_.addStatusCodeListener(listener_);
  server_.addConfigObserver(resetCauseWatch_);
  ScopedBootBinding binding(context_);
  platform_.install(pei_);
}

// Returns nullopt when step ran to its end. Only BootEnded is caught: any other exception passes
// to the caller, and the two scoped objects are still undone on the way out.
std::optional<BootEnded> BootSession::run(const std::function<void()>& step) {
  ScopedBootBinding binding(context_);
  ScopedCallRecording recording(calls_.detail() == CallRecorder::Detail::Off ? nullptr : &calls_);
  std::optional<BootEnded> ended;
  try {
    step();
  } catch (const BootEnded& end) {
    ended = end;
  }
  // A boot that ended inside a routine leaves no frame open.
  calls_.closeOpenFrames();
  return ended;
}

// The observer is removed before the trace is destroyed, or the machine would be left with a
// dangling one. Without a trace this does nothing.
void BootSession::endTrace() {
  if (!trace_) return;
  server_.machine().removeObserver(*trace_);
  trace_.reset();
}

// A trace still running is ended first, so a session has at most one.
void BootSession::trace(TraceSink& sink, const TraceFilter& filter, unsigned boot) {
  endTrace();
  trace_ = std::make_unique<AccessTrace>(sink, server_, filter, boot);
  server_.machine().addObserver(*trace_);
}

BootRecord BootSession::boot(EFI_PEIM_ENTRY_POINT2 entry) {
  // The PEI core passes the module its file handle; the module does not use it.
  static constexpr char kFileHandle[] = "TvxInitPeim";
  return boot([&] { return entry(const_cast<char*>(kFileHandle), pei_.services()); });
}

// The status lives outside the lambda so that it survives a boot that ends during the
// notifications: the entry's status is then still reported next to the other outcome. It stays
// nullopt if the entry itself never returned.
BootRecord BootSession::boot(const std::function<EFI_STATUS()>& callEntry) {
  std::optional<uint32_t> status;
  std::optional<BootEnded> ended = run([&] {
    EFI_STATUS result = callEntry();
    status = canonicalStatus(result);
    // What the entry left pending runs before memory is announced; the second dispatch runs what
    // that signal queued.
    pei_.dispatchPendingNotifications();
    platform_.signalMemoryDiscovered(pei_);
    pei_.dispatchPendingNotifications();
  });
  if (ended) return record(ended->outcome(), ended->what(), status);
  // The record is taken before the audit, so nothing the audit does to the server shows up in it.
  // A boot that ended early gets no audit and its locks stay nullopt.
  BootRecord returned = record(BootOutcome::Returned, "", status);
  returned.locks = auditLocks(server_);
  return returned;
}

MachineState BootSession::state() {
  // Page by page into reserved room: the 768 KiB are written once, not
  // zeroed first.
  MachineState state;
  const PagedImage& nvram = std::as_const(server_).nvram();
  state.nvram.reserve(nvram.size());
  std::array<uint8_t, PagedImage::kPageSize> page;
  for (std::size_t offset = 0; offset < nvram.size(); offset += page.size()) {
    // The last part is shorter when the size is no multiple of the page: with 4096-byte pages,
    // 10000 bytes would go as 4096, 4096 and 1808.
    const std::span<uint8_t> part = std::span(page).first(std::min(page.size(), nvram.size() - offset));
    nvram.read(offset, part);
    state.nvram.insert(state.nvram.end(), part.begin(), part.end());
  }
  std::span<uint8_t> cmos = server_.cmos();
  std::copy(cmos.begin(), cmos.end(), state.cmos.begin());
  return state;
}

void BootSession::carryStateInto(ServerLayout& next) {
  next.nvram = std::as_const(server_).nvram();
  std::span<uint8_t> cmos = server_.cmos();
  std::copy(cmos.begin(), cmos.end(), next.cmos.begin());
}

BootRecord BootSession::record(BootOutcome outcome, std::string reason, std::optional<uint32_t> status) const {
  BootRecord boot;
  boot.outcome = outcome;
  boot.reason = std::move(reason);
  boot.status = status;

  const std::span<const DebugMessage> messages = listener_.messages();
  boot.messages.reserve(messages.size());
  for (const DebugMessage& message : messages) {
    boot.messages.push_back({message.errorLevel, message.text});
    // Faults gather in a fixed order: these notes, then PCD faults, then PEI events. checkBoot
    // compares them as whole strings with the default boot's, so a text with a varying detail
    // counts as a new fault.
    if (!message.note.empty()) boot.faults.push_back("debug record: " + message.note);
  }
  boot.log = listener_.logLines();
  for (const Assertion& assertion : listener_.assertions()) {
    boot.asserts.push_back({assertion.file, assertion.line, assertion.description});
  }
  boot.statusCodes.reserve(listener_.statusCodes().size());
  for (const StatusCodeReport& report : listener_.statusCodes()) {
    LoggedStatusCode code{report.type, report.value, report.instance, std::nullopt};
    if (report.data) code.dataType = report.data->type;
    boot.statusCodes.push_back(code);
  }

  // The PCDs the module set, once each, with their final values.
  auto byKey = [](const PcdValue& a, const PcdValue& b) {
    // GUIDs are ordered by their raw bytes, not by field value: on a little-endian host a first
    // field of 0x100 (bytes 00 01) sorts before 0x1 (bytes 01 00).
    const int order = std::memcmp(&a.space, &b.space, sizeof a.space);
    return order != 0 ? order < 0 : a.token < b.token;
  };
  for (const PcdSet& set : pcds_.sets()) {
    // A PCD set to 1 and later to 5 has two entries in sets() but gets one here, with the 5 read
    // from the database.
    const bool seen = std::any_of(boot.pcds.begin(), boot.pcds.end(), [&](const PcdValue& pcd) {
      return sameGuid(pcd.space, set.tokenSpace) && pcd.token == set.token;
    });
    if (seen) continue;
    PcdValue pcd;
    pcd.space = set.tokenSpace;
    pcd.token = set.token;
    // Should the database give no type or value, the entry is still listed, as a Uint64 of 0.
    pcd.type = pcds_.type(set.tokenSpace, set.token).value_or(PcdType::Uint64);
    pcd.value = pcds_.value(set.tokenSpace, set.token).value_or(0);
    boot.pcds.push_back(pcd);
  }
  std::sort(boot.pcds.begin(), boot.pcds.end(), byKey);

  for (const InstalledPpi& ppi : pei_.installedPpis()) {
    if (ppi.installedByModule) boot.ppis.push_back(ppi.guid);
  }
  for (const GuidHob& hob : pei_.guidHobs()) boot.hobs.push_back({hob.guid, hob.data});

  for (const PcdFault& fault : pcds_.faults()) boot.faults.push_back("PCD: " + describePcdFault(fault));
  for (const PeiEvent& event : pei_.events()) {
    // rfind from position 0 is a prefix test: only a detail that starts with "unexpected" counts,
    // not one with the word further on.
    const bool unexpectedHook = event.kind == PeiEventKind::Platform && event.detail.rfind("unexpected", 0) == 0;
    if (event.kind == PeiEventKind::Unsupported || unexpectedHook) boot.faults.push_back(describeEvent(event));
  }

  const SerialTranscript& transcript = server_.serialTranscript();
  boot.serial = transcript.text();
  for (uint16_t base : {Uart16550::kCom1Base, Uart16550::kCom2Base}) {
    std::string bytes = transcript.textOf(base);
    if (!bytes.empty()) boot.serialPorts.push_back({base, std::move(bytes)});
  }
  const std::array<uint8_t, kCmosSize> cmos = server_.cmosSnapshot();
  boot.cmos.assign(cmos.begin(), cmos.end());
  if (std::optional<RtcDateTime> when = server_.rtc().dateTime()) boot.rtc = CmosRtc::isoText(*when);

  // What the module left in NVRAM: the early-POST-error bytes and its
  // reset record, from which the reported reset cause is named.
  const PagedImage& nvram = server_.nvram();
  boot.earlyPostErrors = {nvram.read(0), nvram.read(1)};
  // Naming the cause takes both what the watch saw during the boot and the byte the module left in
  // NVRAM.
  boot.resetCause = resetCauseWatch_.reported(nvram.read(kResetRecordOffset));

  const Machine& machine = server_.machine();
  boot.timeMicroseconds = machine.nowMicroseconds();
  boot.accesses = machine.accessCounts();
  boot.modelledNanoseconds = machine.nowNanoseconds();
  // Without a recording there is no step table (and no symbol table to read).
  if (calls_.detail() != CallRecorder::Detail::Off) {
    const Symbols& symbols = Symbols::ofThisProgram();
    boot.steps = buildStepTable(calls_, machine.nowNanoseconds(), machine.accessCounts(), symbols);
    // Detail::Steps gives the table alone, Detail::Calls the table and the profile.
    if (calls_.detail() == CallRecorder::Detail::Calls) {
      boot.profile = buildCallProfile(calls_, machine.nowNanoseconds(), symbols);
    }
  }
  boot.vga = server_.vga().state();
  // The path and the EV listing keep their empty defaults here, as do the locks, which boot()
  // adds.
  return boot;
}

}  // namespace tvx::sim

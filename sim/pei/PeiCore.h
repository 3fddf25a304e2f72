// The simulated PEI core: the EFI_PEI_SERVICES table handed to the module,
// the PPI database with its notifications, the pool, the HOB list and the
// status-code service, plus the log of every call that went through them.
//
// Each service finds its PeiCore from the PeiServices argument: the pointer
// handed to the module points into a small record that also names the core,
// so several cores can run side by side without globals.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sim/common/PeiAbi.h"
#include "sim/pei/FaultInjector.h"
#include "sim/pei/PeiEvent.h"
#include "sim/pei/StatusCodeReport.h"

namespace tvx::sim {

struct PeiCoreOptions {
  // Total bytes AllocatePool may hand out; nullopt for no limit.
  std::optional<std::size_t> poolBudget;
  // Bytes of the HOB list, the handoff HOB and the end marker included.
  std::size_t hobCapacity = 64 * 1024;
};

struct InstalledPpi {
  EFI_GUID guid{};
  const void* interface = nullptr;
  bool installedByModule = false;
  const EFI_PEI_PPI_DESCRIPTOR* descriptor = nullptr;  // the installer's descriptor
};

// One GUID extension HOB: its name and the bytes after the 24-byte header
// (the length as created, so padding up to the 8-byte boundary is included).
struct GuidHob {
  EFI_GUID guid{};
  std::vector<uint8_t> data;
};

class PeiCore {
 public:
  // Descriptor lists longer than this without a terminator are rejected.
  static constexpr std::size_t kMaxDescriptorsPerList = 64;
  // Largest single pool allocation (what one pool HOB can describe).
  static constexpr std::size_t kMaxPoolAllocation = 0xFFE0;
  // Fill of freshly allocated pool and HOB bodies.
  static constexpr uint8_t kPoisonByte = 0xAF;
  // Dispatch-type notifications run by one dispatchPendingNotifications call.
  static constexpr std::size_t kMaxDispatchRuns = 4096;

  explicit PeiCore(PeiCoreOptions options = {});
  PeiCore(const PeiCore&) = delete;
  PeiCore& operator=(const PeiCore&) = delete;

  // The PEI services pointer to hand to the module's entry point.
  const EFI_PEI_SERVICES** services();
  // The services table itself (what *services() points at).
  const EFI_PEI_SERVICES& table() const;

  // Installs a descriptor list on behalf of the platform, with the same
  // checks and notifications as the InstallPpi service.
  EFI_STATUS installPlatformPpi(const EFI_PEI_PPI_DESCRIPTOR* list);
  // Runs the dispatch-type notifications queued so far (and those they queue).
  void dispatchPendingNotifications();
  // Dispatch-type notifications queued and not yet run.
  std::size_t pendingNotificationCount() const;

  // Every installed PPI, in installation order.
  std::span<const InstalledPpi> installedPpis() const;

  // Listeners receive every report in registration order; they must outlive
  // the core or stay registered only while it is used.
  void addStatusCodeListener(StatusCodeSink& sink);

  // Every call through the table, in order, plus what platform modules add.
  std::span<const PeiEvent> events() const;
  // Adds a platform-side event (e.g. "PlatformTarvexGpioInit called").
  void recordEvent(std::string text);

  // The HOB list: the handoff HOB first, the end marker last.
  const void* hobList() const;
  // The bytes of the HOB list up to and including the end marker.
  std::span<const uint8_t> hobListBytes() const;
  // Every GUID extension HOB, in list order.
  std::vector<GuidHob> guidHobs() const;

  // Bytes handed out by AllocatePool so far (as requested, before rounding).
  std::size_t poolBytesAllocated() const;

  // Counts the module's service calls and fails the injector's target (the
  // PCD and stall PPIs find it here too); null, the default, counts nothing.
  // The injector must outlive its use by this core.
  void setFaultInjector(FaultInjector* injector) { faults_ = injector; }
  FaultInjector* faultInjector() const { return faults_; }
  // Counts a call of the service; true when it is the one to fail. The
  // platform's PPIs then call recordPlatformFailure with what was asked.
  bool failsHere(PeiService service) { return faults_ != nullptr && faults_->countAndCheck(service); }
  void recordPlatformFailure(std::string call, std::optional<EFI_GUID> guid = std::nullopt, uint64_t token = 0);

 private:
  // Standard layout on purpose: services() points at `table`, and each
  // service casts that pointer back to the record to find `core`.
  struct ServicesRecord {
    const EFI_PEI_SERVICES* table;
    PeiCore* core;
  };

  struct Notification {
    UINTN flags;
    EFI_GUID guid;
    EFI_PEIM_NOTIFY_ENTRY_POINT notify;
    const EFI_PEI_NOTIFY_DESCRIPTOR* descriptor;  // passed back to the callback
  };

  struct PendingDispatch {
    std::size_t notification;
    std::size_t ppi;
  };

  friend struct PeiServiceThunks;

  static PeiCore* fromServices(const EFI_PEI_SERVICES** services);

  EFI_STATUS installList(const EFI_PEI_PPI_DESCRIPTOR* list, bool byModule);
  EFI_STATUS locate(const EFI_GUID* guid, UINTN instance, EFI_PEI_PPI_DESCRIPTOR** descriptor, VOID** ppi);
  EFI_STATUS registerNotifications(const EFI_PEI_NOTIFY_DESCRIPTOR* list);
  EFI_STATUS allocatePool(UINTN size, VOID** buffer);
  EFI_STATUS createHob(UINT16 type, UINT16 length, VOID** hob);
  EFI_STATUS reportStatusCode(EFI_STATUS_CODE_TYPE type, EFI_STATUS_CODE_VALUE value, UINT32 instance,
                              const EFI_GUID* callerId, const EFI_STATUS_CODE_DATA* data);
  EFI_STATUS unsupported(const char* service);

  // Runs notification `n` for installed PPI `p` (a callback run, or a
  // queued dispatch run).
  void runNotification(std::size_t n, std::size_t p, const char* how);
  // Runs (callback) or queues (dispatch) what is registered for the PPIs
  // [firstPpi, endPpi) among the notifications [0, notificationCount).
  void notifyInstalled(std::size_t firstPpi, std::size_t endPpi, std::size_t notificationCount);
  // Which instance of its GUID installed PPI `ppi` is.
  std::size_t instanceOf(std::size_t ppi) const;

  std::size_t addEvent(PeiEvent event);
  // Records the failed call as its event and returns the status.
  EFI_STATUS injectedFailure(PeiEvent event, EFI_STATUS status);

  uint8_t* hobBase();
  const uint8_t* hobBase() const;
  void writeHobEnd();
  // Zeroes the list's memory up to a page past byte `end`, where not done
  // yet; called before anything is written there.
  void zeroHobMemoryTo(std::size_t end);

  PeiCoreOptions options_;
  FaultInjector* faults_ = nullptr;
  EFI_PEI_SERVICES table_{};
  ServicesRecord record_{};

  std::vector<InstalledPpi> ppis_;
  std::vector<Notification> notifications_;
  std::deque<PendingDispatch> pending_;
  std::vector<StatusCodeSink*> listeners_;
  std::vector<PeiEvent> events_;

  // Pool blocks: vectors of 64-bit words keep every block 8-byte aligned,
  // and their storage does not move when the outer vector grows.
  std::vector<std::vector<uint64_t>> pool_;
  std::size_t poolBytes_ = 0;

  // The HOB list lives in one buffer sized once, so HOB pointers stay valid.
  // Its free memory past the list is zeroed as the list comes near it (a
  // page ahead of the end marker), not all at once: a boot's list takes a
  // few hundred bytes of the 64 KiB.
  std::size_t hobCapacity_ = 0;  // bytes
  std::unique_ptr<uint64_t[]> hobStorage_;
  std::size_t hobZeroedTo_ = 0;  // bytes from the start that hold what was written, or zeros
  std::size_t hobEnd_ = 0;       // byte offset of the end-of-list header
};

}  // namespace tvx::sim

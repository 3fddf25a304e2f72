// The simulated PEI core: services table, PPI database, notifications, pool,
// HOB list and status-code delivery.
#include "sim/pei/PeiCore.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "sim/common/BootContext.h"
#include "sim/common/GuidText.h"
#include "sim/common/StatusText.h"

namespace tvx::sim {

namespace {

// The first HOB of the list, describing the memory the list lives in.
struct HandoffHob {
  EFI_HOB_GENERIC_HEADER Header;
  UINT32 Version;
  EFI_BOOT_MODE BootMode;
  EFI_PHYSICAL_ADDRESS EfiMemoryTop;
  EFI_PHYSICAL_ADDRESS EfiMemoryBottom;
  EFI_PHYSICAL_ADDRESS EfiFreeMemoryTop;
  // This field and EfiEndOfHobList move as the list grows and are rewritten by writeHobEnd; the
  // constructor sets the other addresses once.
  EFI_PHYSICAL_ADDRESS EfiFreeMemoryBottom;
  EFI_PHYSICAL_ADDRESS EfiEndOfHobList;
};
// 8 bytes of header, two 4-byte fields and five 8-byte addresses make 56. That is a multiple of 8,
// so the HOB after it starts aligned.
static_assert(sizeof(HandoffHob) == 56, "the handoff HOB is 56 bytes");

constexpr UINT32 kHandoffHobVersion = 0x0009;
constexpr std::size_t kHeaderSize = sizeof(EFI_HOB_GENERIC_HEADER);
constexpr EFI_BOOT_MODE kBootWithFullConfiguration = 0;
// Event slots reserved up front; a log that outgrows them still works, at the cost of a
// reallocation.
constexpr std::size_t kExpectedEvents = 1024;

// Events keep a status in 32 bits whatever the width of EFI_STATUS, so that width is passed along
// for the conversion.
uint32_t canonical(EFI_STATUS status) {
  return canonicalStatus(status, sizeof(EFI_STATUS));
}

// An empty status marks an event whose outcome is not known yet or that has none. byModule keeps
// its default here, so callers logging platform activity must clear it themselves.
PeiEvent makeEvent(PeiEventKind kind, std::optional<uint32_t> status = std::nullopt, std::string detail = {}) {
  PeiEvent event;
  event.kind = kind;
  event.status = status;
  event.detail = std::move(detail);
  return event;
}

bool isNotifyType(UINTN flags) {
  return (flags & EFI_PEI_PPI_DESCRIPTOR_NOTIFY_TYPES) != 0;
}
// Code that has passed isNotifyType treats whatever is not a callback as a dispatch notification,
// so a descriptor with both flags runs as a callback.
bool isCallback(UINTN flags) {
  return (flags & EFI_PEI_PPI_DESCRIPTOR_NOTIFY_CALLBACK) != 0;
}
bool isLast(UINTN flags) {
  return (flags & EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST) != 0;
}

// Walks a descriptor list to its terminator, within `bound` descriptors,
// checking each with `fault` (which names what is wrong with it, or returns
// an empty string). The number of descriptors, or why the list is refused.
template <typename Descriptor, typename Fault>
std::pair<std::size_t, std::string> checkList(const Descriptor* list, std::size_t bound, Fault fault) {
  if (list == nullptr) return {0, "null list"};
  for (std::size_t count = 0; count < bound; ++count) {
    // The fault test comes before the terminator test so that the last descriptor is checked too.
    const std::string why = fault(list[count]);
    if (!why.empty()) return {0, "descriptor " + std::to_string(count) + " " + why};
    // The terminator counts as a descriptor: if the one at index 2 carries the flag, the result is
    // 3.
    if (isLast(list[count].Flags)) return {count + 1, ""};
  }
  return {0, "no terminator within " + std::to_string(bound) + " descriptors"};
}

}  // namespace

// The functions the services table points at. Each recovers its core from
// the PeiServices argument and forwards to it.
struct PeiServiceThunks {
  // Passing true marks the install as the module's, which makes it subject to injected failures;
  // installPlatformPpi passes false.
  static EFI_STATUS EFIAPI InstallPpi(const EFI_PEI_SERVICES** services, const EFI_PEI_PPI_DESCRIPTOR* list) {
    PeiCore* core = PeiCore::fromServices(services);
    return core != nullptr ? core->installList(list, true) : EFI_INVALID_PARAMETER;
  }

  static EFI_STATUS EFIAPI ReInstallPpi(const EFI_PEI_SERVICES** services, const EFI_PEI_PPI_DESCRIPTOR*,
                                        const EFI_PEI_PPI_DESCRIPTOR*) {
    return unsupported(services, "ReInstallPpi");
  }

  static EFI_STATUS EFIAPI LocatePpi(const EFI_PEI_SERVICES** services, const EFI_GUID* guid, UINTN instance,
                                     EFI_PEI_PPI_DESCRIPTOR** descriptor, VOID** ppi) {
    PeiCore* core = PeiCore::fromServices(services);
    return core != nullptr ? core->locate(guid, instance, descriptor, ppi) : EFI_INVALID_PARAMETER;
  }

  static EFI_STATUS EFIAPI NotifyPpi(const EFI_PEI_SERVICES** services, const EFI_PEI_NOTIFY_DESCRIPTOR* list) {
    PeiCore* core = PeiCore::fromServices(services);
    return core != nullptr ? core->registerNotifications(list) : EFI_INVALID_PARAMETER;
  }

  // A null bootMode is still logged, with EFI_INVALID_PARAMETER. When no core can be recovered
  // there is no log to write to, so that case returns silently.
  static EFI_STATUS EFIAPI GetBootMode(const EFI_PEI_SERVICES** services, EFI_BOOT_MODE* bootMode) {
    PeiCore* core = PeiCore::fromServices(services);
    if (core == nullptr) return EFI_INVALID_PARAMETER;
    const EFI_STATUS status = bootMode != nullptr ? EFI_SUCCESS : EFI_INVALID_PARAMETER;
    if (bootMode != nullptr) *bootMode = kBootWithFullConfiguration;
    core->addEvent(makeEvent(PeiEventKind::Service, canonical(status), "GetBootMode"));
    return status;
  }

  static EFI_STATUS EFIAPI SetBootMode(const EFI_PEI_SERVICES** services, EFI_BOOT_MODE) {
    return unsupported(services, "SetBootMode");
  }

  static EFI_STATUS EFIAPI GetHobList(const EFI_PEI_SERVICES** services, VOID** hobList) {
    PeiCore* core = PeiCore::fromServices(services);
    if (core == nullptr) return EFI_INVALID_PARAMETER;
    const EFI_STATUS status = hobList != nullptr ? EFI_SUCCESS : EFI_INVALID_PARAMETER;
    // This is the address of the handoff HOB. The constructor allocates the storage once, so the
    // pointer stays good as HOBs are added.
    if (hobList != nullptr) *hobList = core->hobBase();
    core->addEvent(makeEvent(PeiEventKind::Service, canonical(status), "GetHobList"));
    return status;
  }

  static EFI_STATUS EFIAPI CreateHob(const EFI_PEI_SERVICES** services, UINT16 type, UINT16 length, VOID** hob) {
    PeiCore* core = PeiCore::fromServices(services);
    return core != nullptr ? core->createHob(type, length, hob) : EFI_INVALID_PARAMETER;
  }

  static EFI_STATUS EFIAPI FfsFindNextVolume(const EFI_PEI_SERVICES** services, UINTN, EFI_PEI_FV_HANDLE*) {
    return unsupported(services, "FfsFindNextVolume");
  }

  static EFI_STATUS EFIAPI FfsFindNextFile(const EFI_PEI_SERVICES** services, UINT8, const EFI_PEI_FV_HANDLE,
                                           EFI_PEI_FILE_HANDLE*) {
    return unsupported(services, "FfsFindNextFile");
  }

  static EFI_STATUS EFIAPI FfsFindSectionData(const EFI_PEI_SERVICES** services, UINT8, EFI_PEI_FILE_HANDLE, VOID**) {
    return unsupported(services, "FfsFindSectionData");
  }

  static EFI_STATUS EFIAPI InstallPeiMemory(const EFI_PEI_SERVICES** services, EFI_PHYSICAL_ADDRESS, UINT64) {
    return unsupported(services, "InstallPeiMemory");
  }

  static EFI_STATUS EFIAPI AllocatePages(const EFI_PEI_SERVICES** services, UINT32, UINTN, EFI_PHYSICAL_ADDRESS*) {
    return unsupported(services, "AllocatePages");
  }

  static EFI_STATUS EFIAPI AllocatePool(const EFI_PEI_SERVICES** services, UINTN size, VOID** buffer) {
    PeiCore* core = PeiCore::fromServices(services);
    return core != nullptr ? core->allocatePool(size, buffer) : EFI_INVALID_PARAMETER;
  }

  static VOID EFIAPI CopyMem(VOID* destination, VOID* source, UINTN length) {
    // memmove allows the two ranges to overlap. A zero length skips the call because the C library
    // functions require valid pointers even when there is nothing to copy.
    if (length != 0) std::memmove(destination, source, length);
  }

  static VOID EFIAPI SetMem(VOID* buffer, UINTN size, UINT8 value) {
    if (size != 0) std::memset(buffer, value, size);
  }

  static EFI_STATUS EFIAPI ReportStatusCode(const EFI_PEI_SERVICES** services, EFI_STATUS_CODE_TYPE type,
                                            EFI_STATUS_CODE_VALUE value, UINT32 instance, const EFI_GUID* callerId,
                                            const EFI_STATUS_CODE_DATA* data) {
    PeiCore* core = PeiCore::fromServices(services);
    return core != nullptr ? core->reportStatusCode(type, value, instance, callerId, data) : EFI_INVALID_PARAMETER;
  }

  static EFI_STATUS EFIAPI ResetSystem(const EFI_PEI_SERVICES** services) {
    return unsupported(services, "ResetSystem");
  }

  static EFI_STATUS EFIAPI FfsFindFileByName(const EFI_GUID*, EFI_PEI_FV_HANDLE, EFI_PEI_FILE_HANDLE*) {
    unsupportedWithoutServices("FfsFindFileByName");
    return EFI_UNSUPPORTED;
  }

  static EFI_STATUS EFIAPI FfsGetFileInfo(EFI_PEI_FILE_HANDLE, VOID*) {
    unsupportedWithoutServices("FfsGetFileInfo");
    return EFI_UNSUPPORTED;
  }

  static EFI_STATUS EFIAPI FfsGetVolumeInfo(EFI_PEI_FV_HANDLE, VOID*) {
    unsupportedWithoutServices("FfsGetVolumeInfo");
    return EFI_UNSUPPORTED;
  }

  static EFI_STATUS EFIAPI RegisterForShadow(EFI_PEI_FILE_HANDLE) {
    unsupportedWithoutServices("RegisterForShadow");
    return EFI_UNSUPPORTED;
  }

  static EFI_STATUS EFIAPI FindSectionData3(const EFI_PEI_SERVICES** services, UINT8, UINTN, EFI_PEI_FILE_HANDLE,
                                            VOID**, UINT32*) {
    return unsupported(services, "FindSectionData3");
  }

  static EFI_STATUS EFIAPI FfsGetFileInfo2(EFI_PEI_FILE_HANDLE, VOID*) {
    unsupportedWithoutServices("FfsGetFileInfo2");
    return EFI_UNSUPPORTED;
  }

  // There is no status to carry the refusal, so the caller gets control back with nothing reset
  // and just a log entry to show for it.
  static VOID EFIAPI ResetSystem2(UINT32, EFI_STATUS, UINTN, VOID*) { unsupportedWithoutServices("ResetSystem2"); }

  static EFI_STATUS EFIAPI FreePages(const EFI_PEI_SERVICES** services, EFI_PHYSICAL_ADDRESS, UINTN) {
    return unsupported(services, "FreePages");
  }

 private:
  // Without a core the answer is still EFI_UNSUPPORTED, whereas the implemented services answer
  // EFI_INVALID_PARAMETER in that case.
  static EFI_STATUS unsupported(const EFI_PEI_SERVICES** services, const char* name) {
    PeiCore* core = PeiCore::fromServices(services);
    return core != nullptr ? core->unsupported(name) : EFI_UNSUPPORTED;
  }

  // Services without a PeiServices argument record through the boot bound
  // to this thread, if there is one.
  static void unsupportedWithoutServices(const char* name) {
    if (hasCurrentBoot() && currentBoot().pei != nullptr) currentBoot().pei->unsupported(name);
  }
};

// The capacity is raised to at least 64 bytes, room for the handoff HOB and the end marker, then
// rounded up to a multiple of 8: a request for 100 becomes 104. Storage made of uint64_t keeps the
// HOBs 8-byte aligned. It starts uninitialised and is cleared in stages by zeroHobMemoryTo.
// hobCapacity_ has to be initialised before hobStorage_, which is sized from it.
PeiCore::PeiCore(PeiCoreOptions options)
    : options_(options),
      hobCapacity_((std::max(options.hobCapacity, sizeof(HandoffHob) + kHeaderSize) + 7) / 8 * 8),
      hobStorage_(std::make_unique_for_overwrite<uint64_t[]>(hobCapacity_ / 8)) {
  // Converting the address of a first member to the address of its object, as fromServices does,
  // is valid for standard-layout types.
  static_assert(std::is_standard_layout_v<ServicesRecord>, "services() relies on a standard-layout record");

  table_.Hdr.Signature = PEI_SERVICES_SIGNATURE;
  table_.Hdr.Revision = PEI_SERVICES_REVISION;
  table_.Hdr.HeaderSize = sizeof(EFI_PEI_SERVICES);
  table_.InstallPpi = &PeiServiceThunks::InstallPpi;
  table_.ReInstallPpi = &PeiServiceThunks::ReInstallPpi;
  table_.LocatePpi = &PeiServiceThunks::LocatePpi;
  table_.NotifyPpi = &PeiServiceThunks::NotifyPpi;
  table_.GetBootMode = &PeiServiceThunks::GetBootMode;
  table_.SetBootMode = &PeiServiceThunks::SetBootMode;
  table_.GetHobList = &PeiServiceThunks::GetHobList;
  table_.CreateHob = &PeiServiceThunks::CreateHob;
  table_.FfsFindNextVolume = &PeiServiceThunks::FfsFindNextVolume;
  table_.FfsFindNextFile = &PeiServiceThunks::FfsFindNextFile;
  table_.FfsFindSectionData = &PeiServiceThunks::FfsFindSectionData;
  table_.InstallPeiMemory = &PeiServiceThunks::InstallPeiMemory;
  table_.AllocatePages = &PeiServiceThunks::AllocatePages;
  table_.AllocatePool = &PeiServiceThunks::AllocatePool;
  table_.CopyMem = &PeiServiceThunks::CopyMem;
  table_.SetMem = &PeiServiceThunks::SetMem;
  table_.ReportStatusCode = &PeiServiceThunks::ReportStatusCode;
  table_.ResetSystem = &PeiServiceThunks::ResetSystem;
  // These two slots hold interface pointers rather than functions, and this core supplies neither
  // interface.
  table_.CpuIo = nullptr;
  table_.PciCfg = nullptr;
  table_.FfsFindFileByName = &PeiServiceThunks::FfsFindFileByName;
  table_.FfsGetFileInfo = &PeiServiceThunks::FfsGetFileInfo;
  table_.FfsGetVolumeInfo = &PeiServiceThunks::FfsGetVolumeInfo;
  table_.RegisterForShadow = &PeiServiceThunks::RegisterForShadow;
  table_.FindSectionData3 = &PeiServiceThunks::FindSectionData3;
  table_.FfsGetFileInfo2 = &PeiServiceThunks::FfsGetFileInfo2;
  table_.ResetSystem2 = &PeiServiceThunks::ResetSystem2;
  table_.FreePages = &PeiServiceThunks::FreePages;

  // The record holds addresses inside this object, and modules hold the address of the record, so
  // the core must stay where it was constructed.
  record_.table = &table_;
  record_.core = this;
  // A boot of the default server logs about a thousand calls (most of them
  // LocatePpi): room for them at once, rather than moving every event at
  // each of ten doublings.
  events_.reserve(kExpectedEvents);

  // The handoff HOB, then the end marker right after it.
  const auto base = reinterpret_cast<uintptr_t>(hobBase());
  const std::size_t capacity = hobCapacity_;
  HandoffHob handoff{};
  handoff.Header.HobType = EFI_HOB_TYPE_HANDOFF;
  handoff.Header.HobLength = sizeof(HandoffHob);
  handoff.Version = kHandoffHobVersion;
  handoff.BootMode = kBootWithFullConfiguration;
  handoff.EfiMemoryBottom = base;
  handoff.EfiMemoryTop = base + capacity;
  // Nothing is taken from the top of the memory, so the free range shrinks from the bottom alone.
  handoff.EfiFreeMemoryTop = base + capacity;
  // hobEnd_ is the offset of the end marker, not of the byte after it. It starts at 56, so the
  // list with its marker takes 64 bytes.
  hobEnd_ = sizeof(HandoffHob);
  // Clearing comes before the copy, since it starts at offset 0 and would wipe the handoff HOB.
  zeroHobMemoryTo(hobEnd_ + kHeaderSize);
  std::memcpy(hobBase(), &handoff, sizeof handoff);
  // This must follow the copy: it fills in the two end-of-list addresses, which the local handoff
  // still holds as zero.
  writeHobEnd();
}

// The returned address doubles as the core's identity: modules pass it back as PeiServices, and
// fromServices turns it into the core again.
const EFI_PEI_SERVICES** PeiCore::services() {
  return &record_.table;
}

const EFI_PEI_SERVICES& PeiCore::table() const {
  return table_;
}

PeiCore* PeiCore::fromServices(const EFI_PEI_SERVICES** services) {
  if (services == nullptr) return nullptr;
  // `services` is the address of ServicesRecord::table, the record's first
  // member, so it is also the address of the record.
  const auto* record = reinterpret_cast<const ServicesRecord*>(services);
  // The record must point at the table of the very core it names. Both pointers are read to find
  // that out, so the argument has to be the address of a ServicesRecord, as returned by
  // services().
  if (record->core == nullptr || record->table != &record->core->table_) return nullptr;
  return record->core;
}

// Returns an index rather than a reference, because a later event may reallocate the log.
// runNotification uses the index to complete its event after the callback.
std::size_t PeiCore::addEvent(PeiEvent event) {
  events_.push_back(std::move(event));
  return events_.size() - 1;
}

// Logs a service call that is made to fail and reports it to faults_. The call is described before
// the detail is set, so the recorded text reads like the plain call, with its status but without
// the words "injected failure".
EFI_STATUS PeiCore::injectedFailure(PeiEvent event, EFI_STATUS status) {
  event.status = canonical(status);
  std::string call = describeEvent(event);
  event.detail = "injected failure";
  // The GUID is copied first because the next statement moves the event away, and the order in
  // which its arguments are evaluated is not fixed.
  const std::optional<EFI_GUID> guid = event.guid;
  faults_->recordInjected(std::move(call), addEvent(std::move(event)), guid);
  return status;
}

// The counterpart of injectedFailure for failures outside the PEI services: the event has no
// status and is marked as the platform's, and the caller's token goes to faults_ with the index of
// that event.
void PeiCore::recordPlatformFailure(std::string call, std::optional<EFI_GUID> guid, uint64_t token) {
  PeiEvent event = makeEvent(PeiEventKind::Platform, std::nullopt, "injected failure: " + call);
  event.byModule = false;
  const std::size_t index = addEvent(std::move(event));
  faults_->recordInjected(std::move(call), index, guid, token);
}

void PeiCore::recordEvent(std::string text) {
  PeiEvent event = makeEvent(PeiEventKind::Platform, std::nullopt, std::move(text));
  event.byModule = false;
  addEvent(std::move(event));
}

// The span views the live log, so it must not be kept across a call that adds an event, which may
// move the storage.
std::span<const PeiEvent> PeiCore::events() const {
  return events_;
}
std::span<const InstalledPpi> PeiCore::installedPpis() const {
  return ppis_;
}
// The core keeps the address and does not own the sink, which must outlive the last report. A sink
// added twice receives each report twice.
void PeiCore::addStatusCodeListener(StatusCodeSink& sink) {
  listeners_.push_back(&sink);
}
// Counts the sizes asked for, not the rounded block sizes: a 9-byte request adds 9 although its
// block has 16 bytes.
std::size_t PeiCore::poolBytesAllocated() const {
  return poolBytes_;
}
std::size_t PeiCore::pendingNotificationCount() const {
  return pending_.size();
}

EFI_STATUS PeiCore::installPlatformPpi(const EFI_PEI_PPI_DESCRIPTOR* list) {
  return installList(list, false);
}

EFI_STATUS PeiCore::installList(const EFI_PEI_PPI_DESCRIPTOR* list, bool byModule) {
  // The fault test precedes the list checks, so an injected failure wins even over a malformed
  // list. Platform installs skip it altogether. The event can name just the first descriptor's
  // GUID, as the rest of the list has not been checked.
  if (byModule && failsHere(PeiService::InstallPpi)) {
    PeiEvent event = makeEvent(PeiEventKind::InstallPpi);
    if (list != nullptr && list->Guid != nullptr) event.guid = *list->Guid;
    return injectedFailure(std::move(event), EFI_OUT_OF_RESOURCES);
  }
  auto reject = [&](const std::string& why) {
    PeiEvent event = makeEvent(PeiEventKind::InstallPpi, canonical(EFI_INVALID_PARAMETER), "rejected list: " + why);
    event.byModule = byModule;
    addEvent(std::move(event));
    return EFI_INVALID_PARAMETER;
  };
  // Check the whole list before installing anything.
  const auto [count, refusal] = checkList(list, kMaxDescriptorsPerList, [](const EFI_PEI_PPI_DESCRIPTOR& descriptor) {
    if ((descriptor.Flags & EFI_PEI_PPI_DESCRIPTOR_PPI) == 0) return std::string("lacks the PPI flag");
    if (descriptor.Guid == nullptr) return std::string("has no GUID");
    return std::string();
  });
  if (!refusal.empty()) return reject(refusal);

  // Both sizes are taken before the list is added. They tell the new PPIs from those that
  // callbacks install later, and fix which notifications notifyInstalled has to consider.
  const std::size_t first = ppis_.size();
  const std::size_t notificationCount = notifications_.size();
  for (std::size_t i = 0; i < count; ++i) {
    // The GUID is copied, but the interface and descriptor are kept as pointers that locate hands
    // out later, so the caller's list must stay alive and in place.
    ppis_.push_back({*list[i].Guid, list[i].Ppi, byModule, &list[i]});
    PeiEvent event = makeEvent(PeiEventKind::InstallPpi, canonical(EFI_SUCCESS));
    event.byModule = byModule;
    event.guid = *list[i].Guid;
    addEvent(std::move(event));
  }
  // Notifications wait until the whole list is in, so a callback for its first PPI can already
  // locate the last one.
  notifyInstalled(first, first + count, notificationCount);
  return EFI_SUCCESS;
}

// Goes through the new PPIs in install order and, for each, through the notifications in
// registration order. Callbacks run at once, while dispatch notifications wait for
// dispatchPendingNotifications.
void PeiCore::notifyInstalled(std::size_t firstPpi, std::size_t endPpi, std::size_t notificationCount) {
  // Indices, not iterators: callbacks may install PPIs or register
  // notifications, which grows both vectors. Notifications registered
  // during this loop have already run for these PPIs inside NotifyPpi.
  for (std::size_t p = firstPpi; p < endPpi; ++p) {
    for (std::size_t n = 0; n < notificationCount; ++n) {
      if (!sameGuid(notifications_[n].guid, ppis_[p].guid)) continue;
      if (isCallback(notifications_[n].flags)) {
        runNotification(n, p, "callback");
      } else {
        // Indices stay meaningful in the queue because entries are appended to both vectors and
        // not removed.
        pending_.push_back({n, p});
      }
    }
  }
}

// Counts earlier PPIs with the same GUID, the same numbering locate uses. With A, B, A installed,
// index 2 is instance 1 of A.
std::size_t PeiCore::instanceOf(std::size_t ppi) const {
  std::size_t instance = 0;
  for (std::size_t i = 0; i < ppi; ++i) {
    if (sameGuid(ppis_[i].guid, ppis_[ppi].guid)) ++instance;
  }
  return instance;
}

void PeiCore::runNotification(std::size_t n, std::size_t p, const char* how) {
  // Copies: the callback may grow the vectors these live in.
  const Notification notification = notifications_[n];
  const InstalledPpi ppi = ppis_[p];
  // The event goes in first so that what the callback does follows it; its
  // status stays empty if the callback ends the boot by throwing.
  PeiEvent run = makeEvent(PeiEventKind::NotifyRun, std::nullopt, how);
  run.guid = notification.guid;
  run.instance = instanceOf(p);
  const std::size_t event = addEvent(std::move(run));
  const EFI_STATUS status = notification.notify(const_cast<EFI_PEI_SERVICES**>(services()),
                                                const_cast<EFI_PEI_NOTIFY_DESCRIPTOR*>(notification.descriptor),
                                                const_cast<void*>(ppi.interface));
  // The event is looked up again by index, since the callback may have added events and moved the
  // log. Its status is just recorded: a failing callback does not stop the others or fail the
  // install.
  events_[event].status = canonical(status);
}

void PeiCore::dispatchPendingNotifications() {
  // A callback may queue further notifications, so the queue need not run dry by itself; the limit
  // ends such a chain. Entries run in the order they were queued.
  for (std::size_t runs = 0; runs < kMaxDispatchRuns && !pending_.empty(); ++runs) {
    // Taken off the queue before it runs, so a callback that ends the boot
    // is not left queued.
    const PendingDispatch next = pending_.front();
    pending_.pop_front();
    runNotification(next.notification, next.ppi, "dispatch");
  }
  // The leftovers stay queued, and a later call carries on with them.
  if (!pending_.empty()) {
    recordEvent("dispatch stopped after " + std::to_string(kMaxDispatchRuns) + " notifications; " +
                std::to_string(pending_.size()) + " still queued");
  }
}

// Scans the PPIs in install order and counts matches of the GUID until it reaches the wanted
// instance. The outcome is logged after the search, whether or not something was found.
EFI_STATUS PeiCore::locate(const EFI_GUID* guid, UINTN instance, EFI_PEI_PPI_DESCRIPTOR** descriptor, VOID** ppi) {
  // The module's most frequent call (its PCD library locates the PCD PPI
  // for every PCD it reads): the event is built in place in the log.
  auto describe = [&](PeiEvent& event) {
    event.kind = PeiEventKind::LocatePpi;
    event.instance = instance;
    if (guid != nullptr) event.guid = *guid;
  };
  if (failsHere(PeiService::LocatePpi)) {
    // This path builds its own event because injectedFailure adds it to the log itself.
    PeiEvent event;
    describe(event);
    return injectedFailure(std::move(event), EFI_NOT_FOUND);
  }
  // When the search ends without a match or the arguments are refused, *ppi and *descriptor keep
  // their earlier values.
  EFI_STATUS status = EFI_NOT_FOUND;
  // The interface pointer is required, while a null descriptor is allowed and just means the
  // caller does not want it.
  if (guid == nullptr || ppi == nullptr) {
    status = EFI_INVALID_PARAMETER;
  } else {
    UINTN seen = 0;
    for (const InstalledPpi& installed : ppis_) {
      if (!sameGuid(installed.guid, *guid)) continue;
      // seen counts the matches before this one. For instance 1, the first match compares 0 with 1
      // and is skipped, and the second compares 1 with 1 and is taken.
      if (seen++ != instance) continue;
      *ppi = const_cast<void*>(installed.interface);
      if (descriptor != nullptr) *descriptor = const_cast<EFI_PEI_PPI_DESCRIPTOR*>(installed.descriptor);
      status = EFI_SUCCESS;
      break;
    }
  }
  PeiEvent& event = events_.emplace_back();
  describe(event);
  event.status = canonical(status);
  return status;
}

EFI_STATUS PeiCore::registerNotifications(const EFI_PEI_NOTIFY_DESCRIPTOR* list) {
  // As with installs, an injected failure comes before the checks and leaves nothing registered.
  if (failsHere(PeiService::NotifyPpi)) {
    PeiEvent event = makeEvent(PeiEventKind::NotifyRegistered);
    if (list != nullptr && list->Guid != nullptr) event.guid = *list->Guid;
    return injectedFailure(std::move(event), EFI_OUT_OF_RESOURCES);
  }
  auto reject = [&](const std::string& why) {
    addEvent(makeEvent(PeiEventKind::NotifyRegistered, canonical(EFI_INVALID_PARAMETER), "rejected list: " + why));
    return EFI_INVALID_PARAMETER;
  };
  const auto [count, refusal] =
      checkList(list, kMaxDescriptorsPerList, [](const EFI_PEI_NOTIFY_DESCRIPTOR& descriptor) {
        if (!isNotifyType(descriptor.Flags)) return std::string("has no notify type");
        if (descriptor.Guid == nullptr) return std::string("has no GUID");
        // Not checked by a firmware core, which would crash later; here the
        // mistake shows up at registration.
        if (descriptor.Notify == nullptr) return std::string("has no function");
        return std::string();
      });
  // Refusal happens before the first push_back, so a bad descriptor late in the list leaves no
  // part of it registered.
  if (!refusal.empty()) return reject(refusal);

  const std::size_t first = notifications_.size();
  // PPIs that a callback installs during the final loop lie beyond this count. Their own install
  // already matches them against the new notifications, so scanning them here too would run those
  // a second time.
  const std::size_t ppiCount = ppis_.size();
  for (std::size_t i = 0; i < count; ++i) {
    // The descriptor's address is kept and passed to the notify function when it runs, so the
    // module's list must outlive its last notification.
    notifications_.push_back({list[i].Flags, *list[i].Guid, list[i].Notify, &list[i]});
    PeiEvent event = makeEvent(PeiEventKind::NotifyRegistered, canonical(EFI_SUCCESS),
                               isCallback(list[i].Flags) ? "callback" : "dispatch");
    event.guid = *list[i].Guid;
    addEvent(std::move(event));
  }
  // A notification for a PPI that is already installed runs (callback) or
  // is queued (dispatch) now, once per installed instance.
  for (std::size_t n = first; n < first + count; ++n) {
    for (std::size_t p = 0; p < ppiCount; ++p) {
      if (!sameGuid(notifications_[n].guid, ppis_[p].guid)) continue;
      if (isCallback(notifications_[n].flags)) {
        runNotification(n, p, "callback");
      } else {
        pending_.push_back({n, p});
      }
    }
  }
  return EFI_SUCCESS;
}

EFI_STATUS PeiCore::allocatePool(UINTN size, VOID** buffer) {
  if (failsHere(PeiService::AllocatePool)) {
    // The failure paths that have a buffer pointer set it to null, so the caller is not left with
    // a stale address.
    if (buffer != nullptr) *buffer = nullptr;
    PeiEvent event = makeEvent(PeiEventKind::AllocatePool);
    event.size = size;
    return injectedFailure(std::move(event), EFI_OUT_OF_RESOURCES);
  }
  // The budget test compares the size with what is left, and the inner minimum keeps that
  // subtraction from wrapping below zero. With a budget of 100 and 96 bytes used, 4 more are
  // granted and 5 are refused. Without a budget, just the limit per allocation applies.
  EFI_STATUS status = EFI_SUCCESS;
  if (buffer == nullptr) {
    status = EFI_INVALID_PARAMETER;
  } else if (size > kMaxPoolAllocation ||
             (options_.poolBudget && size > *options_.poolBudget - std::min(poolBytes_, *options_.poolBudget))) {
    status = EFI_OUT_OF_RESOURCES;
    *buffer = nullptr;
  } else {
    // The size is rounded up to 8-byte words with a minimum of one, so 9 bytes take two words and
    // a request for 0 still gets a pointer of its own.
    std::vector<uint64_t> block(std::max<std::size_t>(1, (size + 7) / 8));
    // New memory is filled with the poison byte, so code that wrongly counts on zeroed memory
    // shows up.
    std::memset(block.data(), kPoisonByte, block.size() * sizeof(uint64_t));
    *buffer = block.data();
    // Moving a vector hands over its heap block, so the address given to the caller stays good
    // here and when pool_ itself grows.
    pool_.push_back(std::move(block));
    poolBytes_ += size;
  }
  PeiEvent event = makeEvent(PeiEventKind::AllocatePool, canonical(status));
  event.size = size;
  addEvent(std::move(event));
  return status;
}

uint8_t* PeiCore::hobBase() {
  return reinterpret_cast<uint8_t*>(hobStorage_.get());
}
const uint8_t* PeiCore::hobBase() const {
  return reinterpret_cast<const uint8_t*>(hobStorage_.get());
}
const void* PeiCore::hobList() const {
  return hobBase();
}

// The end marker is included, which is why the header size is added to hobEnd_.
std::span<const uint8_t> PeiCore::hobListBytes() const {
  return {hobBase(), hobEnd_ + kHeaderSize};
}

// Clears the storage in steps as the list grows, instead of the full capacity at the start. The
// target is end rounded up to 0x1000 plus one more such block, capped at the capacity: an end of
// 64 clears up to 0x2000, so many small HOBs pass without another memset.
void PeiCore::zeroHobMemoryTo(std::size_t end) {
  constexpr std::size_t kAhead = 0x1000;
  const std::size_t wanted = std::min(hobCapacity_, (end + 2 * kAhead - 1) / kAhead * kAhead);
  // The cleared range just grows. Starting again from a lower offset would erase HOBs already
  // written.
  if (wanted <= hobZeroedTo_) return;
  std::memset(hobBase() + hobZeroedTo_, 0, wanted - hobZeroedTo_);
  hobZeroedTo_ = wanted;
}

// Expects hobEnd_ to be already advanced and room for an 8-byte header behind it; the constructor
// and createHob see to both.
void PeiCore::writeHobEnd() {
  EFI_HOB_GENERIC_HEADER end{};
  end.HobType = EFI_HOB_TYPE_END_OF_HOB_LIST;
  end.HobLength = kHeaderSize;
  std::memcpy(hobBase() + hobEnd_, &end, sizeof end);

  // Keep the handoff HOB's view of the list current.
  const auto base = reinterpret_cast<uintptr_t>(hobBase());
  const EFI_PHYSICAL_ADDRESS endOfList = base + hobEnd_;
  // In a new list at base B the marker is at B + 56 and free memory starts at B + 64.
  const EFI_PHYSICAL_ADDRESS freeBottom = endOfList + kHeaderSize;
  // The two fields are written by offset rather than by copying a whole HandoffHob, which leaves
  // the rest of the HOB as it is in memory.
  std::memcpy(hobBase() + offsetof(HandoffHob, EfiEndOfHobList), &endOfList, sizeof endOfList);
  std::memcpy(hobBase() + offsetof(HandoffHob, EfiFreeMemoryBottom), &freeBottom, sizeof freeBottom);
}

EFI_STATUS PeiCore::createHob(UINT16 type, UINT16 length, VOID** hob) {
  // HOB lengths are multiples of 8, so 20 becomes 24. The sum is done in size_t: 0xFFFF becomes
  // 0x10000, which the range check below then refuses instead of wrapping to 0.
  const std::size_t rounded = (std::size_t{length} + 7) & ~std::size_t{7};
  if (failsHere(PeiService::CreateHob)) {
    if (hob != nullptr) *hob = nullptr;
    PeiEvent event = makeEvent(PeiEventKind::CreateHob);
    event.size = rounded;
    event.code = type;
    return injectedFailure(std::move(event), EFI_OUT_OF_RESOURCES);
  }
  EFI_STATUS status = EFI_SUCCESS;
  // A length too small for the header is refused without touching *hob, while the out-of-resources
  // paths set it to null.
  if (hob == nullptr || length < kHeaderSize) {
    status = EFI_INVALID_PARAMETER;
  } else if (rounded > 0xFFF8 || hobEnd_ + rounded + kHeaderSize > hobCapacity_) {
    // Too long for HobLength once rounded, or no room before the end of
    // the list's memory.
    status = EFI_OUT_OF_RESOURCES;
    *hob = nullptr;
  } else {
    // The range includes the new end marker and is cleared before the header and body are written.
    zeroHobMemoryTo(hobEnd_ + rounded + kHeaderSize);
    uint8_t* at = hobBase() + hobEnd_;
    EFI_HOB_GENERIC_HEADER header{};
    header.HobType = type;
    header.HobLength = static_cast<UINT16>(rounded);
    std::memcpy(at, &header, sizeof header);
    // The header stays intact and the body gets the poison byte, so fields the module forgets to
    // fill are recognisable.
    std::memset(at + kHeaderSize, kPoisonByte, rounded - kHeaderSize);
    // The offset must advance first, because writeHobEnd puts the marker at hobEnd_ and would
    // otherwise overwrite the new HOB's header.
    hobEnd_ += rounded;
    writeHobEnd();
    *hob = at;
  }
  PeiEvent event = makeEvent(PeiEventKind::CreateHob, canonical(status));
  // The log shows the rounded length, so a request for 20 bytes appears as 24.
  event.size = rounded;
  event.code = type;
  addEvent(std::move(event));
  return status;
}

std::vector<GuidHob> PeiCore::guidHobs() const {
  // The module may write anywhere in its HOBs, headers included, so the
  // walk checks every length against the list's bounds.
  std::vector<GuidHob> found;
  std::size_t offset = 0;
  while (offset + kHeaderSize <= hobEnd_) {
    EFI_HOB_GENERIC_HEADER header;
    // Copying avoids a misaligned read: a length changed by the module can put the next offset off
    // the 8-byte grid.
    std::memcpy(&header, hobBase() + offset, sizeof header);
    if (header.HobType == EFI_HOB_TYPE_END_OF_HOB_LIST) break;
    // A length of 0 would keep the walk on the same spot forever, and one past hobEnd_ would read
    // beyond the list. Either ends the walk, and the HOBs found so far are still returned.
    if (header.HobLength < kHeaderSize || offset + header.HobLength > hobEnd_) break;
    // The fixed part is 24 bytes, the 8-byte header and the 16-byte GUID. A shorter HOB of this
    // type is stepped over.
    if (header.HobType == EFI_HOB_TYPE_GUID_EXTENSION && header.HobLength >= sizeof(EFI_HOB_GUID_TYPE)) {
      GuidHob entry;
      std::memcpy(&entry.guid, hobBase() + offset + kHeaderSize, sizeof entry.guid);
      const uint8_t* data = hobBase() + offset + sizeof(EFI_HOB_GUID_TYPE);
      // The data is a copy and includes the padding from createHob: a HOB requested with 30 bytes
      // has length 32 and yields 8 data bytes, the last two of them padding.
      entry.data.assign(data, data + (header.HobLength - sizeof(EFI_HOB_GUID_TYPE)));
      found.push_back(std::move(entry));
    }
    offset += header.HobLength;
  }
  return found;
}

EFI_STATUS PeiCore::reportStatusCode(EFI_STATUS_CODE_TYPE type, EFI_STATUS_CODE_VALUE value, UINT32 instance,
                                     const EFI_GUID* callerId, const EFI_STATUS_CODE_DATA* data) {
  StatusCodeReport report;
  report.type = type;
  report.value = value;
  report.instance = instance;
  if (callerId != nullptr) report.callerId = *callerId;
  PeiEvent event = makeEvent(PeiEventKind::StatusCode);
  event.guid = report.callerId;
  event.instance = instance;
  event.code = type;
  event.value = value;
  // The event is complete by now, so an injected failure is logged with its code and value. The
  // data has not been read and no listener hears of the report.
  if (failsHere(PeiService::ReportStatusCode)) return injectedFailure(std::move(event), EFI_DEVICE_ERROR);

  if (data != nullptr) {
    StatusCodeData copy;
    copy.headerSize = data->HeaderSize;
    copy.size = data->Size;
    copy.type = data->Type;
    // The payload starts headerSize bytes in, so a smaller value would place it inside the header
    // itself. Such a report is logged as refused and not delivered.
    if (copy.headerSize < sizeof(EFI_STATUS_CODE_DATA)) {
      event.status = canonical(EFI_INVALID_PARAMETER);
      event.detail = "refused: data header size " + std::to_string(copy.headerSize);
      addEvent(std::move(event));
      return EFI_INVALID_PARAMETER;
    }
    // At most kMaxStatusCodeDataBytes are copied. copy.size keeps the declared size, so a listener
    // can tell from it and truncated how much is absent.
    const std::size_t kept = std::min<std::size_t>(copy.size, kMaxStatusCodeDataBytes);
    // The header's own size field locates the payload, so a header longer than the structure is
    // skipped correctly.
    const auto* bytes = reinterpret_cast<const uint8_t*>(data) + copy.headerSize;
    copy.bytes.assign(bytes, bytes + kept);
    copy.truncated = kept < copy.size;
    report.data = std::move(copy);
  }

  event.status = canonical(EFI_SUCCESS);
  // Logging comes before delivery, so whatever a listener adds to the log follows the report that
  // caused it.
  addEvent(std::move(event));
  // Each listener gets its own copy; the last one takes the report itself.
  if (!listeners_.empty()) {
    // The loop stops before the last listener, because the report is moved from there and must not
    // be read afterwards.
    for (std::size_t i = 0; i + 1 < listeners_.size(); ++i) listeners_[i]->onStatusCode(report);
    listeners_.back()->onStatusCode(std::move(report));
  }
  return EFI_SUCCESS;
}

// Shared end point of the services this core does not implement: the call leaves its name in the
// log and changes nothing else.
EFI_STATUS PeiCore::unsupported(const char* service) {
  addEvent(makeEvent(PeiEventKind::Unsupported, canonical(EFI_UNSUPPORTED), service));
  return EFI_UNSUPPORTED;
}

}  // namespace tvx::sim

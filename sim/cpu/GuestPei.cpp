// The PEI core's side of an emulated boot: the services table, its stubs and
// the translations between guest structures and the host PEI core's.
#include "sim/cpu/GuestPei.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "sim/cpu/GuestAbi.h"
#include "sim/cpu/GuestLayout.h"
#include "sim/machine/BootEnded.h"
#include "sim/pei/PeiCore.h"

namespace tvx::sim {

namespace {

// Lets guest code on the emulated processor use PEI services that the host PEI core carries out. A
// guest call goes through the table in temporary RAM to a stub, which turns guest addresses into
// host pointers, calls the core and writes the results back in the guest's 4-byte layout. Maps tie
// interfaces and descriptors of the two sides together, and HOBs are copied in both directions.
// When the core runs a guest notification, it finds the object through this thread-local pointer.
// RAM must be mapped before the table and HOB list are written, and the move to permanent RAM is
// noticed only at the next guest call or pool allocation.
thread_local GuestPei* tCurrentGuestPei = nullptr;

// Within the PEI core's data at the base of temporary RAM.
constexpr uint32_t kServicesTableOffset = 0x000;
// Leaves 0x200 bytes for the table before it: the 24-byte header and room for 122 four-byte
// entries.
constexpr uint32_t kServicesPointerOffset = 0x200;
constexpr uint32_t kFileHandleOffset = 0x300;
// The IDT fills the upper half of the 0x1000 bytes of core data. The word just below it, at 0x7FC,
// holds the services pointer, so nothing else may be placed there.
constexpr uint32_t kIdtOffset = 0x800;
constexpr char kFileHandleText[] = "TvxInitPeim";

// Out-parameters handed to the host core: left alone unless it writes them.
char gUnwritten;
// An address the core never hands out. An out-parameter that still holds it after a call was not
// written, which is different from one the core set to null.
void* unwrittenPointer() {
  return &gUnwritten;
}

}  // namespace

// The notify function of every descriptor the guest registers: runs the
// guest's own function for the GuestPei bound to this thread.
struct GuestNotify {
  // The callback's signature has no room for a context, so the object comes from the thread. The
  // notification must therefore run on the thread where the GuestPei was constructed, while it is
  // alive.
  static EFI_STATUS EFIAPI run(EFI_PEI_SERVICES**, EFI_PEI_NOTIFY_DESCRIPTOR* descriptor, VOID* ppi) {
    if (tCurrentGuestPei == nullptr) throw std::logic_error("a guest notification ran without its emulated boot");
    return tCurrentGuestPei->runNotification(descriptor, ppi);
  }
};

// Remembers the object that was current before, so that boots can nest on one thread. Nested
// objects must be destroyed in reverse order of construction, or the pointer would go back to the
// wrong one.
GuestPei::GuestPei(EmulatedCpu& cpu, BootSession& session) : cpu_(cpu), session_(session), previous_(tCurrentGuestPei) {
  tCurrentGuestPei = this;
  cpu_.mapRam(guest::kTemporaryRamBase, guest::kTemporaryRamSize, "temporary RAM");
  hobBase_ = guest::kTemporaryRamBase + guest::kCoreDataSize;
  hobCapacity_ = PeiCoreOptions{}.hobCapacity;
  // Temporary RAM is split from the bottom up: core data, HOB list at 0xFEF01000, pool up to
  // 0xFEF70000, then 64 KiB of stack that grows down from 0xFEF80000.
  poolNext_ = hobBase_ + static_cast<uint32_t>(hobCapacity_);
  poolEnd_ = guest::kTemporaryRamBase + guest::kTemporaryRamSize - guest::kStackSize;
  cpu_.setStackTop(guest::kTemporaryRamBase + guest::kTemporaryRamSize);

  buildServicesTable();
  fileHandle_ = guest::kTemporaryRamBase + kFileHandleOffset;
  // The size includes the terminating NUL, so 12 bytes are written. The guest gets this address as
  // its file handle.
  cpu_.write(fileHandle_, kFileHandleText, sizeof kFileHandleText);
  copyHobListToGuest();
  buildPlatformPpis();
}

GuestPei::~GuestPei() {
  tCurrentGuestPei = previous_;
}

// Builds the table in guest memory with a stub address in each supported slot. Sets
// servicesPointer_, which hostServices() and the calls into the image depend on.
void GuestPei::buildServicesTable() {
  const uint32_t table = guest::kTemporaryRamBase + kServicesTableOffset;
  // The header as the host core has it, with the image's table size.
  EFI_TABLE_HEADER header = session_.pei().table().Hdr;
  // The host's size counts 8-byte pointers on a 64-bit build; the guest's table has 4-byte ones
  // and is shorter.
  header.HeaderSize = guest::kServicesTableSize;
  cpu_.write(table, &header, sizeof header);

  // The table pointer, and the pointer to it in the four bytes below the
  // IDT, where the IA32 PEI core keeps it.
  servicesPointer_ = guest::kTemporaryRamBase + kServicesPointerOffset;
  cpu_.write32(servicesPointer_, table);
  const uint32_t idt = guest::kTemporaryRamBase + kIdtOffset;
  cpu_.write32(idt - guest::kPointerSize, servicesPointer_);
  // An IDT limit is the offset of the last valid byte, hence 0x7FF for a table of 0x800 bytes.
  cpu_.setIdt(idt, guest::kIdtSize - 1);

  // The stubs keep using this table and this object after the function returns, so both must
  // outlive the last guest call.
  const EFI_PEI_SERVICES& host = session_.pei().table();
  auto on = [this](std::size_t offset, std::string name, EmulatedCpu::Handler handler) {
    addService(offset, std::move(name), std::move(handler));
  };
// Yields two arguments, the member's host offset and its name, so that a slot and the name of its
// stub cannot drift apart.
#define TVX_SERVICE(member) offsetof(EFI_PEI_SERVICES, member), #member
  on(TVX_SERVICE(InstallPpi), [this](const StubCall& c) { return installPpi(c); });
  // The guest's two descriptors are not translated; the core is called with null for both and its
  // status is returned.
  on(TVX_SERVICE(ReInstallPpi), [this, &host](const StubCall& c) {
    return guest::guestStatus(host.ReInstallPpi(hostServices(c.arg(0)), nullptr, nullptr));
  });
  on(TVX_SERVICE(LocatePpi), [this](const StubCall& c) { return locatePpi(c); });
  on(TVX_SERVICE(NotifyPpi), [this](const StubCall& c) { return notifyPpi(c); });
  on(TVX_SERVICE(GetBootMode), [this, &host](const StubCall& c) {
    EFI_BOOT_MODE mode = 0;
    const uint32_t out = c.arg(1);
    // A null out-pointer is passed on as null, so that the core judges it itself. The guest's
    // variable changes only on success.
    const EFI_STATUS status = host.GetBootMode(hostServices(c.arg(0)), out != 0 ? &mode : nullptr);
    if (out != 0 && !EFI_ERROR(status)) cpu_.write32(out, mode);
    return guest::guestStatus(status);
  });
  on(TVX_SERVICE(SetBootMode), [this, &host](const StubCall& c) {
    return guest::guestStatus(host.SetBootMode(hostServices(c.arg(0)), c.arg(1)));
  });
  on(TVX_SERVICE(GetHobList), [this](const StubCall& c) { return getHobList(c); });
  on(TVX_SERVICE(CreateHob), [this](const StubCall& c) { return createHob(c); });
  on(TVX_SERVICE(FfsFindNextVolume), [this, &host](const StubCall& c) {
    return guest::guestStatus(host.FfsFindNextVolume(hostServices(c.arg(0)), c.arg(1), nullptr));
  });
  on(TVX_SERVICE(FfsFindNextFile), [this, &host](const StubCall& c) {
    return guest::guestStatus(
        host.FfsFindNextFile(hostServices(c.arg(0)), static_cast<UINT8>(c.arg(1)), nullptr, nullptr));
  });
  on(TVX_SERVICE(FfsFindSectionData), [this, &host](const StubCall& c) {
    return guest::guestStatus(
        host.FfsFindSectionData(hostServices(c.arg(0)), static_cast<UINT8>(c.arg(1)), nullptr, nullptr));
  });
  on(TVX_SERVICE(InstallPeiMemory), [this, &host](const StubCall& c) {
    // Each 64-bit argument takes two stack slots: the start address is in slots 1 and 2, the
    // length in 3 and 4.
    return guest::guestStatus(host.InstallPeiMemory(hostServices(c.arg(0)), c.arg64(1), c.arg64(3)));
  });
  on(TVX_SERVICE(AllocatePages), [this, &host](const StubCall& c) {
    return guest::guestStatus(host.AllocatePages(hostServices(c.arg(0)), c.arg(1), c.arg(2), nullptr));
  });
  on(TVX_SERVICE(AllocatePool), [this](const StubCall& c) { return allocatePool(c); });
  // Plain memory services: they work on guest memory themselves.
  on(TVX_SERVICE(CopyMem), [this](const StubCall& c) {
    const uint32_t length = c.arg(2);
    if (length != 0) {
      // Slot 0 is the destination and slot 1 the source. Both ranges are checked before the buffer
      // is made, so a wild length ends in this error instead of a huge allocation. The error
      // reaches call(), which turns it into a fault of the boot.
      if (!cpu_.isMemory(c.arg(1), length) || !cpu_.isMemory(c.arg(0), length)) {
        throw GuestMemoryError("a copy of " + std::to_string(length) + " bytes that is not within memory");
      }
      // Going through a separate buffer makes overlapping ranges come out right, since the source
      // is read completely before the first byte is written.
      std::vector<uint8_t> bytes(length);
      cpu_.read(c.arg(1), bytes.data(), bytes.size());
      cpu_.write(c.arg(0), bytes.data(), bytes.size());
    }
    return uint64_t{0};
  });
  on(TVX_SERVICE(SetMem), [this](const StubCall& c) {
    const uint32_t length = c.arg(1);
    if (length != 0) {
      if (!cpu_.isMemory(c.arg(0), length)) {
        throw GuestMemoryError("a fill of " + std::to_string(length) + " bytes that is not within memory");
      }
      // Only the low byte of the value slot counts: 0x1FF fills with 0xFF.
      const std::vector<uint8_t> bytes(length, static_cast<uint8_t>(c.arg(2)));
      cpu_.write(c.arg(0), bytes.data(), bytes.size());
    }
    return uint64_t{0};
  });
  on(TVX_SERVICE(ReportStatusCode), [this](const StubCall& c) { return reportStatusCode(c); });
  on(TVX_SERVICE(ResetSystem),
     [this, &host](const StubCall& c) { return guest::guestStatus(host.ResetSystem(hostServices(c.arg(0)))); });
  // This service and the ones below that ignore slot 0 have no services pointer among their
  // parameters, so there is none to translate.
  on(TVX_SERVICE(FfsFindFileByName),
     [&host](const StubCall&) { return guest::guestStatus(host.FfsFindFileByName(nullptr, nullptr, nullptr)); });
  on(TVX_SERVICE(FfsGetFileInfo),
     [&host](const StubCall&) { return guest::guestStatus(host.FfsGetFileInfo(nullptr, nullptr)); });
  on(TVX_SERVICE(FfsGetVolumeInfo),
     [&host](const StubCall&) { return guest::guestStatus(host.FfsGetVolumeInfo(nullptr, nullptr)); });
  on(TVX_SERVICE(RegisterForShadow),
     [&host](const StubCall&) { return guest::guestStatus(host.RegisterForShadow(nullptr)); });
  on(TVX_SERVICE(FindSectionData3), [this, &host](const StubCall& c) {
    return guest::guestStatus(host.FindSectionData3(hostServices(c.arg(0)), static_cast<UINT8>(c.arg(1)), c.arg(2),
                                                    nullptr, nullptr, nullptr));
  });
  on(TVX_SERVICE(FfsGetFileInfo2),
     [&host](const StubCall&) { return guest::guestStatus(host.FfsGetFileInfo2(nullptr, nullptr)); });
  on(TVX_SERVICE(ResetSystem2), [&host](const StubCall& c) {
    // The reset status must be converted, because the guest's error bit is bit 31 while the host
    // tests its own top bit. The service returns nothing, so 0 is handed back if the core comes
    // back at all.
    host.ResetSystem2(c.arg(0), guest::hostStatus(c.arg(1)), c.arg(2), nullptr);
    return uint64_t{0};
  });
  on(TVX_SERVICE(FreePages), [this, &host](const StubCall& c) {
    return guest::guestStatus(host.FreePages(hostServices(c.arg(0)), c.arg64(1), c.arg(3)));
  });
#undef TVX_SERVICE
  // CpuIo and PciCfg stay null, as the host core leaves them.
}

// The offset is that of the host's structure; servicesOffset() converts it. With 8-byte host
// pointers, the second member after the header moves from offset 32 to 28.
void GuestPei::addService(std::size_t hostOffset, std::string name, EmulatedCpu::Handler handler) {
  const uint32_t stub = cpu_.addStub(std::move(name), std::move(handler));
  cpu_.write32(guest::kTemporaryRamBase + kServicesTableOffset + guest::servicesOffset(hostOffset), stub);
}

const EFI_PEI_SERVICES** GuestPei::hostServices(uint32_t guestServices) const {
  // Anything but the pointer the guest was given is no services table to
  // the host core either.
  return guestServices == servicesPointer_ ? session_.pei().services() : nullptr;
}

// Switches pool and stack to permanent RAM once the memory-discovered PPI is installed. It looks
// at the installed PPIs instead of being told, so it has to run before anything that picks a stack
// or a pool address. The switch happens once.
void GuestPei::followMemoryPhase() {
  if (permanent_) return;
  const std::span<const InstalledPpi> ppis = session_.pei().installedPpis();
  const bool discovered = std::any_of(ppis.begin(), ppis.end(), [](const InstalledPpi& ppi) {
    return sameGuid(ppi.guid, gEfiPeiMemoryDiscoveredPpiGuid);
  });
  if (!discovered) return;
  // Temporary RAM stays mapped: what lives there (the services table, the
  // HOB list, earlier pool) stays where the guest saw it.
  cpu_.mapRam(guest::kPermanentRamBase, guest::kPermanentRamSize, "permanent RAM");
  poolNext_ = guest::kPermanentRamBase;
  poolEnd_ = guest::kPermanentRamBase + guest::kPermanentRamSize - guest::kStackSize;
  // Applies to the next outermost call. A guest function that is already running stays on its
  // stack in temporary RAM, which is one more reason to keep that mapped.
  cpu_.setStackTop(guest::kPermanentRamBase + guest::kPermanentRamSize);
  permanent_ = true;
}

// The way into the image for both the entry point and notifications. A GuestMemoryError, from a
// bad guest pointer in a stub or from setting up the call, becomes a Fault; a BootEnded passes
// through unchanged.
uint64_t GuestPei::call(uint32_t function, std::initializer_list<uint32_t> arguments) {
  followMemoryPhase();
  struct HobSync {
    GuestPei* pei;
    // Runs on return and on an exception alike, so that what the guest wrote into its HOBs reaches
    // the core even when the boot ends inside the call.
    ~HobSync() { pei->syncHobsToCore(); }
  } sync{this};
  try {
    return cpu_.call(function, arguments);
  } catch (const GuestMemoryError& error) {
    throw BootEnded(BootOutcome::Fault, std::string("the PEI core cannot call the image: ") + error.what());
  }
}

EFI_STATUS GuestPei::callEntry() {
  const uint32_t entry = cpu_.imageAddress(cpu_.image().pe.entryPoint());
  // The entry point takes the file handle and the services pointer. Its status is in EAX, so the
  // EDX half is cut off before the conversion.
  return guest::hostStatus(static_cast<uint32_t>(call(entry, {fileHandle_, servicesPointer_})));
}

// Called by the core with the host copy of a descriptor. The address of that copy is the key to
// the guest's function and its original descriptor, which is what the guest receives.
EFI_STATUS GuestPei::runNotification(const EFI_PEI_NOTIFY_DESCRIPTOR* descriptor, const void* ppi) {
  const auto found = notifications_.find(descriptor);
  if (found == notifications_.end()) throw std::logic_error("a notification the guest never registered ran");
  // Taken by value, because the guest function may register more notifications and change the map
  // while it runs.
  const NotifyRecord record = found->second;
  const uint32_t interface = guestInterface(ppi, "the notification");
  return guest::hostStatus(
      static_cast<uint32_t>(call(record.notify, {servicesPointer_, record.guestDescriptor, interface})));
}

// A null address gives nullopt, which callers pass on as a null GUID; an address outside memory
// throws GuestMemoryError.
std::optional<EFI_GUID> GuestPei::readGuid(uint32_t address) const {
  if (address == 0) return std::nullopt;
  EFI_GUID guid{};
  cpu_.read(address, &guid, sizeof guid);
  return guid;
}

uint32_t GuestPei::placeGuid(const EFI_GUID& guid) {
  return cpu_.addPlatformData(&guid, sizeof guid);
}

// Gives the host pointer that stands for a guest interface, and the same one each time for the
// same address. For a platform interface with a guest view, that is the real host interface.
const void* GuestPei::hostInterface(uint32_t guest) {
  if (guest == 0) return nullptr;
  if (const auto found = hostViews_.find(guest); found != hostViews_.end()) return found->second;
  // An interface of the guest's own: the host core only keeps the pointer,
  // so a stand-in whose address maps back to it will do.
  handles_.push_back(guest);
  // The address of the element is the handle, so handles_ must never move its elements or drop one
  // while the core may hold it.
  const void* handle = &handles_.back();
  hostViews_[guest] = handle;
  guestViews_[handle] = guest;
  return handle;
}

// The reverse of hostInterface(). A host pointer without an entry ends the boot, since the guest
// could neither call nor read it.
uint32_t GuestPei::guestInterface(const void* host, const char* service) {
  if (host == nullptr) return 0;
  if (const auto found = guestViews_.find(host); found != guestViews_.end()) return found->second;
  throw BootEnded(BootOutcome::Fault,
                  std::string(service) + ": a platform PPI whose interface the emulator has no guest view of");
}

uint32_t GuestPei::guestDescriptor(const EFI_PEI_PPI_DESCRIPTOR* host, const char* service) {
  if (host == nullptr) return 0;
  if (const auto found = guestViews_.find(host); found != guestViews_.end()) return found->second;
  // A descriptor of the platform's: its guest copy is made on first use.
  const uint32_t words[3] = {static_cast<uint32_t>(host->Flags), host->Guid != nullptr ? placeGuid(*host->Guid) : 0,
                             guestInterface(host->Ppi, service)};
  const uint32_t guest = cpu_.addPlatformData(words, sizeof words);
  guestViews_[host] = guest;
  return guest;
}

// Hands out pool by moving poolNext_ upward; blocks are never returned.
uint32_t GuestPei::allocate(std::size_t size) {
  followMemoryPhase();
  // Rounds up to 8 bytes, with 0 counted as 1: 0 takes 8 bytes and 13 takes 16. Blocks thus stay
  // 8-byte aligned and distinct.
  const std::size_t rounded = (std::max<std::size_t>(size, 1) + 7) & ~std::size_t{7};
  // Compares with the space left instead of adding to poolNext_, which could wrap in 32 bits. It
  // relies on poolNext_ never passing poolEnd_.
  if (rounded > poolEnd_ - poolNext_) {
    throw BootEnded(BootOutcome::Fault, "the PEI core has no room left in " +
                                            std::string(permanent_ ? "permanent" : "temporary") + " RAM for " +
                                            std::to_string(size) + " bytes of pool");
  }
  const uint32_t at = poolNext_;
  poolNext_ += static_cast<uint32_t>(rounded);
  return at;
}

std::vector<GuestPei::GuestDescriptor> GuestPei::readDescriptorList(uint32_t list) const {
  // Up to the terminator or the core's bound, whichever comes first: a list
  // without a terminator in the bound is then refused by the core itself.
  std::vector<GuestDescriptor> entries;
  // A null list gives no entries. The terminating entry is included, since the core looks for its
  // flag too; the third entry is read at list + 24.
  for (std::size_t i = 0; list != 0 && i < PeiCore::kMaxDescriptorsPerList; ++i) {
    const uint32_t at = list + static_cast<uint32_t>(i) * guest::kDescriptorSize;
    entries.push_back({at, cpu_.read32(at + guest::kDescriptorFlags), cpu_.read32(at + guest::kDescriptorGuid),
                       cpu_.read32(at + guest::kDescriptorTarget)});
    if ((entries.back().flags & EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST) != 0) break;
  }
  return entries;
}

template <typename Descriptor>
GuestPei::HostList<Descriptor>& GuestPei::hostListOf(std::deque<HostList<Descriptor>>& lists,
                                                     const std::vector<GuestDescriptor>& entries) {
  // The lists are kept for the life of this object, and adding to the end of a deque leaves
  // references to earlier elements valid.
  HostList<Descriptor>& copy = lists.emplace_back();
  // Sized once: the core keeps pointers to the descriptors and GUIDs.
  copy.guids.reserve(entries.size());
  copy.descriptors.resize(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // A null GUID gets a zero placeholder, so that guids[i] and descriptors[i] stay in step; the
    // descriptor itself keeps its null, for the core to refuse.
    copy.guids.push_back(readGuid(entries[i].guid).value_or(EFI_GUID{}));
    copy.descriptors[i].Flags = entries[i].flags;
    copy.descriptors[i].Guid = entries[i].guid != 0 ? &copy.guids[i] : nullptr;
  }
  return copy;
}

uint64_t GuestPei::installPpi(const StubCall& call) {
  const uint32_t list = call.arg(1);
  const std::vector<GuestDescriptor> entries = readDescriptorList(list);
  HostList<EFI_PEI_PPI_DESCRIPTOR>& copy = hostListOf(ppiLists_, entries);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    copy.descriptors[i].Ppi = hostInterface(entries[i].target);
    // Recorded before InstallPpi, because the core may run notifications from inside it, and the
    // guest may then locate this very descriptor and must get its own address back.
    guestViews_[&copy.descriptors[i]] = entries[i].address;
  }
  const EFI_PEI_SERVICES& host = session_.pei().table();
  return guest::guestStatus(host.InstallPpi(hostServices(call.arg(0)), list != 0 ? copy.descriptors.data() : nullptr));
}

uint64_t GuestPei::notifyPpi(const StubCall& call) {
  const uint32_t list = call.arg(1);
  const std::vector<GuestDescriptor> entries = readDescriptorList(list);
  HostList<EFI_PEI_NOTIFY_DESCRIPTOR>& copy = hostListOf(notifyLists_, entries);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // A null function stays null, so that the core refuses it as it would
    // the host build's.
    copy.descriptors[i].Notify = entries[i].target != 0 ? &GuestNotify::run : nullptr;
    // Must be in place before NotifyPpi: if the PPI is already installed, the core can run the
    // notification at once, and runNotification() throws for a descriptor it does not know.
    notifications_[&copy.descriptors[i]] = {entries[i].address, entries[i].target};
  }
  const EFI_PEI_SERVICES& host = session_.pei().table();
  return guest::guestStatus(host.NotifyPpi(hostServices(call.arg(0)), list != 0 ? copy.descriptors.data() : nullptr));
}

uint64_t GuestPei::locatePpi(const StubCall& call) {
  const std::optional<EFI_GUID> guid = readGuid(call.arg(1));
  const uint32_t descriptorOut = call.arg(3);
  const uint32_t ppiOut = call.arg(4);
  auto* descriptor = static_cast<EFI_PEI_PPI_DESCRIPTOR*>(unwrittenPointer());
  void* ppi = unwrittenPointer();
  const EFI_PEI_SERVICES& host = session_.pei().table();
  const EFI_STATUS status = host.LocatePpi(hostServices(call.arg(0)), guid ? &*guid : nullptr, call.arg(2),
                                           descriptorOut != 0 ? &descriptor : nullptr, ppiOut != 0 ? &ppi : nullptr);
  // Whether to write depends on what the core did to the pointer, not on the status. An untouched
  // out-parameter stays as the guest had it, and a null becomes 0.
  if (ppiOut != 0 && ppi != unwrittenPointer()) cpu_.write32(ppiOut, guestInterface(ppi, "LocatePpi"));
  if (descriptorOut != 0 && descriptor != unwrittenPointer()) {
    cpu_.write32(descriptorOut, guestDescriptor(descriptor, "LocatePpi"));
  }
  return guest::guestStatus(status);
}

// The core decides on the request, but the guest gets a block of its own from allocate(), because
// it cannot reach host memory. The two blocks are not kept in step afterwards.
uint64_t GuestPei::allocatePool(const StubCall& call) {
  const uint32_t size = call.arg(1);
  const uint32_t out = call.arg(2);
  void* buffer = unwrittenPointer();
  const EFI_PEI_SERVICES& host = session_.pei().table();
  const EFI_STATUS status = host.AllocatePool(hostServices(call.arg(0)), size, out != 0 ? &buffer : nullptr);
  if (out != 0 && buffer != unwrittenPointer()) {
    uint32_t guest = 0;
    if (buffer != nullptr) {
      // The guest's block starts as the host core filled its own.
      guest = allocate(size);
      cpu_.write(guest, buffer, size);
    }
    cpu_.write32(out, guest);
  }
  return guest::guestStatus(status);
}

void GuestPei::copyHobListToGuest() {
  const std::span<const uint8_t> list = session_.pei().hobListBytes();
  // Overwrites the guest's whole view of the list, so guest changes must be fetched by
  // syncHobsToCore() first. The cap keeps a longer list from running into the pool.
  cpu_.write(hobBase_, list.data(), std::min(list.size(), hobCapacity_));
}

void GuestPei::syncHobsToCore() {
  // Covers the HOBs the guest created through createHob(), each over its full length, header
  // included.
  for (const HobMirror& hob : hobs_) cpu_.read(hob.guest, hob.host, hob.size);
}

uint64_t GuestPei::createHob(const StubCall& call) {
  const uint32_t out = call.arg(3);
  void* hob = unwrittenPointer();
  // The order matters: fetch the guest's edits, let the core append, then copy everything back.
  // Without the first step the copy would undo what the guest wrote into earlier HOBs.
  syncHobsToCore();
  const EFI_PEI_SERVICES& host = session_.pei().table();
  const EFI_STATUS status = host.CreateHob(hostServices(call.arg(0)), static_cast<UINT16>(call.arg(1)),
                                           static_cast<UINT16>(call.arg(2)), out != 0 ? &hob : nullptr);
  copyHobListToGuest();
  if (out != 0 && hob != unwrittenPointer()) {
    uint32_t guest = 0;
    if (hob != nullptr) {
      const auto* base = static_cast<const uint8_t*>(session_.pei().hobList());
      // The guest's list is a byte copy of the core's, so an offset holds on both sides: a HOB
      // 0x60 bytes into the list lies at 0xFEF01060.
      const std::size_t offset = static_cast<const uint8_t*>(hob) - base;
      EFI_HOB_GENERIC_HEADER header{};
      std::memcpy(&header, hob, sizeof header);
      guest = hobBase_ + static_cast<uint32_t>(offset);
      // The length comes from the finished header, not from the guest's argument, so it is the
      // size the core really gave the HOB.
      hobs_.push_back({static_cast<uint8_t*>(hob), guest, header.HobLength});
    }
    cpu_.write32(out, guest);
  }
  return guest::guestStatus(status);
}

uint64_t GuestPei::getHobList(const StubCall& call) {
  const uint32_t out = call.arg(1);
  void* list = unwrittenPointer();
  // Same order as in createHob(), so the refreshed list the guest is about to walk contains its
  // own edits.
  syncHobsToCore();
  const EFI_PEI_SERVICES& host = session_.pei().table();
  const EFI_STATUS status = host.GetHobList(hostServices(call.arg(0)), out != 0 ? &list : nullptr);
  copyHobListToGuest();
  if (out != 0 && list != unwrittenPointer()) cpu_.write32(out, list != nullptr ? hobBase_ : 0);
  return guest::guestStatus(status);
}

uint64_t GuestPei::reportStatusCode(const StubCall& call) {
  const std::optional<EFI_GUID> callerId = readGuid(call.arg(4));
  const uint32_t data = call.arg(5);
  // The data header, then as much of the data as the core keeps.
  std::vector<uint64_t> storage;
  if (data != 0) {
    uint8_t header[guest::kStatusCodeDataHeaderSize];
    cpu_.read(data, header, sizeof header);
    // Both sizes are little-endian 16-bit values: bytes 0x14 0x00 give 20.
    const uint16_t headerSize = static_cast<uint16_t>(header[0] | header[1] << 8);
    const uint16_t size = static_cast<uint16_t>(header[2] | header[3] << 8);
    // With a header size of 20 and 8 bytes of data, 28 bytes are read. A header size below 20 is
    // invalid: only the 20 header bytes are passed on, unchanged, for the core to judge.
    const std::size_t length = std::max<std::size_t>(headerSize, sizeof header) +
                               (headerSize >= sizeof header ? std::min<std::size_t>(size, kMaxStatusCodeDataBytes) : 0);
    // Whole 64-bit words give the alignment the host structure needs; 28 bytes take 4 words, and
    // the last 4 bytes stay zero.
    storage.assign((length + 7) / 8, 0);
    cpu_.read(data, storage.data(), length);
  }
  const EFI_PEI_SERVICES& host = session_.pei().table();
  // The core sees a local copy of the record, so its data pointer holds only until this call
  // returns.
  return guest::guestStatus(host.ReportStatusCode(
      hostServices(call.arg(0)), call.arg(1), call.arg(2), call.arg(3), callerId ? &*callerId : nullptr,
      data != 0 ? reinterpret_cast<const EFI_STATUS_CODE_DATA*>(storage.data()) : nullptr));
}

}  // namespace tvx::sim

// The PEI environment as the IA32 image sees it: the services table and its
// pointer below the IDT, the other modules' PPIs, PPI and notify descriptor
// lists, pool and HOBs, all as real PI structures in guest memory (4-byte
// pointers), with every function pointer on a stub slot.
//
// It adapts rather than reimplements: each stub reads its arguments the
// IA32 way, turns guest structures into host ones and calls the very
// services table and PPI interfaces that the host build calls, so the PEI
// core, the PCD database and the platform modules behave the same for both
// builds. Host pointers that go back to the guest (located interfaces,
// descriptors, pool, HOBs, PCD buffers, topology nodes) are translated to
// guest addresses of their guest views.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "sim/boot/BootSession.h"
#include "sim/common/PeiAbi.h"
#include "sim/cpu/EmulatedCpu.h"

namespace tvx::sim {

class GuestPei {
 public:
  // Builds the guest structures in the processor's memory for the PEI core
  // and the platform PPIs of `session` (installed by then). Both must
  // outlive it; it binds itself to the calling thread until destroyed.
  GuestPei(EmulatedCpu& cpu, BootSession& session);
  ~GuestPei();
  GuestPei(const GuestPei&) = delete;
  GuestPei& operator=(const GuestPei&) = delete;

  // Runs the image's _ModuleEntryPoint(FileHandle, PeiServices) as the PEI
  // core does, and returns its status (widened to the host's EFI_STATUS).
  EFI_STATUS callEntry();

  // Runs a guest function from the PEI core's side (with the session bound
  // to the thread) and returns EDX:EAX; the HOBs the guest wrote reach the
  // core's list whatever happens.
  uint64_t call(uint32_t function, std::initializer_list<uint32_t> arguments);

  // The guest's PeiServices argument: the address of the table pointer.
  uint32_t servicesPointer() const { return servicesPointer_; }

 private:
  struct NotifyRecord {
    uint32_t guestDescriptor;
    uint32_t notify;
  };
  struct HobMirror {
    uint8_t* host;
    uint32_t guest;
    std::size_t size;
  };
  struct PcdBuffer {
    uint32_t guest;
    std::size_t capacity;
  };
  // A host copy of a guest descriptor list, contiguous as the core walks it.
  template <typename Descriptor>
  struct HostList {
    std::vector<Descriptor> descriptors;
    std::vector<EFI_GUID> guids;
  };
  // One entry of a guest PPI or notify descriptor list.
  struct GuestDescriptor {
    uint32_t address;
    uint32_t flags;
    uint32_t guid;
    uint32_t target;  // the interface, or the notify function
  };

  friend struct GuestNotify;

  void buildServicesTable();
  void buildPlatformPpis();
  void addService(std::size_t hostOffset, std::string name, EmulatedCpu::Handler handler);

  // Enters the permanent-memory phase once the memory-discovered PPI is
  // installed: permanent RAM mapped, stack and pool there from then on.
  void followMemoryPhase();
  EFI_STATUS runNotification(const EFI_PEI_NOTIFY_DESCRIPTOR* descriptor, const void* ppi);

  // Services
  std::vector<GuestDescriptor> readDescriptorList(uint32_t list) const;
  // A new host list with the entries' flags and GUIDs filled in.
  template <typename Descriptor>
  HostList<Descriptor>& hostListOf(std::deque<HostList<Descriptor>>& lists,
                                   const std::vector<GuestDescriptor>& entries);
  uint64_t installPpi(const StubCall& call);
  uint64_t locatePpi(const StubCall& call);
  uint64_t notifyPpi(const StubCall& call);
  uint64_t allocatePool(const StubCall& call);
  uint64_t createHob(const StubCall& call);
  uint64_t getHobList(const StubCall& call);
  uint64_t reportStatusCode(const StubCall& call);

  // Translations
  const EFI_PEI_SERVICES** hostServices(uint32_t guestServices) const;
  std::optional<EFI_GUID> readGuid(uint32_t address) const;
  uint32_t placeGuid(const EFI_GUID& guid);
  const void* hostInterface(uint32_t guest);
  uint32_t guestInterface(const void* host, const char* service);
  uint32_t guestDescriptor(const EFI_PEI_PPI_DESCRIPTOR* host, const char* service);
  uint32_t guestPcdBuffer(void* host, std::size_t size);
  uint32_t allocate(std::size_t size);
  void syncHobsToCore();
  void copyHobListToGuest();

  EmulatedCpu& cpu_;
  BootSession& session_;
  GuestPei* previous_;

  uint32_t servicesPointer_ = 0;
  uint32_t hobBase_ = 0;
  std::size_t hobCapacity_ = 0;
  uint32_t poolNext_ = 0;
  uint32_t poolEnd_ = 0;
  bool permanent_ = false;
  uint32_t fileHandle_ = 0;

  std::unordered_map<const void*, uint32_t> guestViews_;  // host interface or descriptor -> guest address
  std::unordered_map<uint32_t, const void*> hostViews_;   // guest interface -> host interface or handle
  std::deque<uint32_t> handles_;                          // host stand-ins for interfaces the guest installed
  std::deque<HostList<EFI_PEI_PPI_DESCRIPTOR>> ppiLists_;
  std::deque<HostList<EFI_PEI_NOTIFY_DESCRIPTOR>> notifyLists_;
  std::unordered_map<const void*, NotifyRecord> notifications_;  // by host notify descriptor
  std::vector<HobMirror> hobs_;
  std::unordered_map<const void*, PcdBuffer> pcdBuffers_;
  // The PCI topology records as the guest walks them.
  uint32_t topologyRecords_ = 0;
};

}  // namespace tvx::sim

// The other platform modules' PPIs as the image sees them: constant guest
// tables in the platform area whose members are stubs calling the members
// of the host interfaces, so that both builds meet the same PCD database,
// stall, topology and configuration-port writer.
#include <array>
#include <cstring>

#include "sim/cpu/GuestAbi.h"
#include "sim/cpu/GuestLayout.h"
#include "sim/cpu/GuestPei.h"
#include "sim/pei/DeviceConfigPpi.h"
#include "sim/pei/PcdPpi.h"
#include "sim/pei/PciTopologyPpi.h"
#include "sim/pei/PeiCore.h"
#include "sim/pei/PlatformModules.h"
#include "sim/pei/PlatformTopologyPeiPpi.h"
#include "sim/pei/StallPpi.h"

namespace tvx::sim {

namespace {

// A stand-in that lies in no topology buffer: a guest node pointer outside
// the records is foreign to the host walk as well.
const UINT8 kForeignNode = 0;

}  // namespace

// Publishes one guest table per host PPI through publish, whose two maps the other methods use to
// translate interface pointers. Each table slot holds a stub address or a plain value, in the
// member order of the host structure. The stubs run long after this function returns, so they hold
// references to the host interfaces and this object, and these must live as long as the stubs do.
void GuestPei::buildPlatformPpis() {
  // Each guest table is built once, for the host interface it mirrors.
  auto publish = [this](const void* host, const std::vector<uint32_t>& fields) {
    // Each field takes one 4-byte guest slot, whatever the host's pointer size: the two-field
    // stall table is 8 bytes long.
    const uint32_t guest = cpu_.addPlatformData(fields.data(), fields.size() * guest::kPointerSize);
    // Both directions are needed: a host interface handed to the guest becomes its table address,
    // and the This pointer a guest passes to a stub is turned back by hostInterface.
    guestViews_[host] = guest;
    hostViews_[guest] = host;
  };

  const EFI_PEI_PCD_PPI& pcd = pcdPpi();
  auto pcdStub = [this](const char* name, EmulatedCpu::Handler handler) {
    return cpu_.addStub(std::string("PCD PPI ") + name, std::move(handler));
  };
  // A PCD member's token space, read from the guest (null stays null).
  struct Space {
    std::optional<EFI_GUID> guid;
    // The pointer leads into this Space, so it is valid only while the Space lives. In the
    // one-line stubs the temporary lasts until the host call has returned.
    const EFI_GUID* get() const { return guid ? &*guid : nullptr; }
  };
  auto space = [this](const StubCall& c) { return Space{readGuid(c.arg(0))}; };
  // The guest calls members by offset, so the order here must be that of EFI_PEI_PCD_PPI: SetSku
  // is at 0, Get8 at 4, Get16 at 8 and GetPtr at 20. A stub added or dropped in the middle would
  // shift all later ones.
  publish(
      &pcd,
      {
          pcdStub("SetSku",
                  [&pcd](const StubCall& c) {
                    pcd.SetSku(c.arg(0));
                    return uint64_t{0};
                  }),
          pcdStub("Get8", [&pcd, space](const StubCall& c) { return pcd.Get8(space(c).get(), c.arg(1)); }),
          pcdStub("Get16", [&pcd, space](const StubCall& c) { return pcd.Get16(space(c).get(), c.arg(1)); }),
          pcdStub("Get32", [&pcd, space](const StubCall& c) { return pcd.Get32(space(c).get(), c.arg(1)); }),
          pcdStub("Get64", [&pcd, space](const StubCall& c) { return pcd.Get64(space(c).get(), c.arg(1)); }),
          pcdStub("GetPtr",
                  [this, &pcd, space](const StubCall& c) {
                    // Kept in a local because two host calls use the same GUID pointer.
                    const Space tokenSpace = space(c);
                    void* buffer = pcd.GetPtr(tokenSpace.get(), c.arg(1));
                    if (buffer == nullptr) return uint64_t{0};
                    // The host pointer means nothing to the guest, so it gets the address of a
                    // guest copy, sized by asking GetSize for the same token.
                    return uint64_t{guestPcdBuffer(buffer, pcd.GetSize(tokenSpace.get(), c.arg(1)))};
                  }),
          pcdStub("GetBool", [&pcd, space](const StubCall& c) { return pcd.GetBool(space(c).get(), c.arg(1)); }),
          pcdStub("GetSize",
                  [&pcd, space](const StubCall& c) {
                    return uint64_t{static_cast<uint32_t>(pcd.GetSize(space(c).get(), c.arg(1)))};
                  }),
          pcdStub("Set8",
                  [&pcd, space](const StubCall& c) {
                    // An IA32 argument fills a 4-byte slot however small its type, and only the
                    // low part counts: a slot of 0x134 stores 0x34.
                    return guest::guestStatus(pcd.Set8(space(c).get(), c.arg(1), static_cast<UINT8>(c.arg(2))));
                  }),
          pcdStub("Set16",
                  [&pcd, space](const StubCall& c) {
                    return guest::guestStatus(pcd.Set16(space(c).get(), c.arg(1), static_cast<UINT16>(c.arg(2))));
                  }),
          pcdStub("Set32",
                  [&pcd, space](const StubCall& c) {
                    return guest::guestStatus(pcd.Set32(space(c).get(), c.arg(1), c.arg(2)));
                  }),
          pcdStub("Set64",
                  [&pcd, space](const StubCall& c) {
                    // A 64-bit value takes two 4-byte slots, so arg64(2) covers arguments 2 and 3.
                    return guest::guestStatus(pcd.Set64(space(c).get(), c.arg(1), c.arg64(2)));
                  }),
          pcdStub("SetPtr",
                  [this, &pcd, space](const StubCall& c) {
                    const Space tokenSpace = space(c);
                    const uint32_t sizeAt = c.arg(2);
                    const uint32_t bufferAt = c.arg(3);
                    // The guest's UINTN is 4 bytes wide, so it is read into a host variable
                    // instead of passing its address on.
                    UINTN size = sizeAt != 0 ? cpu_.read32(sizeAt) : 0;
                    // The database checks the size before it reads; a size
                    // larger than any PCD is handed on with no bytes behind it.
                    std::vector<uint8_t> bytes;
                    if (bufferAt != 0 && size <= guest::kTemporaryRamSize) {
                      bytes.resize(size);
                      cpu_.read(bufferAt, bytes.data(), bytes.size());
                    }
                    const EFI_STATUS status = pcd.SetPtr(tokenSpace.get(), c.arg(1), sizeAt != 0 ? &size : nullptr,
                                                         bufferAt != 0 ? bytes.data() : nullptr);
                    // Written back whatever the status, so that a size changed by the database
                    // reaches the guest on failure too.
                    if (sizeAt != 0) cpu_.write32(sizeAt, static_cast<uint32_t>(size));
                    return guest::guestStatus(status);
                  }),
          pcdStub("SetBool",
                  [&pcd, space](const StubCall& c) {
                    return guest::guestStatus(pcd.SetBool(space(c).get(), c.arg(1), static_cast<BOOLEAN>(c.arg(2))));
                  }),
          pcdStub("CallbackOnSet",
                  [&pcd, space](const StubCall& c) {
                    return guest::guestStatus(pcd.CallbackOnSet(space(c).get(), c.arg(1), nullptr));
                  }),
          pcdStub("CancelCallback",
                  [&pcd, space](const StubCall& c) {
                    return guest::guestStatus(pcd.CancelCallback(space(c).get(), c.arg(1), nullptr));
                  }),
          pcdStub("GetNextToken",
                  [&pcd, space](const StubCall& c) {
                    return guest::guestStatus(pcd.GetNextToken(space(c).get(), nullptr));
                  }),
          pcdStub("GetNextTokenSpace",
                  [&pcd](const StubCall&) { return guest::guestStatus(pcd.GetNextTokenSpace(nullptr)); }),
      });

  const EFI_PEI_STALL_PPI& stall = stallPpi();
  publish(&stall,
          {static_cast<uint32_t>(stall.Resolution), cpu_.addStub("Stall PPI Stall", [this, &stall](const StubCall& c) {
             // The services pointer and This are translated back to host ones; the third argument
             // is a plain number and passes unchanged.
             return guest::guestStatus(stall.Stall(
                 hostServices(c.arg(0)), static_cast<const EFI_PEI_STALL_PPI*>(hostInterface(c.arg(1))), c.arg(2)));
           })});

  const PLATFORM_TOPOLOGY_PEI_PPI& topology = platformTopologyPeiPpi();
  std::vector<uint32_t> hooks;
  for (std::size_t i = 0; i < PLATFORM_TOPOLOGY_HOOKS_BEFORE_GPIO_INIT; ++i) {
    hooks.push_back(cpu_.addStub("PlatformTopologyPeiPpi hook " + std::to_string(i + 1),
                                 [hook = topology.Hooks[i]](const StubCall&) {
                                   hook();
                                   return uint64_t{0};
                                 }));
  }
  // Goes in after the loop because its slot follows the numbered hooks in the table.
  hooks.push_back(cpu_.addStub("PlatformTarvexGpioInit", [&topology](const StubCall&) {
    return guest::guestStatus(topology.PlatformTarvexGpioInit());
  }));
  publish(&topology, hooks);

  // The topology's node records, copied once: the guest reads them where
  // GetNextTopologyNode points it.
  const PciTopology& nodes = session_.platform().pciTopology();
  const std::span<const uint8_t> records = nodes.records();
  // Stays 0 when there are no records; the stub below then treats every non-null guest node as
  // foreign.
  topologyRecords_ = records.empty() ? 0 : cpu_.addPlatformData(records.data(), records.size());
  const PCI_TOPOLOGY_PPI& pciTopology = pciTopologyPpi();
  publish(&pciTopology,
          {cpu_.addStub("PciTopologyPpi GetNextTopologyNode", [this, &pciTopology, records](const StubCall& c) {
            const uint32_t nodeAt = c.arg(1);
            const UINT8* node = nullptr;
            // Three cases stay apart: no node variable passes a null pointer, a variable holding 0
            // passes a null node, and any other value is translated.
            if (nodeAt != 0) {
              const uint32_t guestNode = cpu_.read32(nodeAt);
              if (guestNode != 0) {
                // With 0x40 bytes of records at 0x2000, node 0x2010 gives offset 0x10, while
                // 0x2040 gives 0x40, which is past the end and so foreign. An address below the
                // records wraps round in this subtraction, hence the separate lower-bound test.
                const uint32_t offset = guestNode - topologyRecords_;
                node = topologyRecords_ != 0 && guestNode >= topologyRecords_ && offset < records.size()
                           ? records.data() + offset
                           : &kForeignNode;
              }
            }
            const EFI_STATUS status = pciTopology.GetNextTopologyNode(
                static_cast<const PCI_TOPOLOGY_PPI*>(hostInterface(c.arg(0))), nodeAt != 0 ? &node : nullptr, c.arg(2));
            if (nodeAt != 0) {
              const bool inRecords =
                  node != nullptr && node >= records.data() && node < records.data() + records.size();
              // The reverse step: a host node inside the records becomes the guest address at the
              // same offset, and anything else, null included, becomes 0.
              cpu_.write32(nodeAt, inRecords ? topologyRecords_ + static_cast<uint32_t>(node - records.data()) : 0);
            }
            return guest::guestStatus(status);
          })});

  const DEVICE_CONFIG_PPI& deviceConfig = deviceConfigPpi();
  publish(&deviceConfig, {cpu_.addStub("DeviceConfigPpi WriteConfig", [this, &deviceConfig](const StubCall& c) {
    const uint32_t valueAt = c.arg(4);
    UINT8 value = 0;
    // Only one byte is fetched, and the host gets a pointer to the local copy; a null pointer is
    // passed on as null.
    if (valueAt != 0) cpu_.read(valueAt, &value, 1);
    return guest::guestStatus(deviceConfig.WriteConfig(static_cast<const DEVICE_CONFIG_PPI*>(hostInterface(c.arg(0))),
                                                       static_cast<UINT8>(c.arg(1)), static_cast<UINT8>(c.arg(2)),
                                                       static_cast<UINT8>(c.arg(3)), valueAt != 0 ? &value : nullptr));
  })});
}

// Called by the GetPtr stub. Buffers are keyed by the host address, so repeated calls for an
// unchanged location return the same guest address.
uint32_t GuestPei::guestPcdBuffer(void* host, std::size_t size) {
  // The guest's copy of a VOID* PCD, refreshed at every GetPtr; it moves
  // only when the value outgrows it.
  PcdBuffer& buffer = pcdBuffers_[host];
  // A new map entry starts at guest address 0, meaning no buffer yet. A value of 12 bytes gets a
  // buffer of 12; at 8 bytes it is reused, and at 20 a new one is allocated.
  if (buffer.guest == 0 || buffer.capacity < size) {
    // An empty value still asks for one byte, so the allocation is never of size zero.
    buffer.capacity = std::max<std::size_t>(size, 1);
    buffer.guest = allocate(buffer.capacity);
  }
  // Copies from host to guest only, so bytes the guest changed in its copy are overwritten by the
  // next GetPtr.
  if (size != 0) cpu_.write(buffer.guest, host, size);
  return buffer.guest;
}

}  // namespace tvx::sim

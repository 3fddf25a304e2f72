// Auditing the region locks on copies of the NVRAM and its protection.
#include "sim/boot/LockAudit.h"

#include <array>
#include <utility>

#include "sim/common/StatusText.h"
#include "sim/devices/ConfigPort.h"
#include "sim/devices/Nvram.h"
#include "sim/devices/RegionProtection.h"

namespace tvx::sim {

namespace {

// The regions as the BIOS NVRAM lays them out, with the descriptor index
// and the protection bit each must carry.
struct Region {
  const char* name;
  unsigned index;
  uint32_t bit;
  uint64_t first;
  uint64_t last;
};

constexpr std::array<Region, 2> kRegions = {{
    {"hidden", 0, RegionProtection::kHidden, 0x10000, 0x13FFF},
    {"read-only", 2, RegionProtection::kReadOnly, 0x14000, 0x17FFF},
}};

// One host path to the NVRAM, writing `value` at `offset` of `nvram`.
struct Path {
  const char* name;
  void (*write)(Nvram& nvram, uint64_t offset, uint8_t value);
};

void throughLinearWindow(Nvram& nvram, uint64_t offset, uint8_t value) {
  nvram.memWrite(offset, 1, value);
}

// Function 0's paged registers: the page, then its data register.
void throughFn0Pages(Nvram& nvram, uint64_t offset, uint8_t value) {
  const auto page = static_cast<uint16_t>(offset / NvramPaging::kDataSize);
  const auto reg = static_cast<unsigned>(NvramPaging::kData + offset % NvramPaging::kDataSize);
  if (const auto byte = NvramPaging::byteOf(reg, page)) nvram.write(*byte, value);
}

// The configuration port: logical device 0x0B, its page registers, then the
// data register.
void throughConfigPort(Nvram& nvram, uint64_t offset, uint8_t value) {
  ConfigPort port(nvram);
  const auto page = static_cast<uint16_t>(offset / NvramPaging::kDataSize);
  const auto registerWrite = [&](uint8_t reg, uint8_t data) {
    port.writeByte(ConfigPort::kIndexPort, reg);
    port.writeByte(ConfigPort::kDataPort, data);
  };
  registerWrite(ConfigPort::kLogicalDeviceSelect, ConfigPort::kNvramDevice);
  registerWrite(NvramPaging::kPageLow, static_cast<uint8_t>(page));
  registerWrite(NvramPaging::kPageHigh, static_cast<uint8_t>(page >> 8));
  registerWrite(static_cast<uint8_t>(NvramPaging::kData + offset % NvramPaging::kDataSize), value);
}

constexpr std::array<Path, 3> kPaths = {{
    {"the linear window", &throughLinearWindow},
    {"function 0's paged registers", &throughFn0Pages},
    {"the configuration port", &throughConfigPort},
}};

// The first failure the audit names the region in; none: the region is locked.
const std::string* firstFailureOf(const LockAuditRecord& audit, const Region& region) {
  const std::string name = std::string(region.name) + " region";
  for (const std::string& failure : audit.failures) {
    if (failure.find(name) != std::string::npos) return &failure;
  }
  return nullptr;
}

}  // namespace

std::vector<std::string> locksLost(const LockAuditRecord& reference, const LockAuditRecord& audit) {
  std::vector<std::string> lost;
  for (const Region& region : kRegions) {
    const std::string* failure = firstFailureOf(audit, region);
    if (failure != nullptr && firstFailureOf(reference, region) == nullptr) lost.push_back(*failure);
  }
  return lost;
}

LockAuditRecord auditLocks(Server& server) {
  const RegionProtection& live = server.asic().protection();
  LockAuditRecord audit;
  audit.hiddenDescriptor = live.descriptor(0);
  audit.readOnlyDescriptor = live.descriptor(2);

  // The copy: every descriptor as the boot left it. A 32-bit write stores a
  // descriptor by the index it carries, which a zero descriptor does not:
  // the copy's are zero from the start.
  RegionProtection protection(RegionProtectionLayout{});
  for (unsigned index = 0; index < RegionProtection::kDescriptorCount; ++index) {
    if (live.descriptor(index) != 0) protection.ioWrite(RegionProtection::kDescriptor, 4, live.descriptor(index));
  }
  Nvram nvram(std::as_const(server).nvram());
  nvram.setProtection(protection);

  for (const Region& region : kRegions) {
    const uint32_t descriptor = live.descriptor(region.index);
    if ((descriptor & region.bit) == 0) {
      audit.failures.push_back(std::string("descriptor ") + std::to_string(region.index) + " (" + region.name +
                               " region) is " + hex32(descriptor) + ", without its protection bit");
    }
    for (const Path& path : kPaths) {
      for (const uint64_t offset : {region.first, region.last}) {
        const uint8_t before = nvram.bytes().read(offset);
        path.write(nvram, offset, static_cast<uint8_t>(~before));
        if (nvram.bytes().read(offset) != before) {
          audit.failures.push_back(std::string("a write through ") + path.name + " landed in the " + region.name +
                                   " region at " + hexNumber(offset));
          nvram.bytes().write(offset, before);
          break;
        }
      }
    }
  }
  return audit;
}

}  // namespace tvx::sim

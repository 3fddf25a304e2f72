// The management processor's side of the EV-store handshake and the mailbox.
#include "sim/devices/ManagementProcessor.h"

#include <vector>

#include "sim/machine/BootEnded.h"

namespace tvx::sim {

ManagementProcessor::ManagementProcessor(const ManagementProcessorLayout& layout, Nvram& nvram)
    : layout_(layout), nvram_(nvram) {
  reset();
}

void ManagementProcessor::reset() {
  pollsLeft_ = layout_.busyPolls;
  mailbox_ = 0;
  if (layout_.evStoreBusy) nvram_.write(kStoreFlags, nvram_.read(kStoreFlags) | kEvStoreBusy);
  // The processor owns these bytes: it writes them past any host protection.
  PagedImage& store = nvram_.bytes();
  auto keep = [&](uint64_t offset, std::span<const uint8_t> address) {
    std::vector<uint8_t> lastFirst(address.rbegin(), address.rend());
    store.write(offset, lastFirst);
  };
  if (layout_.ipv4) keep(kIpv4, *layout_.ipv4);
  if (layout_.ipv6) keep(kIpv6, *layout_.ipv6);
  if (layout_.ipIndicator) store.write(kIpIndicator, *layout_.ipIndicator);
}

uint8_t ManagementProcessor::readByte(uint16_t offset) {
  if (offset == kMailbox) return mailbox_;
  if (offset != kBusy) return 0xFF;
  ++polls_;
  if (layout_.neverFree) return 1;
  if (pollsLeft_ == 0) return 0;
  // The processor yields only to a BIOS that has raised its request flag.
  if (nvram_.read(kRequestFlag) == 1) --pollsLeft_;
  return 1;
}

void ManagementProcessor::writeByte(uint16_t offset, uint8_t value) {
  if (offset == kBusy) {
    if (value == 0) ++releases_;
    return;
  }
  if (offset != kMailbox) return;
  mailbox_ = value;
  if (value == kPowerCycleKnock) {
    throw BootEnded(BootOutcome::PowerCycle, "the management processor power-cycled the server");
  }
}

}  // namespace tvx::sim

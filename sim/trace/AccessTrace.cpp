// Formatting trace lines.
#include "sim/trace/AccessTrace.h"

#include <algorithm>
#include <cinttypes>
#include <cstdint>

#include "sim/devices/HostBridge.h"
#include "sim/devices/PciExpressWindow.h"
#include "sim/server/Server.h"
#include "sim/trace/HiddenNvramAccess.h"
#include "sim/trace/PciRegisterNames.h"

namespace tvx::sim {

namespace {

// Turns each access and wait into one line of text and passes the lines to the sink in large
// pieces. onAccess names the kind, asks the filter, decodes the address and formats the line; emit
// appends it to the buffer, which flush empties. Decoding reads the server's live state, such as
// the latched configuration address, so it has to happen during the callback and not later. The
// sink, server and filter are held by reference and must outlive the trace; the destructor still
// writes to the sink.
constexpr uint32_t kConfigEnable = 0x80000000;

const char* waitName(WaitKind kind) {
  return kind == WaitKind::Delay ? "delay" : "stall";
}

// "12.345": nanoseconds as microseconds with three decimals.
void formatTime(char (&text)[32], uint64_t nanoseconds) {
  // The remainder is zero-padded: 5007 ns gives "5.007", where an unpadded one would read "5.7".
  std::snprintf(text, sizeof text, "%" PRIu64 ".%03" PRIu64, nanoseconds / 1000, nanoseconds % 1000);
}

}  // namespace

namespace {
constexpr std::size_t kFlushAt = 1 << 16;
}

AccessTrace::AccessTrace(TraceSink& sink, Server& server, const TraceFilter& filter, unsigned boot)
    : sink_(sink), server_(server), filter_(filter), boot_(boot) {
  // emit flushes as soon as the buffer reaches 65536 bytes, so it holds at most 65535 before an
  // append. The extra 512 takes one more line of up to 511 characters without growing the buffer.
  buffer_.reserve(kFlushAt + 512);
}

AccessTrace::~AccessTrace() {
  flush();
}

const char* AccessTrace::header() {
  return "# tvx trace 1: time_us boot kind address length value cost_ns device decoded\n";
}

void AccessTrace::flush() {
  if (buffer_.empty()) return;
  sink_.write(buffer_);
  buffer_.clear();
}

void AccessTrace::emit(const char* line, int length) {
  if (length <= 0) return;
  buffer_.append(line, static_cast<std::size_t>(length));
  // Tested after the append, so a line is never split between two writes to the sink.
  if (buffer_.size() >= kFlushAt) flush();
}

std::string AccessTrace::kindName(const Access& access) {
  const bool io = access.kind == AccessKind::IoRead || access.kind == AccessKind::IoWrite;
  const bool write = access.kind == AccessKind::IoWrite || access.kind == AccessKind::MemoryWrite;
  if (access.block) return write ? "mem-copy-write" : "mem-copy-read";
  return std::string(io ? "io-" : "mmio-") + (write ? "write" : "read") + std::to_string(access.size * 8);
}

std::string AccessTrace::configCycle(uint8_t bus, uint8_t device, uint8_t function, uint16_t reg) {
  PciFunction* target = server_.pci().route(bus, device, function);
  std::string_view name = target == nullptr ? "none" : server_.pciFunctionName(target);
  // The cast tells a bridge (type 1 header) from other functions. It gives null for a null target
  // too, so a cycle that no function answers gets type 0 names.
  std::string_view reg_name = pciRegisterName(reg, dynamic_cast<PciBridge*>(target) != nullptr);
  char text[128];
  // The names are views that need not end in a null, hence the explicit lengths; an empty one
  // prints as "-". Register 0x10 of an unclaimed 05:00.1 gives "05:00.1/none/0x010/bar0".
  std::snprintf(text, sizeof text, "%02x:%02x.%x/%.*s/0x%03x/%.*s", bus, device, function,
                static_cast<int>(name.empty() ? 1 : name.size()), name.empty() ? "-" : name.data(), reg,
                static_cast<int>(reg_name.empty() ? 1 : reg_name.size()), reg_name.empty() ? "-" : reg_name.data());
  return text;
}

std::string AccessTrace::decode(const Access& access) {
  if (access.target == nullptr) return "-";
  switch (access.target->path) {
    case CostClass::ConfigAddress: {
      if (access.address != HostBridge::kConfigAddressPort || access.size != 4) return "-";
      const uint32_t address = static_cast<uint32_t>(access.value);
      if ((address & kConfigEnable) == 0) return "cfg-address=disabled";
      // Bus is bits 16-23, device 11-15, function 8-10, register 2-7. For example 0x8000E218 is
      // bus 0, device 0x1C, function 2, register 0x18.
      return "cfg-address=" + configCycle(static_cast<uint8_t>(address >> 16), (address >> 11) & 0x1F,
                                          (address >> 8) & 0x7, static_cast<uint16_t>(address & 0xFC));
    }
    case CostClass::ConfigData: {
      const uint32_t address = server_.hostBridge().configAddress();
      if ((address & kConfigEnable) == 0) return "cfg=disabled";
      // The latched address selects a dword and the port offset the byte in it: register 0x18
      // latched and an access at the data port plus 2 give 0x1A.
      return "cfg=" +
             configCycle(static_cast<uint8_t>(address >> 16), (address >> 11) & 0x1F, (address >> 8) & 0x7,
                         static_cast<uint16_t>((address & 0xFC) | (access.address - HostBridge::kConfigDataPort)));
    }
    case CostClass::PciExpressConfig: {
      const PciAddress at = PciExpressWindow::decompose(access.address);
      return "cfg=" + configCycle(at.bus, at.device, at.function, at.reg);
    }
    default: {
      char text[32];
      std::snprintf(text, sizeof text, "+0x%" PRIx64, access.address - access.target->base);
      return text;
    }
  }
}

void AccessTrace::onAccess(const Access& access) {
  const std::string kind = kindName(access);
  const std::string_view device = access.target != nullptr ? std::string_view(access.target->name) : "none";
  // Filtering comes before the decoding and formatting, so a dropped access costs neither.
  if (!filter_.keeps(device, kind, access.address)) return;
  const bool io = access.kind == AccessKind::IoRead || access.kind == AccessKind::IoWrite;
  char time[32];
  formatTime(time, access.startNanoseconds);
  char value[24] = "-";
  if (!access.block) {
    std::snprintf(value, sizeof value, "0x%0*" PRIx64, static_cast<int>(access.size * 2), access.value);
  }
  std::string decoded = decode(access);
  // Accesses that can carry password bytes are marked, so that a user can
  // drop them (grep -v ',hidden$') before sharing a trace.
  if (reachesHiddenNvram(server_, access)) decoded += ",hidden";
  char line[512];
  const int length =
      std::snprintf(line, sizeof line, "%s %u %s 0x%0*" PRIx64 " %u %s %" PRIu64 " %.*s %s\n", time, boot_,
                    kind.c_str(), io ? 4 : 8, access.address, access.size, value, access.costNanoseconds,
                    static_cast<int>(device.size()), device.data(), decoded.c_str());
  // snprintf returns the length it wanted, which can exceed the array; the limit keeps emit from
  // reading past the end of the line.
  emit(line, std::min<int>(length, static_cast<int>(sizeof line) - 1));
}

void AccessTrace::onWait(const Wait& wait) {
  const char* kind = waitName(wait.kind);
  // A wait has no address, so a filter with address terms drops it.
  if (!filter_.keeps("-", kind, std::nullopt)) return;
  char time[32];
  formatTime(time, wait.startNanoseconds);
  // Saturates, as the product would otherwise wrap round to a small cost.
  const uint64_t nanoseconds = wait.microseconds > UINT64_MAX / 1000 ? UINT64_MAX : wait.microseconds * 1000;
  char line[128];
  const int length =
      std::snprintf(line, sizeof line, "%s %u %s - - - %" PRIu64 " - -\n", time, boot_, kind, nanoseconds);
  emit(line, std::min<int>(length, static_cast<int>(sizeof line) - 1));
}

}  // namespace tvx::sim

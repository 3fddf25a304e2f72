// A whole first-pass boot of the default server from random CMOS and NVRAM
// contents; the rest of the server is the default scenario's. The boot
// must end with a reported outcome (returned, power cycle, halt,
// breakpoint) within the limits, the simulation must not fail, and the
// module must leave no platform fault (a PCD misuse, an unsupported
// service, an undecodable debug record) that the default boot does not.
//
// Input: a flags byte, the CMOS image (256 bytes, lower bank then upper),
// then NVRAM
// patches over the NVRAM of the default server once it has set up its
// configuration (its first boot's default configuration), each a 3-byte
// little-endian offset (modulo the NVRAM size), a length byte (1 to 256
// bytes) and the bytes. Patches let short inputs reach any area of the
// 768 KiB NVRAM; a patch that breaks what the module trusts takes the boot
// through the default configuration, and only such an input pays for it.
// Unless the flags byte is 1, the EV store's checksum word is made right
// for the patched store (an area size the module accepts), so that patches
// of the store's records reach the trusted boot's readers instead of the
// default configuration a wrong checksum leads to; a mutation of the flags
// byte seldom keeps a wrong checksum.
//
// The boot decodes no message text: its checks need only the records.
#include <algorithm>
#include <array>
#include <span>

#include "fuzz/support/Finding.h"
#include "fuzz/support/FuzzInput.h"
#include "fuzz/support/Servers.h"

using namespace tvx;

namespace {

// The EV store's checksum word made right for the patched store, as the
// module checks it: the word at the area's base (0x1000) and the area size
// (at 0x14) less 2 bytes below its top (0xFFFF) sum to 0, for an area size
// of 0x10 to 0xF000 (others the module refuses without summing).
void repairEvChecksum(sim::PagedImage& nvram) {
  constexpr uint32_t kWord = 0x1000;
  constexpr uint32_t kTop = 0xFFFF;
  uint32_t areaSize = 0;
  for (unsigned i = 0; i < 4; ++i) areaSize |= static_cast<uint32_t>(nvram.read(0x14 + i)) << (8 * i);
  if (areaSize < 0x10 || areaSize > 0xF000) return;
  // Summed a page at a time through a buffer on the stack: no allocation
  // per run.
  std::array<uint8_t, 4096> chunk;
  uint16_t sum = 0;
  for (std::size_t at = kTop + 1 - (areaSize - 2); at <= kTop;) {
    const std::span<uint8_t> part = std::span(chunk).first(std::min<std::size_t>(chunk.size(), kTop + 1 - at));
    nvram.read(at, part);
    for (const uint8_t byte : part) sum = static_cast<uint16_t>(sum + byte);
    at += part.size();
  }
  const auto word = static_cast<uint16_t>(0 - sum);
  nvram.write(kWord, static_cast<uint8_t>(word));
  nvram.write(kWord + 1, static_cast<uint8_t>(word >> 8));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzInput input(data, size);
  const bool keepChecksum = input.u8() == 1;
  sim::Scenario server = fuzz::configuredServer();
  const std::span<const uint8_t> cmos = input.bytes(sim::kCmosSize);
  std::copy(cmos.begin(), cmos.end(), server.server.cmos.begin());
  std::fill(server.server.cmos.begin() + static_cast<std::ptrdiff_t>(cmos.size()), server.server.cmos.end(), 0);
  while (!input.empty()) {
    const std::size_t offset = input.u24() % sim::kNvramSize;
    const std::span<const uint8_t> patch = input.bytes(std::size_t{input.u8()} + 1);
    server.server.nvram.write(offset, patch.first(std::min(patch.size(), sim::kNvramSize - offset)));
  }
  if (!keepChecksum) repairEvChecksum(server.server.nvram);
  fuzz::checkBoot(fuzz::bootServer(server), "the boot from this NVRAM and CMOS");
  return 0;
}

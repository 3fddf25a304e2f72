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
#include <span>

#include "fuzz/support/EvChecksumRepair.h"
#include "fuzz/support/Finding.h"
#include "fuzz/support/FuzzInput.h"
#include "fuzz/support/Servers.h"

using namespace tvx;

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
  // Made right as the module checks it; the configured server's pages that
  // the patches left alone are not summed again.
  static const fuzz::EvChecksumRepair repairEvChecksum(fuzz::configuredServer().server.nvram);
  if (!keepChecksum) repairEvChecksum(server.server.nvram);
  fuzz::checkBoot(fuzz::bootServer(server), "the boot from this NVRAM and CMOS");
  return 0;
}

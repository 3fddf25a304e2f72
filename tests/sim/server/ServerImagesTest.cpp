// The persistent images of servers built from one scenario: the flash is
// shared with the scenario, and each server's NVRAM is its own copy that a
// boot writes without touching the scenario or another server.
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "sim/boot/BootSession.h"
#include "sim/boot/Scenario.h"

namespace tvx::sim {
namespace {

EFI_STATUS EFIAPI WritesNvramThroughTheConfigPort(EFI_PEI_FILE_HANDLE, const EFI_PEI_SERVICES**) {
  Machine& machine = *currentBoot().machine;
  machine.ioWrite(0x2E, 1, 0x07);  // select logical device 0x0B, the NVRAM window
  machine.ioWrite(0x2F, 1, 0x0B);
  machine.ioWrite(0x2E, 1, 0x80);  // NVRAM byte 0 of page 0
  machine.ioWrite(0x2F, 1, 0xA5);
  return EFI_SUCCESS;
}

TEST(ServerImagesTest, ServersShareTheScenariosFlashAndKeepTheirOwnNvram) {
  Scenario scenario = defaultScenario();
  const std::vector<uint8_t> signature = {'$', 'N', 'V', 'H'};
  scenario.server.flash.write(0xFFD40000 - kFlashBase, signature);

  BootSession first(scenario);
  BootSession second(scenario);
  EXPECT_TRUE(first.server().flash().sharesPageWith(scenario.server.flash, 0xFFD40000 - kFlashBase));
  EXPECT_TRUE(second.server().flash().sharesPageWith(scenario.server.flash, 0xFFD40000 - kFlashBase));
  EXPECT_EQ(second.machine().memRead(0xFFD40000, 4), 0x48564E24u);  // "$NVH" as the processor reads it

  first.boot(WritesNvramThroughTheConfigPort);
  EXPECT_EQ(first.server().nvram()[0], 0xA5);
  EXPECT_EQ(second.server().nvram()[0], 0x00);
  EXPECT_EQ(scenario.server.nvram[0], 0x00);
}

// A copy out of the flash is served by the flash at once; it must read what
// byte reads read, across a page boundary and where it runs past the top of
// the address space (those bytes float).
TEST(ServerImagesTest, ABlockCopyFromFlashReadsWhatByteReadsRead) {
  ServerLayout layout;
  for (std::size_t i = 0; i < 64; ++i) layout.flash.write(0x7FF0 + i, static_cast<uint8_t>(i * 5));
  layout.flash.write(kFlashSize - 8, std::string_view("TOPBYTES", 8));
  Server server(layout);
  Machine& m = server.machine();
  struct Copy {
    uint64_t address;
    std::size_t length;
  };
  for (const Copy copy : {Copy{kFlashBase + 0x7FF0, 64}, Copy{0xFFFFFFF8, 8}, Copy{0xFFFFFFFC, 12}}) {
    SCOPED_TRACE(copy.address);
    std::vector<uint8_t> block(copy.length);
    m.memReadBlock(copy.address, block);
    std::vector<uint8_t> bytes;
    for (std::size_t i = 0; i < copy.length; ++i) bytes.push_back(static_cast<uint8_t>(m.memRead(copy.address + i, 1)));
    EXPECT_EQ(block, bytes);
  }
  EXPECT_EQ(m.memRead(0xFFFFFFFC, 4), 0x53455459u);  // "YTES"
}

}  // namespace
}  // namespace tvx::sim

// TvxAsicEarlySetup: the feature enables added to whatever the registers
// hold, in the fixed order of its accesses, then logical device 0 through
// the configuration port; and the enables a boot leaves.
#include "tests/firmware/support/ModuleTest.h"

#include <sstream>

#include <Init/TvxInitPeim/Fn0.h>
#include <Init/TvxInitPeim/SequenceSteps.h>
#include <Library/PeiServicesLib.h>

namespace tvx::test {
namespace {

// Window accesses and port accesses, in the order they were made.
std::vector<std::string> trace(const AccessRecorder& recorder) {
  const uint64_t window = ecamAddress(0, 0x800);
  std::vector<std::string> lines;
  for (const sim::Access& access : recorder.accesses) {
    const bool write = access.kind == sim::AccessKind::MemoryWrite || access.kind == sim::AccessKind::IoWrite;
    std::ostringstream line;
    line << std::hex << std::uppercase << (write ? "write " : "read ");
    if (access.kind == sim::AccessKind::IoRead || access.kind == sim::AccessKind::IoWrite) {
      line << "port " << access.address;
    } else if (access.address >= window && access.address < window + 0x800) {
      line << access.address - window << "/" << access.size;
    } else {
      continue;  // the identifier checks of every Fn0Ppi call
    }
    if (write) line << " = " << access.value;
    lines.push_back(line.str());
  }
  return lines;
}

class EarlySetupTest : public ModuleTest {
 protected:
  uint32_t window32(uint16_t reg) {
    uint32_t value = 0;
    for (unsigned i = 0; i < 4; ++i) value |= uint32_t{server().asic().fn0Window().readByte(reg + i)} << (8 * i);
    return value;
  }
};

TEST_F(EarlySetupTest, AddsTheEnablesInItsOrderThenWritesLogicalDeviceZero) {
  reachAsic();
  sim::AsicRegisterWindow& window = server().asic().fn0Window();
  // Bits the step does not own must survive its read-modify-writes.
  window.writeByte(0xDD, 0xA1);
  window.writeByte(0xDE, 0x21);
  for (unsigned i = 0; i < 4; ++i) window.writeByte(0x188 + i, uint8_t(0x12345601 >> (8 * i)));
  AccessRecorder accesses;
  observe(accesses);

  call([] {
    VOID* DeviceConfig = nullptr;
    ASSERT_EQ(PeiServicesLocatePpi(&gDeviceConfigPpiGuid, 0, nullptr, &DeviceConfig), EFI_SUCCESS);
    TvxAsicEarlySetup(&gTvxFn0Ppi, static_cast<const DEVICE_CONFIG_PPI*>(DeviceConfig));
  });

  session().machine().removeObserver(accesses);
  const std::vector<std::string> expected = {"read DD/1", "read DE/1", "write D0/1 = 8", "write DD/1 = B7",
                                             "write DE/1 = E1", "read 188/4", "write 188/4 = 12345681",
                                             // logical device 0: select it, then register 0x21 <- 1 and 0x20 <- 4
                                             "write port 2E = 7", "write port 2F = 0", "write port 2E = 21",
                                             "write port 2F = 1", "write port 2E = 7", "write port 2F = 0",
                                             "write port 2E = 20", "write port 2F = 4"};
  EXPECT_EQ(trace(accesses), expected);
  EXPECT_TRUE(record().asserts.empty());
}

TEST_F(EarlySetupTest, ABootLeavesTheDefaultEnablesWhereTheSettingsKeepThem) {
  ASSERT_EQ(boot().status, 0u);
  sim::AsicRegisterWindow& window = server().asic().fn0Window();
  EXPECT_EQ(window.readByte(0xD0), 0x08u);
  EXPECT_EQ(window.readByte(0xDD), 0x16u) << "the SNA function on, with bits 4 and 1";
  EXPECT_EQ(window.readByte(0xDE), 0xC0u) << "the UHCI controller on, with bit 7";
  EXPECT_EQ(window32(0x188), 0x80u);
}

}  // namespace
}  // namespace tvx::test

// Whole boots as the serial, CMOS and RTC steps leave them: the console
// UART set up, the clock kept and in its working mode, and a lost battery
// or a bad checksum answered with the CMOS defaults on the first pass only.
#include "tests/firmware/support/ModuleTest.h"

#include "sim/boot/EvStoreImage.h"
#include "sim/common/GuidText.h"
#include "sim/devices/CmosRtc.h"

namespace tvx::test {
namespace {

class SerialCmosBootTest : public ModuleTest {
 protected:
  // A factory default image in flash (area C) whose settings start 0x31,
  // 0x32, ... and the default-binary PCD the load reads.
  // A built-in CMOS image, and no default binary that would come first.
  void giveCmosDefaults() {
    eraseDefaultImages();
    const std::vector<uint8_t> record = {'$', 'C', 'M', 'S', 0x04, 0x00, 0x31, 0x32, 0x33, 0x34};
    std::copy(record.begin(), record.end(), scenario.server.flash.begin() + (0xFF801000 - sim::kFlashBase));
    sim::PcdDefinition defaultBinaryPresent;
    defaultBinaryPresent.space = *sim::parseGuid("90F18F25-4C98-5851-A176-6F8D7E1B36AA");
    defaultBinaryPresent.token = 0xA000000E;
    defaultBinaryPresent.type = sim::PcdType::Boolean;
    scenario.pcds.push_back(defaultBinaryPresent);
  }
  std::string date() {
    std::optional<sim::RtcDateTime> when = server().rtc().dateTime();
    return when ? sim::CmosRtc::isoText(*when) : "none";
  }
};

TEST_F(SerialCmosBootTest, TheDefaultServerGetsItsConsoleUartAndKeepsItsClock) {
  sim::BootRecord record = boot();

  EXPECT_EQ(record.status, 0u);
  EXPECT_EQ(server().com1().divisor(), 1) << "NVRAM: 115200 baud on 0x3F8";
  EXPECT_EQ(server().com1().lineControl(), 0x03);
  EXPECT_TRUE(server().com1().fifosEnabled());
  EXPECT_EQ(server().com2().divisor(), 0);
  EXPECT_EQ(server().cmos()[0x0A], 0x26);
  EXPECT_EQ(server().cmos()[0x0B], 0x02);
  EXPECT_EQ(date(), "2025-06-02T08:30:00");
  EXPECT_EQ(record.rtc, "2025-06-02T08:30:00");
  EXPECT_TRUE(logHas(record, "ChecksumZtCmos "));
  EXPECT_FALSE(logHas(record, "LoadCmosDefaults")) << "the default server's checksum matches";
  // XJSBKT in the default EV store: device 2 at 0x3F8 with IRQ 4, device 8 at
  // 0x2F8 with IRQ 3, both reachable through the LPC bridge.
  EXPECT_EQ(server().logicalDevice(2), (sim::ConfigPort::Placement{true, 0x3F8, 4}));
  EXPECT_EQ(server().logicalDevice(8), (sim::ConfigPort::Placement{true, 0x2F8, 3}));
  EXPECT_TRUE(server().lpcBridge().decodes(0x3F8));
  EXPECT_TRUE(server().lpcBridge().decodes(0x2F8));
  EXPECT_EQ(server().nvram()[0x27C], 0x00) << "XJHDTR 0: no serial redirection";
  EXPECT_TRUE(record.asserts.empty()) << record.asserts.front().description;
}

TEST_F(SerialCmosBootTest, TheEvStoreChoosesTheSerialDevicesAndTheRedirection) {
  std::vector<uint8_t> settings(16, 0);
  settings[2] = 0x43;   // device 2 at 0x3E8, IRQ 4
  settings[10] = 0xFF;  // device 8 goes to the ASIC
  sim::writeEvStore(scenario.server.nvram, sim::kEvAreaMaxSize, {{"XJSBKT", settings}, {"XJHDTR", {0x01}}});

  sim::BootRecord record = boot();

  EXPECT_EQ(server().logicalDevice(2), (sim::ConfigPort::Placement{true, 0x3E8, 4}));
  EXPECT_EQ(server().logicalDevice(8), sim::ConfigPort::Placement{}) << "left at power-on";
  EXPECT_EQ(server().fn0IoRegister(0xDE) & 0x10, 0x10);
  EXPECT_TRUE(server().lpcBridge().decodes(0x3E8));
  EXPECT_EQ(server().nvram()[0x27C], 0x01);
}

TEST_F(SerialCmosBootTest, ALostBatteryIsRecordedAndTheDefaultsLoaded) {
  scenario.server.rtc.batteryLost = true;
  scenario.server.cmos[sim::kCmosBankSize + 0x10] = 0x77;
  giveCmosDefaults();

  sim::BootRecord record = boot();

  EXPECT_EQ(record.status, 0u);
  // The entry asserts the RTC constructor's status.
  EXPECT_TRUE(std::any_of(record.asserts.begin(), record.asserts.end(), [](const sim::LoggedAssertion& assertion) {
    return assertion.file == "Init/TvxInitPeim/TvxInitPeim.cpp" && assertion.description == "!EFI_ERROR (Status)";
  }));
  EXPECT_TRUE(logHas(record, "SetRtcPowerLostBit: Battery power lost!"));
  EXPECT_EQ(server().nvram()[0x6B] & 0x01, 0x01);
  EXPECT_EQ(server().cmos()[0x10], 0x31);
  EXPECT_EQ(server().cmos()[0x13], 0x34);
  EXPECT_EQ(server().cmos()[sim::kCmosBankSize + 0x10], 0x00) << "the upper bank is cleared";
}

TEST_F(SerialCmosBootTest, ALaterPassLeavesABadChecksumAlone) {
  scenario.server.cmos[0x20] = 0x01;  // the checksum bytes say 0
  giveCmosDefaults();
  scenario.server.asic.resetSequence = 0x01;

  sim::BootRecord record = boot();

  EXPECT_FALSE(logHas(record, "ChecksumZtCmos "));
  EXPECT_EQ(server().cmos()[0x20], 0x01);
  EXPECT_EQ(server().cmos()[0x10], 0x00);
}

TEST_F(SerialCmosBootTest, ABadChecksumOnTheFirstPassLoadsTheDefaults) {
  scenario.server.cmos[0x20] = 0x01;
  giveCmosDefaults();

  sim::BootRecord record = boot();

  EXPECT_TRUE(logHas(record, "LoadCmosDefaults"));
  EXPECT_EQ(server().cmos()[0x10], 0x31);
  EXPECT_EQ(server().cmos()[0x20], 0x01) << "beyond the record's four bytes";
  EXPECT_EQ(server().cmos()[0x2E], 0x00);
  EXPECT_EQ(server().cmos()[0x2F], 0x31 + 0x32 + 0x33 + 0x34 + 0x01) << "the checksum is valid again";
  EXPECT_FALSE(logHas(record, "SetRtcPowerLostBit: Battery power lost!"));
}

}  // namespace
}  // namespace tvx::test

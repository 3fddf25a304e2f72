// The scan-chain library: reads through the installed ScanChainPpi, and the
// maintenance-switch readers' bit positions and their "exactly 1" rule.
#include "tests/firmware/support/ModuleTest.h"

#include <Library/ScanChainLib.h>

namespace tvx::test {
namespace {

using ScanChainLibTest = ModuleTest;

TEST_F(ScanChainLibTest, WithoutTheScanChainPpiTheLocateStatusIsReturnedAndNamed) {
  UINT8 Value = 0xEE;
  EFI_STATUS Status = EFI_SUCCESS;
  call([&] { Status = ScanChainLibMemIdRead(0, 0, 7, &Value); });
  EXPECT_EQ(Status, EFI_NOT_FOUND);
  EXPECT_EQ(Value, 0xEE);
  EXPECT_TRUE(logHas(record(), "ScanChainLibMemIdRead: Unable to locate scan chain protocol, Not Found"));
}

struct SwitchReader {
  const char* name;
  EFI_STATUS(EFIAPI* read)(BOOLEAN*);
  unsigned byte, bit;
};

constexpr SwitchReader kSwitches[] = {
    {"Switch1", ReadMaintenanceSwitch1, 0, 0}, {"Switch2", ReadMaintenanceSwitch2, 0, 1},
    {"Switch3", ReadMaintenanceSwitch3, 0, 2}, {"Switch4", ReadMaintenanceSwitch4, 0, 3},
    {"Switch5", ReadMaintenanceSwitch5, 0, 4}, {"Switch6", ReadMaintenanceSwitch6, 0, 5},
    {"Switch7", ReadMaintenanceSwitch7, 0, 6}, {"Switch12", ReadMaintenanceSwitch12, 1, 3},
};

// Each chain sets a different half of the switches, so a reader on the
// wrong bit disagrees with one of them.
class SwitchTest : public ModuleTest, public ::testing::WithParamInterface<std::vector<uint8_t>> {};

TEST_P(SwitchTest, EachReaderGivesItsBitOfTheChain) {
  scenario.server.asic.scanChain.bytes = GetParam();
  bootUnlocked();  // a later pass: the switches are read here only
  for (const SwitchReader& reader : kSwitches) {
    BOOLEAN Value = FALSE;
    EFI_STATUS Status = EFI_DEVICE_ERROR;
    call([&] { Status = reader.read(&Value); });
    EXPECT_EQ(Status, EFI_SUCCESS) << reader.name;
    EXPECT_EQ(Value != FALSE, ((GetParam()[reader.byte] >> reader.bit) & 1) != 0) << reader.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Chains, SwitchTest,
                         ::testing::Values(std::vector<uint8_t>{0x55, 0xF7}, std::vector<uint8_t>{0xAA, 0x08}),
                         [](const ::testing::TestParamInfo<std::vector<uint8_t>>& test) {
                           return test.param[0] == 0x55 ? "OddSwitches" : "EvenSwitchesAndTwelve";
                         });

TEST_F(ScanChainLibTest, AFailedReadLeavesFalseWhateverTheValueHeld) {
  scenario.server.asic.scanChain.bytes = {0xFF};  // byte 1, where switch 12 lives, is missing
  bootUnlocked();                                 // a later pass: the switches are read here only
  BOOLEAN Value = 2;
  EFI_STATUS Status = EFI_SUCCESS;
  call([&] { Status = ReadMaintenanceSwitch12(&Value); });
  EXPECT_EQ(Status, EFI_DEVICE_ERROR);
  EXPECT_EQ(Value, FALSE);
}

}  // namespace
}  // namespace tvx::test

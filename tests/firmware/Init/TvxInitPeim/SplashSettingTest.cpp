// ShowSplashScreen against the module's own EV store on the simulated
// NVRAM: EV "XJZTUS" absent, 0, 1, held by the management processor, and
// longer than the one byte it is read into; and whole boots that publish
// its answer as the splash-screen PCD while the header is drawn anyway.
#include <optional>

#include "sim/common/GuidText.h"

#include "tests/firmware/support/EvStoreFixture.h"

#include <Init/TvxInitPeim/NvramServices.h>
#include <Init/TvxInitPeim/Splash.h>

namespace tvx::test {
namespace {

struct SettingCase {
  const char* name;
  std::optional<std::vector<uint8_t>> xjztus;  // nullopt: the store has no such EV
  bool storeBusy;                              // EV_STORE_BUSY set at power-on
  BOOLEAN show;
  const char* message;  // nullptr: no error message
};

// Test listings name a case by its name.
void PrintTo(const SettingCase& c, std::ostream* out) {
  *out << c.name;
}

class SplashSettingTest : public EvStoreFixture, public ::testing::WithParamInterface<SettingCase> {};

TEST_P(SplashSettingTest, ReadsXjztusFromTheEvStore) {
  // XJZTUS between two other EVs, so that the search has to walk past one.
  std::vector<sim::EvEntry> evs = {{"XJHATA", {0x00, 0x00, 0x00, 0x01, 0x00, 0x00}}};
  if (GetParam().xjztus) evs.push_back({"XJZTUS", *GetParam().xjztus});
  evs.push_back({"XJHDBG", {0x02}});
  useStore(sim::kEvAreaMaxSize, evs);
  scenario.server.managementProcessor.evStoreBusy = GetParam().storeBusy;
  bringUp();
  const std::vector<uint8_t> before(server().nvram().begin(), server().nvram().begin() + 0x10000);

  BOOLEAN show = 2;
  call([&] { show = ShowSplashScreen(&gTvxEvAccessPpi); });

  EXPECT_EQ(show, GetParam().show);
  const sim::BootRecord record = this->record();
  if (GetParam().message != nullptr) {
    EXPECT_TRUE(logHas(record, GetParam().message));
  } else {
    for (const auto& line : record.log) EXPECT_EQ(line.find("Unable to read XJZTUS"), std::string::npos);
  }
  EXPECT_TRUE(record.asserts.empty());
  // A read leaves the store as it was, and hands it back to the processor.
  const std::vector<uint8_t> after(server().nvram().begin(), server().nvram().begin() + 0x10000);
  EXPECT_EQ(after, before);
}

INSTANTIATE_TEST_SUITE_P(
    Xjztus, SplashSettingTest,
    ::testing::Values(SettingCase{"Absent", std::nullopt, false, TRUE,
                                  "ShowSplashScreen: Unable to read XJZTUS, status = Not Found"},
                      SettingCase{"Zero", std::vector<uint8_t>{0x00}, false, TRUE, nullptr},
                      SettingCase{"One", std::vector<uint8_t>{0x01}, false, FALSE, nullptr},
                      SettingCase{"StoreBusy", std::vector<uint8_t>{0x01}, true, TRUE,
                                  "ShowSplashScreen: Unable to read XJZTUS, status = Not Ready"},
                      // Two bytes do not fit the one-byte value: nothing is
                      // copied, and the failed read asks for the splash.
                      SettingCase{"TwoBytes", std::vector<uint8_t>{0x01, 0x01}, false, TRUE,
                                  "ShowSplashScreen: Unable to read XJZTUS, status = Buffer Too Small"}),
    [](const ::testing::TestParamInfo<SettingCase>& test) { return std::string(test.param.name); });

struct BootCase {
  const char* name;
  std::optional<uint8_t> xjztus;  // nullopt: the store has no such EV
  uint8_t resetSequence;          // 0: the first pass, which draws the header
  bool published;                 // PCD 0x90000010 after the boot
  bool message;                   // the "Unable to read XJZTUS" message
};

// Test listings name a case by its name.
void PrintTo(const BootCase& c, std::ostream* out) {
  *out << c.name;
}

class SplashSettingBootTest : public EvStoreFixture, public ::testing::WithParamInterface<BootCase> {};

TEST_P(SplashSettingBootTest, TheBootPublishesTheWishAndDrawsTheHeaderRegardless) {
  // The default server's EVs, with XJZTUS as the case has it.
  std::vector<sim::EvEntry> evs = {
      {"XJHATA", {0x00, 0x00, 0x00, 0x01, 0x00, 0x00}},
      {"XJTUDF", {0x00}},
      {"XJSBKT", {0x00, 0x00, 0x41, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x32, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {"XJHDTR", {0x00}},
      {"XJHDBG", {0x02}}};
  if (GetParam().xjztus) evs.push_back({"XJZTUS", {*GetParam().xjztus}});
  useStore(sim::kEvAreaMaxSize, evs);
  scenario.server.asic.resetSequence = GetParam().resetSequence;

  const sim::BootRecord record = boot();

  ASSERT_EQ(record.status, 0u);
  const EFI_GUID settings = *sim::parseGuid("117DF25D-4C94-4D52-B572-0671E03F77F9");
  const auto pcd = std::find_if(record.pcds.begin(), record.pcds.end(), [&](const sim::PcdValue& value) {
    return sim::sameGuid(value.space, settings) && value.token == 0x90000010;
  });
  ASSERT_NE(pcd, record.pcds.end()) << "PCD 0x90000010 was not published";
  EXPECT_EQ(pcd->value != 0, GetParam().published);
  EXPECT_EQ(logCount(record, "ShowSplashScreen: Unable to read XJZTUS, status = Not Found"),
            GetParam().message ? 1u : 0u);
  // The wish is for later stages: the first pass draws its header and sends
  // it to the serial port whatever XJZTUS says.
  const bool header = GetParam().resetSequence == 0;
  const std::string banner = "Vantor VX380 Gen9 System BIOS K07 v2.30 (09/12/2016)";
  EXPECT_EQ(record.serial.rfind(banner + "\r\n", 0) == 0, header) << record.serial;
}

INSTANTIATE_TEST_SUITE_P(Xjztus, SplashSettingBootTest,
                         ::testing::Values(BootCase{"FirstPassZero", 0x00, 0x00, true, false},
                                           BootCase{"FirstPassOne", 0x01, 0x00, false, false},
                                           // The first pass's scrub restores XJZTUS from the default EV
                                           // image before the setting is read.
                                           BootCase{"FirstPassAbsentIsRestoredFirst", std::nullopt, 0x00, true, false},
                                           BootCase{"LaterPassOne", 0x01, 0x01, false, false},
                                           BootCase{"LaterPassAbsent", std::nullopt, 0x01, true, true}),
                         CaseName());

}  // namespace
}  // namespace tvx::test

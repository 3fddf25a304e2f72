// ShowSplashScreen against the module's own EV store on the simulated
// NVRAM: EV "XJZTUS" absent, 0, 1, held by the management processor, and
// longer than the one byte it is read into.
#include <optional>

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

}  // namespace
}  // namespace tvx::test

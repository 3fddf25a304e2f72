// The splash header on the simulated screen and on the serial port (with
// and without the copyright row, platform strings as they stand),
// ShowSplashScreen's reading of EV "XJZTUS", and the four operator messages
// at their rows and colours, only the switch-back request echoed.
#include <functional>
#include <optional>

#include "sim/common/GuidText.h"
#include "tests/firmware/support/ConsoleTest.h"

#include <Init/TvxInitPeim/NvramServices.h>
#include <Init/TvxInitPeim/OperatorMessages.h>
#include <Init/TvxInitPeim/SequenceSteps.h>
#include <Init/TvxInitPeim/Splash.h>
#include <Library/EarlyVideoLib.h>

namespace tvx::test {
namespace {

// Each character becomes its code and a zero high byte, and two more zero bytes end the string, so
// "A" gives 0x41 0 0 0 and an empty string still gives the two-byte terminator. That holds for
// ASCII input only.
std::vector<uint8_t> utf16(const std::string& ascii) {
  std::vector<uint8_t> bytes;
  for (char c : ascii) {
    bytes.push_back(static_cast<uint8_t>(c));
    bytes.push_back(0);
  }
  bytes.push_back(0);
  bytes.push_back(0);
  return bytes;
}

// Matches on the token alone, whatever the definition's space, and returns the first hit. The
// pointer goes into scenario.pcds, so adding or erasing entries there can leave it dangling. The
// tests below dereference the result at once and so need the token to be in the scenario.
sim::PcdDefinition* findPcd(sim::Scenario& scenario, uint64_t token) {
  for (sim::PcdDefinition& pcd : scenario.pcds) {
    if (pcd.token == token) return &pcd;
  }
  return nullptr;
}

constexpr uint64_t kVendorToken = 0x00010050;
constexpr uint64_t kCopyrightToken = 0x11000003;

class SplashTest : public ConsoleTest {
 protected:
  // The tests change the scenario's PCDs before calling this, because the console is started and
  // the header drawn in one go.
  void drawSplash() {
    startConsole();
    call([] { DrawSplashScreen(&gTvxFn0NvramPpi); });
  }
};

struct LayoutCase {
  const char* name;
  bool copyright;
  std::vector<std::string> rows;  // rows 0-4
  uint16_t progress;
  std::string serial;  // every byte the UART sent
};

// Test listings name a case by its name.
void PrintTo(const LayoutCase& c, std::ostream* out) {
  *out << c.name;
}

class SplashLayoutTest : public SplashTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(SplashLayoutTest, FillsTheHeaderRowsAndLeavesTheCursorAtRow5) {
  findPcd(scenario, kCopyrightToken)->value = GetParam().copyright ? 1 : 0;
  drawSplash();

  for (unsigned r = 0; r < 5; ++r) EXPECT_EQ(row(r), GetParam().rows[r]) << "row " << r;
  for (unsigned r = 5; r < 25; ++r) EXPECT_EQ(row(r), "") << "row " << r;
  EXPECT_EQ(progressWord(), GetParam().progress);
  // In cells, not bytes: row 5, column 0 is 400.
  EXPECT_EQ(cursorWord(), 5 * 80);
  // Header text light grey, labels white, addresses in the platform's colour.
  const unsigned progressRow = GetParam().progress / 2 / 80;
  EXPECT_EQ(attribute(0, 0), 0x07);
  EXPECT_EQ(attribute(0, 51), 0x07);
  EXPECT_EQ(attribute(progressRow, 0), 0x07);
  // The label starts at column 42 and "Qel 4 IPv4: " is twelve characters long, so the address
  // begins at column 54. The IPv6 label has the same length, hence the same column one row down.
  EXPECT_EQ(attribute(progressRow, 42), 0x0F);
  EXPECT_EQ(attribute(progressRow, 54), 0x0B);
  EXPECT_EQ(attribute(progressRow + 1, 54), 0x0B);
  // The whole output is compared, so one extra or missing line end fails the case.
  EXPECT_EQ(serial(), GetParam().serial);
}

// The composed strings below copy this one and kWait while they are being initialized, so both
// must stay defined above them.
const std::string kHeader = "Vantor VX380 Gen9 System BIOS K07 v2.30 (09/12/2016)";
const std::string kWait = "Early system initialization, please wait...";
// "Progress:" is nine characters, and the 33 blanks after it bring the label to column 42, where
// the IPv6 line puts its own label.
const std::string kIpv4Line = "Progress:" + at(33, "Qel 4 IPv4: 10.20.30.40");
const std::string kIpv6Line = at(42, "Qel 4 IPv6: fe80::b6b5:2fff:fe9c:1a2e");
// The header's text up to the wait line (its trailing blank kept) with
// "\r\n" line ends, no "Progress: ", then the address lines.
const std::string kSerialHeader = kHeader + "\r\n";
const std::string kSerialCopyright = "Copyright (C) 2016 Vantor Systems Corporation\r\n";
const std::string kSerialWait = kWait + " \r\n";
// Opens with a bare "\n", not "\r\n", straight after the wait line's own line end, and closes with
// an empty line.
const std::string kSerialAddresses = "\nQel 4 IPv4: 10.20.30.40\r\nQel 4 IPv6: fe80::b6b5:2fff:fe9c:1a2e\r\n\r\n";

INSTANTIATE_TEST_SUITE_P(Copyright, SplashLayoutTest,
                         ::testing::Values(LayoutCase{"On",
                                                      true,
                                                      {kHeader, "Copyright (C) 2016 Vantor Systems Corporation", kWait,
                                                       kIpv4Line, kIpv6Line},
                                                      (3 * 80 + 10) * 2,
                                                      kSerialHeader + kSerialCopyright + kSerialWait +
                                                          kSerialAddresses},
                                           LayoutCase{"Off",
                                                      false,
                                                      {kHeader, kWait, kIpv4Line, kIpv6Line, ""},
                                                      (2 * 80 + 10) * 2,
                                                      kSerialHeader + kSerialWait + kSerialAddresses}),
                         [](const ::testing::TestParamInfo<LayoutCase>& test) { return std::string(test.param.name); });

struct VendorCase {
  const char* name;
  // An empty string and nullopt are separate cases: the first leaves a PCD that holds only a
  // terminator, the second removes the PCD.
  std::optional<std::string> vendor;  // nullopt: the platform has no such PCD
  std::string row0;
};

// Test listings name a case by its name.
void PrintTo(const VendorCase& c, std::ostream* out) {
  *out << c.name;
}

class SplashVendorTest : public SplashTest, public ::testing::WithParamInterface<VendorCase> {};

// Row 0 and the first serial line must both carry the vendor text unchanged, and the cursor must
// still end at row 5 whatever the vendor string is.
TEST_P(SplashVendorTest, ThePlatformsVendorStringIsShownAsItStands) {
  auto& pcds = scenario.pcds;
  if (GetParam().vendor) {
    findPcd(scenario, kVendorToken)->bytes = utf16(*GetParam().vendor);
  } else {
    // Removes every definition with this token, whatever its space, so that no second one can
    // answer the lookup.
    pcds.erase(std::remove_if(pcds.begin(), pcds.end(), [](const auto& pcd) { return pcd.token == kVendorToken; }),
               pcds.end());
  }
  drawSplash();
  EXPECT_EQ(row(0), GetParam().row0);
  EXPECT_EQ(cursorWord(), 5 * 80);
  // Compares the first serial line only; the 2 is for its "\r\n".
  EXPECT_EQ(serial().substr(0, GetParam().row0.size() + 2), GetParam().row0 + "\r\n");
}

// The percent signs show that the vendor text is not taken as a format string: "%s%d" has to come
// out literally. Empty and missing strings give the same row, which keeps the blank between vendor
// and product and so starts with it.
INSTANTIATE_TEST_SUITE_P(Vendor, SplashVendorTest,
                         ::testing::Values(VendorCase{"PercentSigns", "100% Vantor %s%d",
                                                      "100% Vantor %s%d VX380 Gen9 System BIOS K07 v2.30 (09/12/2016)"},
                                           VendorCase{"Empty", "", " VX380 Gen9 System BIOS K07 v2.30 (09/12/2016)"},
                                           VendorCase{"Missing", std::nullopt,
                                                      " VX380 Gen9 System BIOS K07 v2.30 (09/12/2016)"}),
                         [](const ::testing::TestParamInfo<VendorCase>& test) { return std::string(test.param.name); });

// An EvAccessPpi whose EvGet answers as a case says and records its call.
struct FakeEvGet {
  EFI_STATUS status = EFI_SUCCESS;
  // With nullopt the caller's buffer is left untouched, as on a read that found nothing.
  std::optional<uint8_t> value;
  std::string name;
  // The buffer size the caller passed in, noted before anything is written.
  UINTN size = 0;
};
// Global because EvGet is a plain function pointer that can carry no state of its own. Each case
// must assign it afresh before the call.
FakeEvGet gFakeEvGet;

// Writes at most one byte and leaves *DataSize as the caller set it. The value is stored whatever
// the status is, so a case decides the two independently.
EFI_STATUS EFIAPI fakeEvGet(CONST EV_ACCESS_PPI*, CHAR8* Name, UINTN* DataSize, VOID* Data) {
  gFakeEvGet.name = Name;
  gFakeEvGet.size = *DataSize;
  if (gFakeEvGet.value) *static_cast<UINT8*>(Data) = *gFakeEvGet.value;
  return gFakeEvGet.status;
}
// Only EvGet is filled in. The other two entries are null, so the code under test must do its
// reading through EvGet alone.
constexpr EV_ACCESS_PPI kFakeEvAccess = {fakeEvGet, nullptr, nullptr};

struct ShowSplashCase {
  const char* name;
  EFI_STATUS status;
  std::optional<uint8_t> value;
  BOOLEAN show;
  const char* message;  // nullptr: none
};

// Test listings name a case by its name.
void PrintTo(const ShowSplashCase& c, std::ostream* out) {
  *out << c.name;
}

class ShowSplashScreenTest : public ConsoleTest, public ::testing::WithParamInterface<ShowSplashCase> {};

TEST_P(ShowSplashScreenTest, AsksForTheSplashScreenUnlessXjztusHoldsANonzeroByte) {
  // Also resets the recorded name and size, so that a call noted by an earlier case cannot satisfy
  // the checks below.
  gFakeEvGet = FakeEvGet{GetParam().status, GetParam().value, "", 0};
  // 2 is neither TRUE nor FALSE, so the check fails if the call never assigns a result.
  BOOLEAN show = 2;
  call([&] { show = ShowSplashScreen(&kFakeEvAccess); });

  EXPECT_EQ(show, GetParam().show);
  EXPECT_EQ(gFakeEvGet.name, "XJZTUS");
  EXPECT_EQ(gFakeEvGet.size, 1u);
  const sim::BootRecord record = this->record();
  if (GetParam().message != nullptr) {
    EXPECT_TRUE(logHas(record, GetParam().message));
  } else {
    // Stricter than looking for the message: a successful read must log nothing at all.
    EXPECT_TRUE(record.log.empty());
  }
}

// A failed read asks for the splash, as does a zero byte. 0x80 shows that a nonzero byte other
// than 1, even one with bit 0 clear, turns it off too.
INSTANTIATE_TEST_SUITE_P(
    Xjztus, ShowSplashScreenTest,
    ::testing::Values(ShowSplashCase{"Absent", EFI_NOT_FOUND, std::nullopt, TRUE,
                                     "ShowSplashScreen: Unable to read XJZTUS, status = Not Found"},
                      ShowSplashCase{"StoreBusy", EFI_NOT_READY, std::nullopt, TRUE,
                                     "ShowSplashScreen: Unable to read XJZTUS, status = Not Ready"},
                      ShowSplashCase{"Zero", EFI_SUCCESS, 0, TRUE, nullptr},
                      ShowSplashCase{"One", EFI_SUCCESS, 1, FALSE, nullptr},
                      ShowSplashCase{"Other", EFI_SUCCESS, 0x80, FALSE, nullptr}),
    [](const ::testing::TestParamInfo<ShowSplashCase>& test) { return std::string(test.param.name); });

struct MessageCase {
  const char* name;
  std::function<void()> show;
  // True if the message wipes the whole screen first, false if it writes over what is there.
  bool clears;
  unsigned row;
  std::string text;
  // Columns of the row and the attribute each must have.
  std::vector<std::pair<unsigned, uint8_t>> attributes;
  // Counted in cells. A message without a line end stops behind its last character, such as 10 *
  // 80 + 70 = 870 for 70 characters on row 10; one with a line end stops at column 0 of the next
  // row.
  uint16_t cursorAfter;
  std::string serial;  // what the UART sent
};

// Test listings name a case by its name.
void PrintTo(const MessageCase& c, std::ostream* out) {
  *out << c.name;
}

class OperatorMessageTest : public ConsoleTest, public ::testing::WithParamInterface<MessageCase> {};

TEST_P(OperatorMessageTest, DrawsTheMessageOnItsRowInItsColours) {
  startConsole();
  labelRows();
  // Has to follow labelRows, whose label would otherwise sit on this row. The 80 Zs show exactly
  // which cells the message overwrote: a 75-character text leaves five of them.
  fill(GetParam().row, 0, std::string(80, 'Z'));

  call(GetParam().show);

  EXPECT_EQ(row(GetParam().row), GetParam().text);
  for (const auto& [column, attr] : GetParam().attributes) {
    EXPECT_EQ(attribute(GetParam().row, column), attr) << "column " << column;
  }
  // The messages go to rows 9 to 11, so the label on row 0 disappears only if the screen was
  // cleared.
  EXPECT_EQ(row(0), GetParam().clears ? "" : "Row 00");
  EXPECT_EQ(cursorWord(), GetParam().cursorAfter);
  EXPECT_EQ(serial(), GetParam().serial);
}

const std::string kDefaultConfig = "The system is being default configured. This may take a few minutes...";
const std::string kSwitchOff = "Power off the server and toggle the maintenance switch to the Off position.";

// The attribute columns sit on both sides of each colour change. In the "On" message 0x0B covers
// columns 34 to 36, the blank before the word included, and in the "Off" request columns 61 to 64;
// the text around them is 0x0E. Rewording a message shifts these columns, the count of trailing Zs
// and, where no line end follows, the cursor.
INSTANTIATE_TEST_SUITE_P(
    Messages, OperatorMessageTest,
    ::testing::Values(MessageCase{"DefaultConfigClearing",
                                  [] { ShowDefaultConfigMessage(TRUE); },
                                  true,
                                  10,
                                  kDefaultConfig,
                                  {{0, 0x0E}, {69, 0x0E}, {70, 0x07}},
                                  10 * 80 + 70,
                                  ""},
                      // Without clearing, the message writes over the row and leaves the rest.
                      MessageCase{"DefaultConfigOverTheRow",
                                  [] { ShowDefaultConfigMessage(FALSE); },
                                  false,
                                  10,
                                  kDefaultConfig + std::string(10, 'Z'),
                                  {{0, 0x0E}, {70, 0x07}},
                                  10 * 80 + 70,
                                  ""},
                      MessageCase{"MaintenanceSwitchOn",
                                  [] { ShowMaintenanceSwitchOnMessage(); },
                                  true,
                                  9,
                                  "Maintenance switch detected in the On position.",
                                  {{33, 0x0E}, {34, 0x0B}, {36, 0x0B}, {37, 0x0E}, {46, 0x0E}},
                                  10 * 80,
                                  ""},
                      MessageCase{"MaintenanceSwitchOff",
                                  [] { ShowMaintenanceSwitchOffRequest(); },
                                  false,
                                  11,
                                  kSwitchOff + std::string(5, 'Z'),
                                  {{60, 0x0E}, {61, 0x0B}, {64, 0x0B}, {65, 0x0E}, {66, 0x0E}, {74, 0x0E}},
                                  12 * 80,
                                  kSwitchOff + "\r\n"},
                      MessageCase{
                          "PowerCycle",
                          [] { ShowPowerCycleMessage(); },
                          false,
                          11,
                          "When complete, the system will be automatically power cycled!" + std::string(19, 'Z'),
                          {{0, 0x0E}, {60, 0x0E}},
                          11 * 80 + 61,
                          ""}),
    [](const ::testing::TestParamInfo<MessageCase>& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace tvx::test

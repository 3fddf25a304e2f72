// The management processor's addresses on the progress row and the row
// below it, and the same lines on the serial port: every indicator value
// with both label sets at exact columns and as exact bytes, the line
// switches, AlsoSerial, unreadable NVRAM, and text too long for a row.
#include <tuple>

#include "tests/firmware/support/ConsoleTest.h"

#include <Init/TvxInitPeim/IpDisplay.h>
#include <Init/TvxInitPeim/NvramServices.h>
#include <Library/EarlyVideoLib.h>

namespace tvx::test {
namespace {

constexpr unsigned kProgressRow = 3;
const std::string kFirst20(20, 'Z');

class IpDisplayTest : public ConsoleTest {
 protected:
  IpDisplayTest() {
    // The addresses are this test's, not the management processor's.
    scenario.server.managementProcessor.ipv4.reset();
    scenario.server.managementProcessor.ipv6.reset();
    scenario.server.managementProcessor.ipIndicator.reset();
    auto& nvram = scenario.server.nvram;
    const uint8_t ipv4[4] = {0x05, 0x01, 0xA8, 0xC0};  // 192.168.1.5
    std::copy(std::begin(ipv4), std::end(ipv4), nvram.begin() + 0x31);
    for (unsigned i = 0; i < 16; ++i) nvram[0x360 + i] = static_cast<uint8_t>(i + 1);
  }

  void setPcd(uint64_t token, uint64_t value) {
    for (sim::PcdDefinition& pcd : scenario.pcds) {
      if (pcd.token == token) pcd.value = value;
    }
  }

  // The console up, both address rows full of 'Z', the progress indicator
  // after "Progress: " on row 3, and the cursor somewhere else.
  void prepare() {
    startConsole();
    fill(kProgressRow, 0, std::string(80, 'Z'));
    fill(kProgressRow + 1, 0, std::string(80, 'Z'));
    call([] { WriteProgressPosition(kProgressRow * 80 + 10); });
    setCursorWord(777);
  }

  void show(const TVX_FN0_NVRAM_PPI* ppi = &gTvxFn0NvramPpi) {
    call([ppi] { SetEvideoIpAddresses(ppi); });
  }
};

// What the serial port gets for the two lines: a lone line feed before the
// IPv4 line, the format's "\n" as "\r\n", and an empty line after the IPv6
// line.
std::string ipv4Serial(const std::string& line) {
  return "\n" + line + "\r\n";
}
std::string ipv6Serial(const std::string& line) {
  return line + "\r\n\r\n";
}

struct IndicatorCase {
  uint8_t indicator;
  const char* ipv4;
  const char* ipv6;
  unsigned startColumn;  // of both labels
  bool invalid;
};

void PrintTo(const IndicatorCase& c, std::ostream* out) {
  *out << "Value" << int(c.indicator);
}

struct LabelSet {
  const char* name;
  bool bmc;
  const char* ipv4;
  const char* ipv6;
};

// Test listings name a case by its name.
void PrintTo(const LabelSet& c, std::ostream* out) {
  *out << c.name;
}

class IpIndicatorTest : public IpDisplayTest,
                        public ::testing::WithParamInterface<std::tuple<IndicatorCase, LabelSet>> {};

TEST_P(IpIndicatorTest, ShowsWhatTheIndicatorAsksForRightAligned) {
  const auto& [indicator, labels] = GetParam();
  scenario.server.nvram[0x370] = indicator.indicator;
  setPcd(0x12000034, labels.bmc ? 1 : 0);
  prepare();

  show();

  const std::string ipv4Line = std::string(labels.ipv4) + indicator.ipv4;
  const std::string ipv6Line = std::string(labels.ipv6) + indicator.ipv6;
  EXPECT_EQ(row(kProgressRow), kFirst20 + at(indicator.startColumn - 20, ipv4Line));
  EXPECT_EQ(row(kProgressRow + 1), at(indicator.startColumn, ipv6Line));
  const unsigned address = indicator.startColumn + static_cast<unsigned>(std::string(labels.ipv4).size());
  EXPECT_EQ(attribute(kProgressRow, indicator.startColumn), 0x0F);
  EXPECT_EQ(attribute(kProgressRow, address), 0x0B);
  EXPECT_EQ(attribute(kProgressRow + 1, address), 0x0B);
  EXPECT_EQ(cursorWord(), 777);
  EXPECT_EQ(logHas(record(), "SetEvideoIpAddresses: Invalid IP indicator byte"), indicator.invalid);
  EXPECT_EQ(serial(), ipv4Serial(ipv4Line) + ipv6Serial(ipv6Line));
}

const std::string kIpv6 = "100f::0807:0605:0403:0201";

INSTANTIATE_TEST_SUITE_P(Indicator, IpIndicatorTest,
                         ::testing::Combine(::testing::Values(IndicatorCase{0, "192.168.1.5", "Unknown", 52, false},
                                                              IndicatorCase{1, "Unknown", kIpv6.c_str(), 42, false},
                                                              IndicatorCase{2, "192.168.1.5", kIpv6.c_str(), 42, false},
                                                              IndicatorCase{3, "Unknown", "Unknown", 52, false},
                                                              IndicatorCase{4, "Disabled", "Disabled", 52, false},
                                                              IndicatorCase{7, "Unknown", "Unknown", 52, true}),
                                            ::testing::Values(LabelSet{"Qel", false, "Qel 4 IPv4: ", "Qel 4 IPv6: "},
                                                              LabelSet{"Bmc", true, "BMC IPv4: ", "BMC IPv6: "})),
                         [](const ::testing::TestParamInfo<std::tuple<IndicatorCase, LabelSet>>& test) {
                           return "Value" + std::to_string(std::get<0>(test.param).indicator) +
                                  std::get<1>(test.param).name;
                         });

TEST_F(IpDisplayTest, WithTheIpv4LineOffItsRowIsStillBlankedAndTheIpv6LineDrawn) {
  scenario.server.nvram[0x370] = 2;
  setPcd(0xD0000101, 0);
  prepare();

  show();

  EXPECT_EQ(row(kProgressRow), kFirst20);
  EXPECT_EQ(row(kProgressRow + 1), at(42, "Qel 4 IPv6: " + kIpv6));
  EXPECT_EQ(serial(), ipv6Serial("Qel 4 IPv6: " + kIpv6)) << "no line feed first";
}

TEST_F(IpDisplayTest, WithTheIpv6LineOffItsRowIsBlank) {
  scenario.server.nvram[0x370] = 2;
  setPcd(0xD0000102, 0);
  prepare();

  show();

  EXPECT_EQ(row(kProgressRow), kFirst20 + at(22, "Qel 4 IPv4: 192.168.1.5"));
  EXPECT_EQ(row(kProgressRow + 1), "");
  EXPECT_EQ(serial(), ipv4Serial("Qel 4 IPv4: 192.168.1.5"));
}

// Without AlsoSerial the lines go to the screen only; the line feed before
// the IPv4 line is sent all the same.
TEST_F(IpDisplayTest, WithoutAlsoSerialOnlyTheLineFeedIsSent) {
  prepare();

  call([] { PrintEvideoIpAddresses(FALSE, u"1.2.3.4", u"Unknown"); });

  EXPECT_EQ(row(kProgressRow), kFirst20 + at(32, "Qel 4 IPv4: 1.2.3.4"));
  EXPECT_EQ(row(kProgressRow + 1), at(52, "Qel 4 IPv6: Unknown"));
  EXPECT_EQ(serial(), "\n");
}

// A byte store that fails one offset and reads every other through the
// module's own Fn0NvramPpi.
UINT32 gFailingOffset = 0;
EFI_STATUS EFIAPI failingRead(CONST TVX_FN0_NVRAM_PPI*, UINT32 Offset, UINT32 Size, VOID* Buffer) {
  if (Offset == gFailingOffset) return EFI_DEVICE_ERROR;
  return gTvxFn0NvramPpi.Fn0NvramRead(&gTvxFn0NvramPpi, Offset, Size, Buffer);
}
constexpr TVX_FN0_NVRAM_PPI kFailingNvram = {failingRead, nullptr};

struct ReadFailureCase {
  const char* name;
  UINT32 offset;
  std::string progressRow;
  std::string nextRow;
  const char* message;
  std::string serial;
};

// Test listings name a case by its name.
void PrintTo(const ReadFailureCase& c, std::ostream* out) {
  *out << c.name;
}

class IpReadFailureTest : public IpDisplayTest, public ::testing::WithParamInterface<ReadFailureCase> {};

TEST_P(IpReadFailureTest, ReportsTheFailureAndShowsWhatItCan) {
  scenario.server.nvram[0x370] = 2;
  prepare();
  gFailingOffset = GetParam().offset;

  show(&kFailingNvram);

  EXPECT_EQ(row(kProgressRow), GetParam().progressRow);
  EXPECT_EQ(row(kProgressRow + 1), GetParam().nextRow);
  EXPECT_TRUE(logHas(record(), GetParam().message));
  EXPECT_EQ(serial(), GetParam().serial);
}

INSTANTIATE_TEST_SUITE_P(
    Nvram, IpReadFailureTest,
    ::testing::Values(
        // Nothing is drawn: the rows keep what they had.
        // Nothing is sent either.
        ReadFailureCase{"Indicator", 0x370, std::string(80, 'Z'), std::string(80, 'Z'),
                        "SetEvideoIpAddresses: Unable to read IP Indicator from NVRAM, Device Error", ""},
        ReadFailureCase{"Ipv4", 0x31, kFirst20 + at(22, "Qel 4 IPv4: Unknown"), at(42, "Qel 4 IPv6: " + kIpv6),
                        "SetEvideoIpAddresses: Unable to read IPv4 from NVRAM, Device Error",
                        ipv4Serial("Qel 4 IPv4: Unknown") + ipv6Serial("Qel 4 IPv6: " + kIpv6)},
        ReadFailureCase{"Ipv6", 0x360, kFirst20 + at(32, "Qel 4 IPv4: 192.168.1.5"), at(52, "Qel 4 IPv6: Unknown"),
                        "SetEvideoIpAddresses: Unable to read IP from NVRAM, Device Error",
                        ipv4Serial("Qel 4 IPv4: 192.168.1.5") + ipv6Serial("Qel 4 IPv6: Unknown")}),
    [](const ::testing::TestParamInfo<ReadFailureCase>& test) { return std::string(test.param.name); });

TEST_F(IpDisplayTest, ANullTextDrawsNothing) {
  prepare();
  call([] { PrintEvideoIpAddresses(TRUE, nullptr, u"Unknown"); });
  call([] { PrintEvideoIpAddresses(TRUE, u"Unknown", nullptr); });
  EXPECT_EQ(row(kProgressRow), std::string(80, 'Z'));
  EXPECT_EQ(row(kProgressRow + 1), std::string(80, 'Z'));
}

// An address text wider than the row starts the block at column 0, and the
// writer wraps it; nothing lands left of the row or outside the page.
TEST_F(IpDisplayTest, TextTooLongForTheRowStartsAtColumn0) {
  prepare();
  labelRows();
  call([] {
    PrintEvideoIpAddresses(FALSE, u"1.2.3.4",
                           u"0123456789012345678901234567890123456789012345678901234567890123456789");
  });

  EXPECT_EQ(row(kProgressRow), "Qel 4 IPv4: 1.2.3.4Z");  // columns 0-19 are not the block's
  EXPECT_EQ(row(kProgressRow + 1), "Qel 4 IPv6:");
  EXPECT_EQ(row(kProgressRow + 2), "0123456789012345678901234567890123456789012345678901234567890123456789");
  EXPECT_EQ(row(kProgressRow - 1), "Row 02");
  EXPECT_EQ(row(kProgressRow + 3), "Row 06");
  EXPECT_EQ(cursorWord(), 777);
}

// With the progress indicator on the last row, the IPv4 line's line end
// scrolls it up, and the row below it is outside the page: it is neither
// blanked nor written, and its text is refused.
TEST_F(IpDisplayTest, NothingIsWrittenBelowTheLastRow) {
  scenario.server.nvram[0x370] = 2;
  prepare();
  call([] { WriteProgressPosition(24 * 80 + 10); });

  show();

  EXPECT_EQ(row(23), at(42, "Qel 4 IPv4: 192.168.1.5"));
  EXPECT_EQ(row(24), "");
  const sim::VgaState& vga = server().vga().state();
  for (unsigned address = 4000; address < 4000 + 160; ++address) {
    ASSERT_EQ(vga.plane(0, address), 0) << address;
    ASSERT_EQ(vga.plane(1, address), 0) << address;
  }
  EXPECT_TRUE(assertedWith(record(), "Row <= (25-1)"));
}

// A progress word far beyond the page (video memory holds what it holds)
// names a row whose cells would reach the console's own state block: none
// is written.
TEST_F(IpDisplayTest, AProgressWordBeyondThePageWritesNothing) {
  scenario.server.nvram[0x370] = 2;
  prepare();
  call([] { WriteProgressPosition(204 * 80 + 10); });
  const std::vector<uint8_t> planes = server().vga().state().planes.toVector();

  show();

  EXPECT_EQ(server().vga().state().planes.toVector(), planes);
  EXPECT_EQ(progressWord(), (204 * 80 + 10) * 2);
  EXPECT_TRUE(assertedWith(record(), "Row <= (25-1)"));
}

}  // namespace
}  // namespace tvx::test

// The management NVRAM client: NVRAM by offset and its failures, the
// service status codes' extended data, and the power-cycle request.
#include "tests/firmware/support/EvStoreFixture.h"

#include <Library/ZtManagementLib.h>

namespace tvx::test {
namespace {

// Checks the management NVRAM client, its status-code reporter and the power-cycle request against
// the simulated server. Calls run inside a session, and each outcome is checked both in the
// returned status and in what the server or the status-code listener received. The argument
// failures use a separate session per case, because some of them depend on services that have not
// been brought up. Where port or memory traffic matters, the recorder is attached after bring-up
// so that it sees only the call under test.
constexpr uint32_t kError = 0x80000002;

// Keeps the order of reporting, which the failure table relies on to tell which error was reported
// first.
std::vector<uint32_t> errorCodes(const sim::BootRecord& record) {
  std::vector<uint32_t> values;
  for (const sim::LoggedStatusCode& code : record.statusCodes) {
    if (code.type == kError) values.push_back(code.value);
  }
  return values;
}

using ZtManagementLibTest = EvStoreFixture;

TEST_F(ZtManagementLibTest, NvramIsReadAndWrittenByOffset) {
  bringUp();
  const UINT8 bytes[] = {0x11, 0x22, 0x33, 0x44};
  UINT8 read[4] = {};
  EFI_STATUS wrote = EFI_ABORTED, got = EFI_ABORTED;
  call([&] {
    wrote = ZtWriteNvram(0x10, sizeof bytes, bytes);
    got = ZtReadNvram(0x10, sizeof read, read);
  });
  EXPECT_EQ(wrote, EFI_SUCCESS);
  EXPECT_EQ(got, EFI_SUCCESS);
  auto nvram = server().nvram();
  // Takes six bytes, 0x0F to 0x14: the four written ones and a neighbour on each side, which must
  // still be zero.
  EXPECT_EQ(std::vector<uint8_t>(nvram.begin() + 0x0F, nvram.begin() + 0x15),
            (std::vector<uint8_t>{0x00, 0x11, 0x22, 0x33, 0x44, 0x00}));  // one copy, nothing beyond
  EXPECT_EQ(std::vector<uint8_t>(read, read + 4), std::vector<uint8_t>(bytes, bytes + 4));
}

// Reads report 0x8000009D and writes 0x8000009E. For bad arguments that code comes before
// 0x80100090, whereas a missing distributor is reported first, as 0x8000009C, and the failed read
// or write follows.
TEST_F(ZtManagementLibTest, BadArgumentsAndAMissingDistributorAreReportedAndReturned) {
  struct Case {
    const char* what;
    bool bringUp;
    std::function<EFI_STATUS()> run;
    EFI_STATUS status;
    std::vector<uint32_t> codes;
  };
  const std::vector<Case> cases = {
      {"a read of no bytes",
       true,
       [] {
         UINT8 byte = 0;
         return ZtReadNvram(0, 0, &byte);
       },
       EFI_INVALID_PARAMETER,
       {0x8000009D, 0x80100090}},
      {"a read into no buffer",
       true,
       [] { return ZtReadNvram(0, 1, nullptr); },
       EFI_INVALID_PARAMETER,
       {0x8000009D, 0x80100090}},
      {"a write of no bytes",
       true,
       [] {
         UINT8 byte = 0;
         return ZtWriteNvram(0, 0, &byte);
       },
       EFI_INVALID_PARAMETER,
       {0x8000009E, 0x80100090}},
      {"a read without the distributor",
       false,
       [] {
         UINT8 byte = 0;
         return ZtReadNvram(0, 1, &byte);
       },
       EFI_NOT_READY,
       {0x8000009C, 0x8000009D}},
      {"a write without the distributor",
       false,
       [] {
         UINT8 byte = 0;
         return ZtWriteNvram(0, 1, &byte);
       },
       EFI_NOT_READY,
       {0x8000009C, 0x8000009E}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new boot for each case, so that no services or status codes carry over from the previous
    // one.
    sim::BootSession session(sim::defaultScenario());
    // Without these three calls the client finds no distributor, which is the condition the Not
    // Ready cases need.
    if (c.bringUp) {
      session.run([] {
        InitializeFn0Services();
        InitializeFn2Services();
        FindandEnumerateTarvex();
      });
    }
    AccessRecorder accesses;
    session.machine().addObserver(accesses);
    EFI_STATUS status = EFI_ABORTED;
    // No value means that the call came back and did not end the boot.
    EXPECT_FALSE(session.run([&] { status = c.run(); }).has_value());
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(errorCodes(session.record(sim::BootOutcome::Returned, "", std::nullopt)), c.codes);
    EXPECT_TRUE(accesses.accesses.empty());  // nothing read or written
  }
}

TEST_F(ZtManagementLibTest, StatusCodesCarryTheModulesExtendedData) {
  EFI_STATUS status = EFI_ABORTED;
  // The last argument is the size of the extended data: one byte, three bytes of padding and two
  // 4-byte words make 12.
  call([&] { status = ReportServiceStatusCode(0x80000002, 0x8000009D, 0xAB, 0x11223344, 0x55667788, 12); });
  EXPECT_EQ(status, EFI_SUCCESS);

  const sim::StatusCodeReport& report = session().listener().statusCodes().back();
  EXPECT_EQ(report.type, 0x80000002u);
  EXPECT_EQ(report.value, 0x8000009Du);
  EXPECT_EQ(report.instance, 0u);
  // The same GUID is expected twice, as the caller's identity and as the type of the extended
  // data.
  const EFI_GUID module = *sim::parseGuid("85CC8B8F-F2B6-11E1-B12E-3C4A92B21913");
  ASSERT_TRUE(report.callerId.has_value());
  EXPECT_TRUE(sim::sameGuid(*report.callerId, module));
  ASSERT_TRUE(report.data.has_value());
  // The status-code data header is two 16-bit sizes and a 16-byte GUID, 20 bytes in all; `size`
  // counts only what follows it.
  EXPECT_EQ(report.data->headerSize, 20);
  EXPECT_EQ(report.data->size, 12);
  EXPECT_TRUE(sim::sameGuid(report.data->type, module));
  // The byte, three bytes of padding, then the two words.
  EXPECT_EQ(report.data->bytes, (std::vector<uint8_t>{0xAB, 0, 0, 0, 0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55}));
}

TEST_F(ZtManagementLibTest, StatusCodesThatCannotGoOutAreRefused) {
  // `type` starts as EFI_SUCCESS because EFI_ABORTED is the result expected of it; with that start
  // value a call that was not made would pass.
  EFI_STATUS zero = EFI_ABORTED, type = EFI_SUCCESS;
  call([&] {
    zero = ReportServiceStatusCode(0x80000002, 0, 0, 0, 0, 0);
    type = ReportServiceStatusCode(0x80000005, 0x8000009D, 0, 0, 0, 0);
  });
  EXPECT_EQ(zero, EFI_INVALID_PARAMETER);
  EXPECT_EQ(type, EFI_ABORTED);
  // Outside a boot there is no services table.
  EXPECT_EQ(ReportServiceStatusCode(0x80000002, 0x8000009D, 0, 0, 0, 0), EFI_ABORTED);
  EXPECT_TRUE(session().listener().statusCodes().empty());
}

TEST_F(ZtManagementLibTest, APowerCycleRequestIsMarkedThenKnockedAndEndsTheBoot) {
  // 0x41 has bits 0 and 6 set and bit 2 clear, so setting bit 2 gives 0x45 and a plain overwrite
  // of the byte would show.
  scenario.server.nvram[3] = 0x41;
  bringUp();
  AccessRecorder accesses;
  observe(accesses);

  // The request does not return, so it goes through callEnding, which hands back how the boot
  // ended.
  std::optional<sim::BootEnded> ended = callEnding([] { ZtManagementPowerCycle(); });

  ASSERT_TRUE(ended.has_value());
  EXPECT_EQ(ended->outcome(), sim::BootOutcome::PowerCycle);
  EXPECT_EQ(server().nvram()[3], 0x45);  // bit 2 set, the others kept
  const auto io = accesses.io();
  ASSERT_FALSE(io.empty());
  // The knock has to be the last port access of the boot; any port traffic after it would take its
  // place at the end of the list.
  EXPECT_EQ(io.back(), std::make_tuple(sim::AccessKind::IoWrite, asicPcd(0x10000008) + 0xE7, uint64_t{0xB2}));
}

}  // namespace
}  // namespace tvx::test

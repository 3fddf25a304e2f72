// The status-code listener fed through the PEI core's ReportStatusCode, as
// the module's debug library reaches it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sim/common/GuidText.h"
#include "sim/common/PeiAbi.h"
#include "sim/pei/DebugRecordDecoder.h"
#include "sim/pei/PeiCore.h"
#include "sim/pei/StatusCodeListener.h"
#include "tests/sim/pei/FakeGuestMemory.h"

namespace tvx::sim {
namespace {

// The tests build status-code records byte by byte, send them through a PEI core and check what
// the registered listeners kept. The report() helper adds the standard header, and debug() builds
// a debug record on top of it. From there the core passes a report to its listeners, which store
// the raw status code and may decode it into a message or an assertion. Messages are finally
// joined into log lines. The later tests use a fake guest memory to show when string and GUID
// arguments are read, and that a listener can be told not to read them.
constexpr EFI_GUID kCaller = {0x12345678, 0x9ABC, 0xDEF0, {1, 1, 2, 3, 5, 8, 13, 21}};

// A PEI core to report through; the listeners are the tests' own.
class StatusCodeReportTest : public ::testing::Test {
 protected:
  // Reports `data` behind a standard header typed `type`.
  EFI_STATUS report(uint32_t codeType, uint32_t value, const EFI_GUID& type, const std::vector<uint8_t>& data) {
    // Words of 64 bits give the header a suitable alignment, and the + 7 rounds up to whole words:
    // a 20-byte header with 10 bytes of data needs 30 bytes, so (30 + 7) / 8 = 4 words. The buffer
    // is gone when report() returns, so a listener has to copy what it wants to keep.
    std::vector<uint64_t> storage((sizeof(EFI_STATUS_CODE_DATA) + data.size() + 7) / 8);
    auto* bytes = reinterpret_cast<uint8_t*>(storage.data());
    // The header's size field has 16 bits, so data must stay below 65536 bytes to be described in
    // full.
    EFI_STATUS_CODE_DATA header{sizeof(EFI_STATUS_CODE_DATA), static_cast<UINT16>(data.size()), type};
    std::memcpy(bytes, &header, sizeof header);
    // An empty vector may hand out a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (!data.empty()) std::memcpy(bytes + sizeof header, data.data(), data.size());
    return (*core.services())
        ->ReportStatusCode(core.services(), codeType, value, 0, &kCaller,
                           reinterpret_cast<const EFI_STATUS_CODE_DATA*>(bytes));
  }

  // A debug record: the level, 4-byte arguments as an IA32 image packs them,
  // and the format.
  void debug(uint32_t level, std::string_view format, const std::vector<uint32_t>& arguments = {}) {
    // The record starts as zeros up to the format, so argument slots that are not filled read as
    // 0. The arguments must fit before kDebugRecordFormatOffset, as the copy below does not check
    // this.
    std::vector<uint8_t> record(kDebugRecordFormatOffset, 0);
    std::memcpy(record.data() + kDebugRecordLevelOffset, &level, sizeof level);
    if (!arguments.empty())
      std::memcpy(record.data() + kDebugRecordArgumentOffset, arguments.data(), 4 * arguments.size());
    record.insert(record.end(), format.begin(), format.end());
    // The terminating zero is part of the record and counts towards its size.
    record.push_back(0);
    ASSERT_EQ(report(EFI_DEBUG_CODE, 0, gEfiStatusCodeDataTypeDebugGuid, record), EFI_STATUS{EFI_SUCCESS});
  }

  PeiCore core;
};

// A listener of the host build, reading host memory.
class StatusCodeListenerTest : public StatusCodeReportTest {
 protected:
  // The core belongs to the base class, so it is already built when the listener is registered.
  StatusCodeListenerTest() { core.addStatusCodeListener(listener); }
  StatusCodeListener listener;
};

TEST_F(StatusCodeListenerTest, MessagesJoinIntoLogLines) {
  // Lines end at newlines, not at message borders, and the error level does not split them: "Hello
  // " and "world" join although their levels differ.
  debug(0x40, "Hello ");
  debug(0x80000000, "world\nSecond line\r\n");
  debug(0x40, "\n");
  debug(0x40, "tail");

  ASSERT_EQ(listener.messages().size(), 4u);
  EXPECT_EQ(listener.messages()[1].errorLevel, 0x80000000u);
  EXPECT_EQ(listener.messages()[1].text, "world\nSecond line\r\n");  // kept as sent
  // The carriage return is dropped, a lone newline yields an empty line, and "tail" is listed
  // although no newline ended it.
  EXPECT_EQ(listener.logLines(), (std::vector<std::string>{"Hello world", "Second line", "", "tail"}));
}

TEST_F(StatusCodeListenerTest, KeepsEveryReportAndDecodesOnlyTheDebugRecords) {
  debug(0x40, "one");
  // A progress code, a debug code with other data, and an error code that is
  // not an assertion: kept, not decoded.
  ASSERT_EQ(report(EFI_PROGRESS_CODE, 0x1234, gEfiStatusCodeSpecificDataGuid, {1, 2}), EFI_STATUS{EFI_SUCCESS});
  // At 120 bytes this is long enough to be a debug record, so the data type GUID has to be what
  // rules it out.
  ASSERT_EQ(report(EFI_DEBUG_CODE, 0, gEfiStatusCodeSpecificDataGuid, std::vector<uint8_t>(120, 0)),
            EFI_STATUS{EFI_SUCCESS});
  ASSERT_EQ(report(EFI_ERROR_CODE | EFI_ERROR_MAJOR, 0x03050008, gEfiStatusCodeSpecificDataGuid, {}),
            EFI_STATUS{EFI_SUCCESS});

  // An assertion, with the severity bits an error code carries.
  std::vector<uint8_t> assertion(kAssertionRecordFileOffset, 0);
  // The line number is little-endian: 0x39 then 0x01 gives 0x139.
  assertion[kAssertionRecordLineOffset] = 0x39;
  assertion[kAssertionRecordLineOffset + 1] = 0x01;
  // The explicit length keeps the embedded zeros, as a view made from the bare literal would stop
  // at the first. The file name takes 15 + 1 bytes and the description 9 + 1, together 26.
  for (char c : std::string_view("Library/Lib.cpp\0Index < 8\0", 26)) assertion.push_back(static_cast<uint8_t>(c));
  ASSERT_EQ(
      report(EFI_ERROR_CODE | EFI_ERROR_UNRECOVERED, kAssertionStatusValue, gEfiStatusCodeSpecificDataGuid, assertion),
      EFI_STATUS{EFI_SUCCESS});

  const auto codes = listener.statusCodes();
  // Five reports in the order sent, so index 1 is the progress code.
  ASSERT_EQ(codes.size(), 5u);
  EXPECT_EQ(codes[1].type, static_cast<uint32_t>(EFI_PROGRESS_CODE));
  EXPECT_EQ(codes[1].value, 0x1234u);
  ASSERT_TRUE(codes[1].callerId.has_value());
  EXPECT_TRUE(sameGuid(*codes[1].callerId, kCaller));
  // The stored bytes are the data alone, without the header report() put in front.
  EXPECT_EQ(codes[1].data->bytes, (std::vector<uint8_t>{1, 2}));

  ASSERT_EQ(listener.messages().size(), 1u);
  EXPECT_EQ(listener.messages()[0].text, "one");
  ASSERT_EQ(listener.assertions().size(), 1u);
  EXPECT_EQ(listener.assertions()[0].file, "Library/Lib.cpp");
  EXPECT_EQ(listener.assertions()[0].line, 0x139u);
  EXPECT_EQ(listener.assertions()[0].description, "Index < 8");
}

TEST_F(StatusCodeListenerTest, UndecodableRecordsBecomeVisibleEntries) {
  // Too short for a debug record, but its type GUID claims to be one, so it must not vanish
  // silently.
  ASSERT_EQ(report(EFI_DEBUG_CODE, 0, gEfiStatusCodeDataTypeDebugGuid, std::vector<uint8_t>(10, 0)),
            EFI_STATUS{EFI_SUCCESS});
  // Sent without report() because both the caller and the data are null here.
  ASSERT_EQ(
      (*core.services())->ReportStatusCode(core.services(), EFI_ERROR_CODE, kAssertionStatusValue, 0, nullptr, nullptr),
      EFI_STATUS{EFI_SUCCESS});

  ASSERT_EQ(listener.messages().size(), 1u);
  EXPECT_EQ(listener.messages()[0].text, "<undecodable debug record: 10 bytes, a debug record has at least 104>");
  // The placeholder is ordinary message text, so it reaches the log as well.
  EXPECT_EQ(listener.logLines(), (std::vector<std::string>{listener.messages()[0].text}));
  ASSERT_EQ(listener.assertions().size(), 1u);
  EXPECT_EQ(listener.assertions()[0].description, "<undecodable assertion record: no extended data>");
  EXPECT_EQ(listener.statusCodes().size(), 2u);
}

// Memory that must not be read at all.
class UntouchableMemory final : public FakeGuestMemory {
 public:
  std::optional<std::string> readAscii(uint64_t, std::size_t) const override {
    // ADD_FAILURE marks the test as failed without leaving the function, which still has to return
    // a value.
    ADD_FAILURE() << "read while keeping records only";
    return std::nullopt;
  }
};

TEST_F(StatusCodeReportTest, TextIsFormattedLaterFromWhatTheArgumentsNamedWhenReported) {
  // An IA32 image's stack: a name and a GUID that are gone after the report.
  FakeGuestMemory memory;
  memory.mapString(0x1000, "XJHDBG");
  // A GUID's first three fields are little-endian in memory, so 46 92 4E 9A prints as 9a4e9246,
  // while the last eight bytes print in order.
  const std::vector<uint8_t> guid = {0x46, 0x92, 0x4E, 0x9A, 0x53, 0xD5, 0xD5, 0x11,
                                     0x87, 0xE2, 0x00, 0x06, 0x29, 0x45, 0xC3, 0xB9};
  memory.map(0x2000, guid);
  // The 4 is the size of an argument in bytes, matching the 32-bit values debug() packs.
  StatusCodeListener ia32(memory, 4);
  core.addStatusCodeListener(ia32);

  // One 4-byte argument per specifier. The same string is used twice, whole and cut to three
  // characters by %.3a, and 0x8000000E is Not Found with the error bit of a 32-bit status.
  debug(0x40, "%a: %.3a %g %r\n", {0x1000, 0x1000, 0x2000, 0x8000000E});
  // Both addresses are overwritten before any text is requested. The first message must still show
  // the old contents, so they have to be captured during the report, while the second message sees
  // the new string.
  memory.mapString(0x1000, "reused");
  memory.map(0x2000, std::vector<uint8_t>(16, 0));
  debug(0x40, "%a\n", {0x1000});

  ASSERT_EQ(ia32.messages().size(), 2u);
  EXPECT_EQ(ia32.messages()[0].text, "XJHDBG: XJH 9a4e9246-d553-11d5-87e2-00062945c3b9 Not Found\n");
  EXPECT_EQ(ia32.messages()[1].text, "reused\n");
  EXPECT_EQ(ia32.logLines(),
            (std::vector<std::string>{"XJHDBG: XJH 9a4e9246-d553-11d5-87e2-00062945c3b9 Not Found", "reused"}));
}

TEST_F(StatusCodeReportTest, KeepingRecordsOnlyFormatsNothing) {
  FakeGuestMemory ia32Memory;
  ia32Memory.mapString(0x1000, "Fn2NvramRead");
  StatusCodeListener text(ia32Memory, 4);
  UntouchableMemory memory;
  StatusCodeListener records(memory, 4, MessageDecoding::RecordsOnly);
  core.addStatusCodeListener(text);
  core.addStatusCodeListener(records);

  // Both listeners get this report. One has to follow 0x1000 to build its text; for the other,
  // doing so through readAscii would fail the test.
  debug(0x80000000, "%a: failed\n", {0x1000});
  ASSERT_EQ(report(EFI_DEBUG_CODE, 0, gEfiStatusCodeDataTypeDebugGuid, std::vector<uint8_t>(10, 0)),
            EFI_STATUS{EFI_SUCCESS});

  ASSERT_EQ(records.messages().size(), 2u);
  // In this mode the reason goes into the note, where the formatting listener would put a
  // placeholder into the text.
  EXPECT_EQ(records.messages()[1].note, "10 bytes, a debug record has at least 104") << "a broken record still says so";
  EXPECT_EQ(records.messages()[0].errorLevel, 0x80000000u);
  EXPECT_EQ(records.messages()[0].format, "%a: failed\n");
  EXPECT_EQ(records.messages()[0].text, "");
  // Log lines are built from message text, and there is none here.
  EXPECT_TRUE(records.logLines().empty());
  ASSERT_EQ(records.statusCodes().size(), 2u);
  // The raw record is kept whole: 11 characters of format plus the terminating zero make the 12.
  EXPECT_EQ(records.statusCodes()[0].data->bytes.size(), kDebugRecordFormatOffset + 12);
  // A listener beside it, which formats text, saw the same report.
  ASSERT_EQ(text.messages().size(), 2u);
  EXPECT_EQ(text.messages()[0].text, "Fn2NvramRead: failed\n");
}

}  // namespace
}  // namespace tvx::sim

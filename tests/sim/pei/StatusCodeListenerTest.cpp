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

namespace tvx::sim {
namespace {

constexpr EFI_GUID kCaller = {0x12345678, 0x9ABC, 0xDEF0, {1, 1, 2, 3, 5, 8, 13, 21}};

class StatusCodeListenerTest : public ::testing::Test {
 protected:
  StatusCodeListenerTest() { core.addStatusCodeListener(listener); }

  // Reports `data` behind a standard header typed `type`.
  EFI_STATUS report(uint32_t codeType, uint32_t value, const EFI_GUID& type, const std::vector<uint8_t>& data) {
    std::vector<uint64_t> storage((sizeof(EFI_STATUS_CODE_DATA) + data.size() + 7) / 8);
    auto* bytes = reinterpret_cast<uint8_t*>(storage.data());
    EFI_STATUS_CODE_DATA header{sizeof(EFI_STATUS_CODE_DATA), static_cast<UINT16>(data.size()), type};
    std::memcpy(bytes, &header, sizeof header);
    if (!data.empty()) std::memcpy(bytes + sizeof header, data.data(), data.size());
    return (*core.services())
        ->ReportStatusCode(core.services(), codeType, value, 0, &kCaller,
                           reinterpret_cast<const EFI_STATUS_CODE_DATA*>(bytes));
  }

  // A debug record whose format takes no arguments.
  void debug(uint32_t level, std::string_view text) {
    std::vector<uint8_t> record(kDebugRecordFormatOffset, 0);
    std::memcpy(record.data() + kDebugRecordLevelOffset, &level, sizeof level);
    record.insert(record.end(), text.begin(), text.end());
    record.push_back(0);
    ASSERT_EQ(report(EFI_DEBUG_CODE, 0, gEfiStatusCodeDataTypeDebugGuid, record), EFI_STATUS{EFI_SUCCESS});
  }

  PeiCore core;
  StatusCodeListener listener;
};

TEST_F(StatusCodeListenerTest, MessagesJoinIntoLogLines) {
  debug(0x40, "Hello ");
  debug(0x80000000, "world\nSecond line\r\n");
  debug(0x40, "\n");
  debug(0x40, "tail");

  ASSERT_EQ(listener.messages().size(), 4u);
  EXPECT_EQ(listener.messages()[1].errorLevel, 0x80000000u);
  EXPECT_EQ(listener.messages()[1].text, "world\nSecond line\r\n");  // kept as sent
  EXPECT_EQ(listener.logLines(), (std::vector<std::string>{"Hello world", "Second line", "", "tail"}));
}

TEST_F(StatusCodeListenerTest, KeepsEveryReportAndDecodesOnlyTheDebugRecords) {
  debug(0x40, "one");
  // A progress code, a debug code with other data, and an error code that is
  // not an assertion: kept, not decoded.
  ASSERT_EQ(report(EFI_PROGRESS_CODE, 0x1234, gEfiStatusCodeSpecificDataGuid, {1, 2}), EFI_STATUS{EFI_SUCCESS});
  ASSERT_EQ(report(EFI_DEBUG_CODE, 0, gEfiStatusCodeSpecificDataGuid, std::vector<uint8_t>(120, 0)),
            EFI_STATUS{EFI_SUCCESS});
  ASSERT_EQ(report(EFI_ERROR_CODE | EFI_ERROR_MAJOR, 0x03050008, gEfiStatusCodeSpecificDataGuid, {}),
            EFI_STATUS{EFI_SUCCESS});

  // An assertion, with the severity bits an error code carries.
  std::vector<uint8_t> assertion(kAssertionRecordFileOffset, 0);
  assertion[kAssertionRecordLineOffset] = 0x39;
  assertion[kAssertionRecordLineOffset + 1] = 0x01;
  for (char c : std::string_view("Library/Lib.cpp\0Index < 8\0", 26)) assertion.push_back(static_cast<uint8_t>(c));
  ASSERT_EQ(
      report(EFI_ERROR_CODE | EFI_ERROR_UNRECOVERED, kAssertionStatusValue, gEfiStatusCodeSpecificDataGuid, assertion),
      EFI_STATUS{EFI_SUCCESS});

  const auto codes = listener.statusCodes();
  ASSERT_EQ(codes.size(), 5u);
  EXPECT_EQ(codes[1].type, static_cast<uint32_t>(EFI_PROGRESS_CODE));
  EXPECT_EQ(codes[1].value, 0x1234u);
  ASSERT_TRUE(codes[1].callerId.has_value());
  EXPECT_TRUE(sameGuid(*codes[1].callerId, kCaller));
  EXPECT_EQ(codes[1].data->bytes, (std::vector<uint8_t>{1, 2}));

  ASSERT_EQ(listener.messages().size(), 1u);
  EXPECT_EQ(listener.messages()[0].text, "one");
  ASSERT_EQ(listener.assertions().size(), 1u);
  EXPECT_EQ(listener.assertions()[0].file, "Library/Lib.cpp");
  EXPECT_EQ(listener.assertions()[0].line, 0x139u);
  EXPECT_EQ(listener.assertions()[0].description, "Index < 8");
}

TEST_F(StatusCodeListenerTest, UndecodableRecordsBecomeVisibleEntries) {
  ASSERT_EQ(report(EFI_DEBUG_CODE, 0, gEfiStatusCodeDataTypeDebugGuid, std::vector<uint8_t>(10, 0)),
            EFI_STATUS{EFI_SUCCESS});
  ASSERT_EQ(
      (*core.services())->ReportStatusCode(core.services(), EFI_ERROR_CODE, kAssertionStatusValue, 0, nullptr, nullptr),
      EFI_STATUS{EFI_SUCCESS});

  ASSERT_EQ(listener.messages().size(), 1u);
  EXPECT_EQ(listener.messages()[0].text, "<undecodable debug record: 10 bytes, a debug record has at least 104>");
  EXPECT_EQ(listener.logLines(), (std::vector<std::string>{listener.messages()[0].text}));
  ASSERT_EQ(listener.assertions().size(), 1u);
  EXPECT_EQ(listener.assertions()[0].description, "<undecodable assertion record: no extended data>");
  EXPECT_EQ(listener.statusCodes().size(), 2u);
}

}  // namespace
}  // namespace tvx::sim

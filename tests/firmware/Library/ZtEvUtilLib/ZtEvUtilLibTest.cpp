// The by-name EV utilities and the scrub: statuses and status codes of the
// by-name calls, where the default EV image is searched, and what the scrub
// creates, resets, leaves and refuses.
#include "tests/firmware/support/EvStoreFixture.h"

#include <Library/ZtEvUtilLib.h>

namespace tvx::test {
namespace {

// Drives the by-name EV calls, the default-image search and the scrub on a simulated server, then
// compares the outcome with what the server holds and logged. As a rule a test shapes the scenario
// first, useStore for the NVRAM store and placeImage for the flash, and calls bringUp afterwards,
// so that the modules start from that content. The code under test runs in a lambda passed to
// call(), which carries the status out. Results come from the record's status codes and log, the
// raw NVRAM bytes of area(), and the flash reads seen by an AccessRecorder.
constexpr uint32_t kError = 0x80000002;  // error code, major severity
constexpr uint32_t kProgress = 0x00000001;
constexpr uint32_t kAssertion = 0x90000002;  // an unrecovered error code: a failed assertion
constexpr uint64_t kBuiltIn = 0xFF801000;
constexpr uint64_t kDefaultBinary = 0xFFD40000;
// One past the flag byte at 0xFFDA0000, which the search test sets to 1 to select this area.
constexpr uint64_t kUserDefaults = 0xFFDA0001;

using Code = std::pair<uint32_t, uint32_t>;  // type, value

// The status codes of the EV utilities and the NVRAM client, in order.
std::vector<Code> serviceCodes(const sim::BootRecord& record, std::size_t from = 0) {
  // Passing an earlier size of the log as `from` limits the result to the codes added since then.
  // Assertion codes have another type and are dropped, so a test that needs them builds its own
  // list.
  std::vector<Code> codes;
  for (std::size_t i = from; i < record.statusCodes.size(); ++i) {
    const sim::LoggedStatusCode& code = record.statusCodes[i];
    if (code.type == kError || code.type == kProgress) codes.emplace_back(code.type, code.value);
  }
  return codes;
}

// TRUE when no read touches the bytes just past an area that ends at `end`
// (where a comparison or an entry running over the end would read).
bool flashReadsEndBy(const AccessRecorder& accesses, uint64_t end) {
  // A read counts as an overrun when it starts below end + 0x100 and its last byte lies at or past
  // `end`. With `end` 0xFF810000, four bytes read at 0xFF80FFFC stop exactly at the end and pass,
  // while four bytes at 0xFF80FFFD reach 0xFF810000 and fail the check. Reads starting 0x100 or
  // more past the end are ignored.
  return std::none_of(accesses.accesses.begin(), accesses.accesses.end(), [&](const sim::Access& access) {
    return access.kind == sim::AccessKind::MemoryRead && access.address < end + 0x100 &&
           access.address + access.size > end;
  });
}

class ZtEvUtilLibTest : public EvStoreFixture {
 protected:
  // With the whole flash at 0xFF, a signature can be found only where a test put one, and the flag
  // byte at 0xFFDA0000 is not 1 unless a test sets it.
  ZtEvUtilLibTest() { std::fill(scenario.server.flash.begin(), scenario.server.flash.end(), 0xFF); }

  // Takes a physical address and turns it into an offset from kFlashBase, so the address must lie
  // in the flash and leave room for the whole encoded image. Bytes around the image keep their
  // 0xFF.
  void placeImage(uint64_t address, const std::vector<sim::EvEntry>& evs) {
    const std::vector<uint8_t> image = sim::encodeDefaultEvImage(evs);
    std::copy(image.begin(), image.end(),
              scenario.server.flash.begin() + static_cast<std::ptrdiff_t>(address - sim::kFlashBase));
  }

  // Lets the search choose the area at kDefaultBinary; the user defaults flag still takes
  // precedence when both are set.
  void setDefaultBinaryPresent() {
    for (sim::PcdDefinition& pcd : scenario.pcds) {
      if (pcd.token == 0xA000000E) pcd.value = 1;
    }
  }

  EFI_STATUS scrub() {
    // Starting from EFI_ABORTED keeps a scrub that never returned from looking like a success.
    EFI_STATUS status = EFI_ABORTED;
    call([&] { status = ScrubEvValues(); });
    return status;
  }

  // Copies the 0xF000 bytes from 0x1000 up to 0x10000, the full area of a store made with
  // useStore(0xF000). Being a copy, it can be kept and compared after a scrub, and it covers
  // unused space as well as entries.
  std::vector<uint8_t> area() {
    auto nvram = server().nvram();
    return {nvram.begin() + 0x1000, nvram.begin() + 0x10000};
  }
};

// A failed read ends with code 0x800000A2 and a failed write with 0x800000A3. Null pointers and a
// read of size zero put 0x80100090 in front; an empty name on a write is refused without it.
TEST_F(ZtEvUtilLibTest, ByNameCallsGiveTheStoresStatusAndReportTheirFailures) {
  useStore(0xF000, {{"XJTUDF", {0x02, 0x00}}, {"XJHDTR", {0x01}}});
  bringUp();
  struct Case {
    const char* what;
    std::function<EFI_STATUS()> run;
    EFI_STATUS status;
    std::vector<Code> codes;
  };
  const std::vector<Case> cases = {
      {"a buffer smaller than the value",
       [] {
         CHAR8 name[] = "XJTUDF";
         UINT8 byte = 0;
         return ZtGetEvByName(name, &byte, 1);
       },
       EFI_BUFFER_TOO_SMALL,
       {{kError, 0x800000A2}}},
      {"a read",
       [] {
         // The lower-case name must find the stored XJHDTR, so the lookup ignores case.
         CHAR8 name[] = "xjhdtr";
         UINT8 byte = 0;
         EFI_STATUS status = ZtGetEvByName(name, &byte, 1);
         // Folds the check of the data into the status: a wrong byte turns into EFI_ABORTED, which
         // the table's expected EFI_SUCCESS then rejects.
         return byte == 1 ? status : EFI_ABORTED;
       },
       EFI_SUCCESS,
       {}},
      {"no name on a read",
       [] {
         UINT8 byte = 0;
         return ZtGetEvByName(nullptr, &byte, 1);
       },
       EFI_INVALID_PARAMETER,
       {{kError, 0x80100090}, {kError, 0x800000A2}}},
      {"no buffer on a read",
       [] {
         CHAR8 name[] = "XJHDTR";
         return ZtGetEvByName(name, nullptr, 1);
       },
       EFI_INVALID_PARAMETER,
       {{kError, 0x80100090}, {kError, 0x800000A2}}},
      {"a zero size on a read",
       [] {
         CHAR8 name[] = "XJHDTR";
         UINT8 byte = 0;
         return ZtGetEvByName(name, &byte, 0);
       },
       EFI_INVALID_PARAMETER,
       {{kError, 0x80100090}, {kError, 0x800000A2}}},
      {"no name on a write",
       [] {
         UINT8 byte = 0;
         return ZtSetEvByName(nullptr, &byte, 1);
       },
       EFI_INVALID_PARAMETER,
       {{kError, 0x80100090}, {kError, 0x800000A3}}},
      {"no data for a nonzero size",
       [] {
         CHAR8 name[] = "XJHDTR";
         return ZtSetEvByName(name, nullptr, 1);
       },
       EFI_INVALID_PARAMETER,
       {{kError, 0x80100090}, {kError, 0x800000A3}}},
      {"an empty name on a write",
       [] {
         CHAR8 name[] = "";
         UINT8 byte = 0;
         return ZtSetEvByName(name, &byte, 1);
       },
       EFI_INVALID_PARAMETER,
       {{kError, 0x800000A3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one boot and its log grows, so each case compares only the codes added after
    // this point.
    const std::size_t before = record().statusCodes.size();
    EFI_STATUS status = EFI_ABORTED;
    call([&] { status = c.run(); });
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(serviceCodes(record(), before), c.codes);
  }
  EXPECT_TRUE(logHas(record(), "ZtGetEvByName : failed on XJTUDF, Status: Buffer Too Small"));
}

// Null data is a deletion only together with size zero; with size 1 it is an invalid parameter, as
// the table above shows. The neighbouring EV and the store's checksum must survive the removal.
TEST_F(ZtEvUtilLibTest, SetByNameWithNoDataAndSizeZeroDeletes) {
  useStore(0xF000, {{"XJTUDF", {0x02}}, {"XJHDTR", {0x01}}});
  bringUp();
  EFI_STATUS status = EFI_ABORTED;
  call([&] {
    CHAR8 name[] = "XJTUDF";
    status = ZtSetEvByName(name, nullptr, 0);
  });
  EXPECT_EQ(status, EFI_SUCCESS);
  std::vector<uint8_t> value;
  EXPECT_EQ(get("XJTUDF", value), EFI_NOT_FOUND);
  EXPECT_EQ(get("XJHDTR", value), EFI_SUCCESS);
  EXPECT_TRUE(checksumHolds());
}

TEST_F(ZtEvUtilLibTest, WithoutEvAccessPpiEveryCallIsNotReadyAndReported) {
  // No bring-up: the module's PPIs are not installed.
  EFI_STATUS get = EFI_ABORTED, set = EFI_ABORTED, scrubbed = EFI_ABORTED;
  call([&] {
    CHAR8 name[] = "XJHDTR";
    UINT8 byte = 0;
    get = ZtGetEvByName(name, &byte, 1);
    set = ZtSetEvByName(name, &byte, 1);
    scrubbed = ScrubEvValues();
  });
  EXPECT_EQ(get, EFI_NOT_READY);
  EXPECT_EQ(set, EFI_NOT_READY);
  EXPECT_EQ(scrubbed, EFI_NOT_READY);
  // Each by-name call gives 0x8000009F for the missing PPI and then its own failure code. The
  // scrub has already reported its start, 0x800000A5, when it fails, and gives no closing
  // 0x800000A6.
  EXPECT_EQ(serviceCodes(record()), (std::vector<Code>{{kError, 0x8000009F},
                                                       {kError, 0x800000A2},
                                                       {kError, 0x8000009F},
                                                       {kError, 0x800000A3},
                                                       {kProgress, 0x800000A5},
                                                       {kError, 0x8000009F}}));
  EXPECT_TRUE(logHas(record(), "ASSERT_EFI_ERROR (Status = Not Found)"));
  EXPECT_TRUE(assertedWith(record(), "!EFI_ERROR (Status)"));
}

// One row of the search table. On a miss `address` equals `areaEnd`, because the output is
// expected to hold the point the search reached and not zero.
struct ImageSearch {
  std::string name;
  bool userFlag;
  bool defaultBinaryPresent;
  uint64_t signatureAt;  // 0: none placed
  EFI_STATUS status;
  uint64_t address;  // where the search stopped
  uint64_t areaEnd;  // no flash read reaches this address
};

// GoogleTest finds this overload by argument-dependent lookup and prints the name in failure
// messages in place of the raw bytes of the struct.
void PrintTo(const ImageSearch& search, std::ostream* out) {
  *out << search.name;
}

class FindDefaultEvImageTest : public ZtEvUtilLibTest, public ::testing::WithParamInterface<ImageSearch> {};

TEST_P(FindDefaultEvImageTest, SearchesTheChosenAreaUpToItsLastFourBytes) {
  const ImageSearch& search = GetParam();
  sim::PagedImage& flash = scenario.server.flash;
  if (search.userFlag) flash[0xFFDA0000 - sim::kFlashBase] = 1;
  if (search.defaultBinaryPresent) setDefaultBinaryPresent();
  if (search.signatureAt != 0) {
    // Stored in this order, the bytes 24 45 56 53 read as the little-endian number 0x53564524 that
    // is passed to the search below.
    const uint8_t signature[] = {'$', 'E', 'V', 'S'};
    std::copy(signature, signature + 4,
              flash.begin() + static_cast<std::ptrdiff_t>(search.signatureAt - sim::kFlashBase));
  }
  bringUp();
  AccessRecorder accesses;
  // Attached after bring-up, so the flash reads of the bring-up do not count against the search.
  observe(accesses);

  EFI_STATUS status = EFI_ABORTED;
  UINTN address = 0;
  call([&] { status = FindDefaultEvImage(0x53564524, &address); });

  EXPECT_EQ(status, search.status);
  EXPECT_EQ(address, search.address);
  EXPECT_TRUE(flashReadsEndBy(accesses, search.areaEnd));
}

// The built-in area runs from 0xFF801000 up to 0xFF810000, so the last place a whole signature
// fits is 0xFF80FFFC. One byte later its final character falls outside, and the search must miss
// it without reading that byte. The fallback row places a signature in the area that was not
// selected, to show that only the chosen area is searched.
INSTANTIATE_TEST_SUITE_P(
    Areas, FindDefaultEvImageTest,
    ::testing::Values(ImageSearch{"BuiltIn", false, false, kBuiltIn + 0x100, EFI_SUCCESS, kBuiltIn + 0x100,
                                  kBuiltIn + 0xF000},
                      ImageSearch{"DefaultBinary", false, true, kDefaultBinary + 0x20, EFI_SUCCESS,
                                  kDefaultBinary + 0x20, kDefaultBinary + 0x50000},
                      ImageSearch{"DefaultBinaryAbsentFallsBackToBuiltIn", false, false, kDefaultBinary + 0x20,
                                  EFI_NOT_FOUND, kBuiltIn + 0xF000, kBuiltIn + 0xF000},
                      ImageSearch{"UserDefaultsWinOverTheDefaultBinary", true, true, kUserDefaults + 0x40, EFI_SUCCESS,
                                  kUserDefaults + 0x40, kUserDefaults + 0x10000},
                      ImageSearch{"SignatureInTheLastFourBytes", false, false, kBuiltIn + 0xF000 - 4, EFI_SUCCESS,
                                  kBuiltIn + 0xF000 - 4, kBuiltIn + 0xF000},
                      ImageSearch{"SignatureRunningPastTheArea", false, false, kBuiltIn + 0xF000 - 3, EFI_NOT_FOUND,
                                  kBuiltIn + 0xF000, kBuiltIn + 0xF000}),
    [](const auto& testCase) { return testCase.param.name; });

TEST_F(ZtEvUtilLibTest, AMissingEvIsCreatedWithItsDefault) {
  useStore(0xF000, {{"XJHDTR", {0x01}}});
  placeImage(kBuiltIn, {{"XJHDTR", {0x00}}, {"XJTUDF", {0x07, 0x08}}});
  bringUp();

  EXPECT_EQ(scrub(), EFI_SUCCESS);

  // The expected area is written from scratch and compared byte for byte, so a changed neighbour,
  // a different entry order or a stray write in the free space also fails the test.
  EXPECT_EQ(area(), [] {
    std::vector<uint8_t> nvram(sim::kNvramSize, 0);
    sim::writeEvStore(nvram, 0xF000, {{"XJHDTR", {0x01}}, {"XJTUDF", {0x07, 0x08}}});  // XJHDTR kept
    return std::vector<uint8_t>(nvram.begin() + 0x1000, nvram.begin() + 0x10000);
  }());
  EXPECT_TRUE(logHas(record(), "ScrubEvValues() did not find EV XJTUDF"));
  EXPECT_EQ(serviceCodes(record()),
            (std::vector<Code>{{kProgress, 0x800000A5}, {kError, 0x800000A7}, {kProgress, 0x800000A6}}));
}

TEST_F(ZtEvUtilLibTest, ADefaultThatCannotBeCreatedIsReportedThenAsserted) {
  // A 32-byte area holds no 40-byte value: the write fails with Out of
  // Resources, which is reported (0x800000AA) and then asserted.
  useStore(0x20);
  placeImage(kBuiltIn, {{"NEW", std::vector<uint8_t>(40, 0x11)}});
  bringUp();

  // One default that cannot be written does not fail the scrub: it still returns success and
  // reports its end code.
  EXPECT_EQ(scrub(), EFI_SUCCESS);

  // serviceCodes leaves assertions out, so the list is built here to show that the assertion comes
  // after the error report and before the end of the scrub.
  std::vector<Code> codes;
  for (const sim::LoggedStatusCode& code : record().statusCodes) {
    if (code.type == kError || code.type == kProgress || code.type == kAssertion)
      codes.emplace_back(code.type, code.value);
  }
  EXPECT_EQ(codes, (std::vector<Code>{{kProgress, 0x800000A5},
                                      {kError, 0x800000A7},
                                      {kError, 0x800000AA},
                                      {kAssertion, 0x03050007},
                                      {kProgress, 0x800000A6}}));
}

// BIG holds 1500 bytes, over the scrub's limit, and is replaced by its two-byte default. The scrub
// then starts over; the second pass finds BIG short, so 0x800000A8 appears once and the loop ends.
TEST_F(ZtEvUtilLibTest, AnOverlongEvIsResetAndTheImageCheckedAgainFromItsFirstEntry) {
  useStore(0xF000, {{"AAA", {0x01}}, {"BIG", std::vector<uint8_t>(1500, 0x5A)}, {"CCC", {0x03}}});
  placeImage(kBuiltIn, {{"AAA", {0x0A}}, {"BIG", {0x0B, 0x0B}}, {"CCC", {0x0C}}});
  bringUp();

  EXPECT_EQ(scrub(), EFI_SUCCESS);

  // One claim of the store per read or write: AAA, BIG, the reset of BIG,
  // then AAA, BIG and CCC again.
  EXPECT_EQ(server().managementProcessor().polls(), 6u);
  std::vector<uint8_t> value;
  EXPECT_EQ(get("BIG", value), EFI_SUCCESS);
  EXPECT_EQ(value, (std::vector<uint8_t>{0x0B, 0x0B}));
  EXPECT_EQ(get("AAA", value), EFI_SUCCESS);
  EXPECT_EQ(value, std::vector<uint8_t>{0x01});  // shorter values are kept
  EXPECT_EQ(serviceCodes(record()),
            (std::vector<Code>{{kProgress, 0x800000A5}, {kError, 0x800000A8}, {kProgress, 0x800000A6}}));
}

// The upper edge of what the scrub keeps: 1023 bytes stay although the image's default differs,
// and only the start and end codes are reported.
TEST_F(ZtEvUtilLibTest, AnEvOf1023BytesIsLeftAlone) {
  useStore(0xF000, {{"BIG", std::vector<uint8_t>(1023, 0x5A)}});
  placeImage(kBuiltIn, {{"BIG", {0x0B}}});
  bringUp();
  const std::vector<uint8_t> before = area();

  EXPECT_EQ(scrub(), EFI_SUCCESS);
  EXPECT_EQ(area(), before);
  EXPECT_EQ(serviceCodes(record()), (std::vector<Code>{{kProgress, 0x800000A5}, {kProgress, 0x800000A6}}));
}

TEST_F(ZtEvUtilLibTest, EntriesTheScrubCannotHoldAreSkipped) {
  useStore(0xF000);
  // Fifteen characters and the terminator take 16 bytes, the longest name that is accepted. As the
  // last entry it also shows that the scrub steps over the unusable ones and goes on.
  const std::string fifteen = "FIFTEENCHARNAME";
  // A name of 16 characters would overrun the name buffer; a default of 1024
  // bytes would be reset at every later boot and make the scrub start over
  // without end.
  placeImage(kBuiltIn, {{"SIXTEENCHARNAMES", {0x01}}, {"HUGE", std::vector<uint8_t>(1024, 0x11)}, {fifteen, {0x0F}}});
  bringUp();

  EXPECT_EQ(scrub(), EFI_SUCCESS);

  EXPECT_EQ(area(), [&] {
    std::vector<uint8_t> nvram(sim::kNvramSize, 0);
    sim::writeEvStore(nvram, 0xF000, {{fifteen, {0x0F}}});
    return std::vector<uint8_t>(nvram.begin() + 0x1000, nvram.begin() + 0x10000);
  }());
  EXPECT_TRUE(logHas(record(), "ScrubEvValues: default EV 0 of the image is not usable, skipped"));
  EXPECT_TRUE(logHas(record(), "ScrubEvValues: default EV 1 of the image is not usable, skipped"));
}

TEST_F(ZtEvUtilLibTest, AnImageRunningPastItsAreaEndsThere) {
  useStore(0xF000);
  // The image claims three entries; the area ends after the first.
  std::vector<uint8_t> image = sim::encodeDefaultEvImage({{"ONE", {0x01}}});
  // Byte 4, right after the four signature bytes, holds the entry count; only one entry is really
  // encoded.
  image[4] = 3;
  // Puts the last byte of the image on the last byte of the area, so that looking for a second
  // entry would at once read outside it.
  const uint64_t at = kBuiltIn + 0xF000 - image.size();
  std::copy(image.begin(), image.end(),
            scenario.server.flash.begin() + static_cast<std::ptrdiff_t>(at - sim::kFlashBase));
  scenario.server.flash[kBuiltIn + 0xF000 - sim::kFlashBase] = 0x40;  // beyond the area: not a length byte
  bringUp();
  AccessRecorder accesses;
  observe(accesses);

  // Running out of area is logged but is not an error: the entry that was complete is still
  // created.
  EXPECT_EQ(scrub(), EFI_SUCCESS);

  std::vector<uint8_t> value;
  EXPECT_EQ(get("ONE", value), EFI_SUCCESS);
  EXPECT_TRUE(logHas(record(), "ScrubEvValues: the default EV image runs past its flash area"));
  EXPECT_TRUE(flashReadsEndBy(accesses, kBuiltIn + 0xF000));
}

// BIG would need a reset and NEW a creation, so both kinds of write are covered. The scrub gives
// up on them quietly and returns success.
TEST_F(ZtEvUtilLibTest, ABusyStoreIsLeftAsItIs) {
  useStore(0xF000, {{"BIG", std::vector<uint8_t>(1500, 0x5A)}});
  placeImage(kBuiltIn, {{"BIG", {0x0B}}, {"NEW", {0x01}}});
  scenario.server.managementProcessor.evStoreBusy = true;
  bringUp();
  // Taken after bring-up, so the comparison covers the scrub alone.
  const std::vector<uint8_t> before = area();

  EXPECT_EQ(scrub(), EFI_SUCCESS);
  EXPECT_EQ(area(), before);
}

// The flash holds nothing but 0xFF, so the search finds no signature. Its status is asserted and
// then returned, and the closing code 0x800000A6 is not reported.
TEST_F(ZtEvUtilLibTest, WithoutAnImageTheScrubAssertsAndFails) {
  useStore(0xF000);
  bringUp();

  EXPECT_EQ(scrub(), EFI_NOT_FOUND);
  EXPECT_TRUE(assertedWith(record(), "!EFI_ERROR (Status)"));
  EXPECT_EQ(serviceCodes(record()), (std::vector<Code>{{kProgress, 0x800000A5}}));
}

}  // namespace
}  // namespace tvx::test

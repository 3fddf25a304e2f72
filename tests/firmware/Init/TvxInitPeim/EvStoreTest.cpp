// The EV store: the record layout the management processor shares, reads
// and their buffer sizes, rewrites in place and at the bottom, deletes with
// compaction, the busy flag, the size limits, the claim handshake, corrupt
// stores that must end cleanly, the failure table, and random operations
// checked against a model of the store.
#include "tests/firmware/support/EvStoreFixture.h"

#include <Init/TvxInitPeim/NvramServices.h>

#include <algorithm>
#include <map>
#include <random>

namespace tvx::test {
namespace {

// The area as the simulator's own encoder lays out `evs` (bytes below the
// records 0): what the module must have left.
std::vector<uint8_t> referenceArea(uint32_t areaSize, const std::vector<sim::EvEntry>& evs) {
  std::vector<uint8_t> nvram(sim::kNvramSize, 0x00);
  sim::writeEvStore(nvram, areaSize, evs);
  return {nvram.begin() + 0x1000, nvram.begin() + 0x10000};
}

class EvStoreTest : public EvStoreFixture {
 protected:
  std::vector<uint8_t> area() {
    auto nvram = server().nvram();
    return {nvram.begin() + 0x1000, nvram.begin() + 0x10000};
  }
};

const sim::EvEntry kOne{"ONE", {0x01, 0x02}};        // 8 bytes at 0xFFFF
const sim::EvEntry kTwo{"TWO", {0x03, 0x04, 0x05}};  // 9 bytes at 0xFFF7
const sim::EvEntry kSix{"SIX", {0x06}};              // 7 bytes at 0xFFEE; the list ends at 0xFFE7

TEST_F(EvStoreTest, AFirstRecordLiesFromTheTopDownWithItsChecksumWord) {
  useStore(0xF000);
  bringUp();

  ASSERT_EQ(write("ABC", {0x11, 0x22}), EFI_SUCCESS);

  EXPECT_EQ(down(0xFFFF, 0xFFF8), (std::vector<uint8_t>{0x03, 'A', 'B', 'C', 0x02, 0x00, 0x11, 0x22}));
  EXPECT_EQ(server().nvram()[0xFFF7], 0x00);
  // 0 - (3 + 'A' + 'B' + 'C' + 2 + 0x11 + 0x22) modulo 0x10000.
  EXPECT_EQ(checksumWord(), 0xFF02);
  UINTN location = 0, top = 0, size = 0;
  EFI_STATUS status = EFI_ABORTED;
  call([&] { status = EvFind(&gTvxFn0NvramPpi, "XYZ", &location, &top, &size); });
  EXPECT_EQ(status, EFI_NOT_FOUND);
  EXPECT_EQ(location, 0xFFF7u);  // where the next record goes
}

TEST_F(EvStoreTest, AReadNeedsABufferAsLargeAsTheValueAndReportsItsSize) {
  useStore(0xF000, {{"ABC", {0x11, 0x22}}});
  bringUp();
  std::vector<uint8_t> value;

  EXPECT_EQ(get("ABC", value, 1), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(reportedSize, 2u);
  EXPECT_EQ(value, std::vector<uint8_t>{0xEE});  // the buffer is not written

  EXPECT_EQ(get("ABC", value, 2), EFI_SUCCESS);
  EXPECT_EQ(value, (std::vector<uint8_t>{0x11, 0x22}));  // in order, though stored reversed
  EXPECT_EQ(get("ABC", value, 16), EFI_SUCCESS);
  EXPECT_EQ(reportedSize, 2u);
  EXPECT_EQ(get("ABD", value, 16), EFI_NOT_FOUND);
  EXPECT_EQ(reportedSize, 16u);  // left alone
}

TEST_F(EvStoreTest, ALowerCaseNameIsStoredAndFoundInUpperCase) {
  useStore(0xF000);
  bringUp();
  CHAR8 name[] = "xjHdbg";
  UINT8 value = 7;
  UINTN size = 1;
  EFI_STATUS status = EFI_ABORTED;
  call([&] { status = gTvxEvAccessPpi.ZtEvWrite(&gTvxEvAccessPpi, name, &size, &value); });

  EXPECT_EQ(status, EFI_SUCCESS);
  EXPECT_STREQ(name, "XJHDBG");  // the caller's string, upper-cased in place
  EXPECT_EQ(down(0xFFFF, 0xFFF9), (std::vector<uint8_t>{6, 'X', 'J', 'H', 'D', 'B', 'G'}));
  std::vector<uint8_t> read;
  EXPECT_EQ(get("xjhdbg", read), EFI_SUCCESS);
  EXPECT_EQ(read, std::vector<uint8_t>{7});
}

TEST_F(EvStoreTest, AValueOfTheSameSizeIsRewrittenInPlace) {
  useStore(0xF000, {kOne, kTwo, kSix});
  bringUp();

  ASSERT_EQ(write("TWO", {0x07, 0x08, 0x09}), EFI_SUCCESS);

  EXPECT_EQ(area(), referenceArea(0xF000, {kOne, {"TWO", {0x07, 0x08, 0x09}}, kSix}));
}

TEST_F(EvStoreTest, AChangedSizeMovesTheEvBelowAllOthers) {
  useStore(0xF000, {kOne, kTwo, kSix});
  bringUp();

  ASSERT_EQ(write("TWO", {0x07}), EFI_SUCCESS);

  // SIX moved up by TWO's old 9 bytes; TWO follows it; the freed bytes are 0.
  EXPECT_EQ(area(), referenceArea(0xF000, {kOne, kSix, {"TWO", {0x07}}}));
  EXPECT_TRUE(checksumHolds());
}

TEST_F(EvStoreTest, DeletingTheFirstRecordShiftsTheOthersUpToTheTop) {
  useStore(0xF000, {kOne, kTwo, kSix});
  bringUp();

  ASSERT_EQ(write("one", {}), EFI_SUCCESS);

  EXPECT_EQ(area(), referenceArea(0xF000, {kTwo, kSix}));
}

TEST_F(EvStoreTest, DeletingTheLastRecordZeroesItAndTheByteBelowIt) {
  useStore(0xF000, {kOne, kTwo, kSix});
  // Erased below the list: the end byte reads 0xFF.
  std::fill(scenario.server.nvram.begin() + 0x1003, scenario.server.nvram.begin() + 0xFFE8, 0xFF);
  bringUp();

  ASSERT_EQ(write("SIX", {}), EFI_SUCCESS);

  EXPECT_EQ(down(0xFFFF, 0xFFEF), (std::vector<uint8_t>{3, 'O', 'N', 'E', 2, 0, 0x01, 0x02,  // ONE and TWO stay
                                                        3, 'T', 'W', 'O', 3, 0, 0x03, 0x04, 0x05}));
  EXPECT_EQ(down(0xFFEE, 0xFFE7), std::vector<uint8_t>(8, 0x00));
  EXPECT_EQ(server().nvram()[0xFFE6], 0xFF);
  std::vector<uint8_t> value;
  EXPECT_EQ(get("TWO", value), EFI_SUCCESS);
  EXPECT_EQ(get("SIX", value), EFI_NOT_FOUND);
  EXPECT_TRUE(checksumHolds());
}

TEST_F(EvStoreTest, AnEvWithAnEmptyValueIsDeletedLikeAnyOther) {
  // The management processor may store an EV with no value; a size of 0
  // deletes it rather than rewriting it in place.
  useStore(0xF000, {kOne, {"EMPTY", {}}, kSix});
  bringUp();

  ASSERT_EQ(write("EMPTY", {}), EFI_SUCCESS);

  EXPECT_EQ(area(), referenceArea(0xF000, {kOne, kSix}));
  std::vector<uint8_t> value;
  EXPECT_EQ(get("EMPTY", value), EFI_NOT_FOUND);
  EXPECT_TRUE(checksumHolds());
}

TEST_F(EvStoreTest, DeletingAnAbsentNameSucceedsAndLeavesTheAreaAsItWas) {
  useStore(0xF000, {kOne, kTwo});
  scenario.server.nvram[0x1000] ^= 0x5A;  // a stale checksum word stays stale
  const std::vector<uint8_t> before(scenario.server.nvram.begin() + 0x1000, scenario.server.nvram.begin() + 0x10000);
  bringUp();

  EXPECT_EQ(write("SIX", {}), EFI_SUCCESS);
  EXPECT_EQ(area(), before);
}

TEST_F(EvStoreTest, AnErasedStoreIsAnEmptyList) {
  useStore(0xF000);
  std::fill(scenario.server.nvram.begin() + 0x1000, scenario.server.nvram.begin() + 0x10000, 0xFF);
  bringUp();
  std::vector<uint8_t> value;

  EXPECT_EQ(get("XJHDBG", value), EFI_NOT_FOUND);
  ASSERT_EQ(write("NEW", {0x42}), EFI_SUCCESS);
  EXPECT_EQ(down(0xFFFF, 0xFFF9), (std::vector<uint8_t>{3, 'N', 'E', 'W', 1, 0, 0x42}));
  EXPECT_EQ(server().nvram()[0xFFF8], 0xFF);
  EXPECT_TRUE(checksumHolds());
}

TEST_F(EvStoreTest, TheBusyFlagStopsEvGetAndEvSetButNotZtEvWrite) {
  useStore(0xF000, {kOne});
  scenario.server.managementProcessor.evStoreBusy = true;  // sets NVRAM byte 2 bit 0 at power-on
  bringUp();
  const std::vector<uint8_t> before = area();
  std::vector<uint8_t> value;

  EXPECT_EQ(server().nvram()[2] & 1, 1);
  EXPECT_EQ(get("ONE", value), EFI_NOT_READY);
  EXPECT_EQ(set("ONE", {0x09}), EFI_NOT_READY);
  EXPECT_EQ(area(), before);

  EXPECT_EQ(write("ONE", {0x09}), EFI_SUCCESS);
  EXPECT_EQ(area(), referenceArea(0xF000, {{"ONE", {0x09}}}));
}

TEST_F(EvStoreTest, AValueOfTheWholeAreaPassesTheSizeCheckButNotTheSpaceCheck) {
  useStore(0xF000);
  bringUp();
  const std::vector<uint8_t> before = area();

  EXPECT_EQ(write("BIG", std::vector<uint8_t>(0xF000, 0x5A)), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(area(), before);
  EXPECT_EQ(write("BIG", std::vector<uint8_t>(0xF001, 0x5A)), EFI_INVALID_PARAMETER);
  EXPECT_EQ(area(), before);
}

TEST_F(EvStoreTest, ArgumentsTheStoreCannotTakeAreRefusedBeforeAnyAccess) {
  useStore(0xF000, {kOne});
  bringUp();
  struct Case {
    const char* what;
    std::function<EFI_STATUS()> run;
  };
  const std::vector<Case> cases = {
      {"empty name", [&] { return write("", {0x01}); }},
      {"name of 256 characters", [&] { return write(std::string(256, 'N'), {0x01}); }},
      {"empty name on a read",
       [&] {
         std::vector<uint8_t> value;
         return get("", value);
       }},
      {"no data for a nonzero size",
       [&] {
         EFI_STATUS status = EFI_ABORTED;
         call([&] {
           CHAR8 name[] = "ONE";
           UINTN size = 1;
           status = gTvxEvAccessPpi.ZtEvWrite(&gTvxEvAccessPpi, name, &size, nullptr);
         });
         return status;
       }},
      {"no buffer for a nonzero size on a read",
       [&] {
         EFI_STATUS status = EFI_ABORTED;
         call([&] {
           CHAR8 name[] = "ONE";
           UINTN size = 1;
           status = gTvxEvAccessPpi.EvGet(&gTvxEvAccessPpi, name, &size, nullptr);
         });
         return status;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AccessRecorder accesses;
    observe(accesses);
    EXPECT_EQ(c.run(), EFI_INVALID_PARAMETER);
    EXPECT_TRUE(accesses.accesses.empty());
    session().machine().removeObserver(accesses);
  }
}

TEST_F(EvStoreTest, NamesRunFromOneTo254Characters) {
  useStore(0xF000);
  bringUp();
  const std::string name(254, 'N');

  ASSERT_EQ(write(name, {0x33}), EFI_SUCCESS);
  std::vector<uint8_t> value;
  EXPECT_EQ(get(name, value), EFI_SUCCESS);
  EXPECT_EQ(value, std::vector<uint8_t>{0x33});
  EXPECT_EQ(server().nvram()[0xFFFF], 254);
  EXPECT_EQ(server().nvram()[0xFFFF - 257], 0x33);
  // A length byte of 0xFF marks that no record starts there: a record with a
  // name of 255 characters would be written and never found again.
  EXPECT_EQ(write(std::string(255, 'M'), {0x33}), EFI_INVALID_PARAMETER);
  EXPECT_EQ(get(std::string(255, 'M'), value), EFI_INVALID_PARAMETER);
}

TEST_F(EvStoreTest, AValueThatNoLongerFitsLeavesTheOldOneDeletedAndTheChecksumCurrent) {
  // 0x20 bytes: the records may use 0xFFFF down to 0xFFE2, 30 bytes.
  useStore(0x20, {{"ONE", {0x01}}, {"TWO", std::vector<uint8_t>(16, 0x22)}});
  bringUp();

  EXPECT_EQ(write("ONE", {0x01, 0x02, 0x03}), EFI_OUT_OF_RESOURCES);

  EXPECT_EQ(area(), referenceArea(0x20, {{"TWO", std::vector<uint8_t>(16, 0x22)}}));
  EXPECT_TRUE(checksumHolds());
}

TEST_F(EvStoreTest, ADeleteInAFullStoreReadsNothingBelowTheList) {
  // Two records fill the 30 bytes down to 0xFFE2: the list ends at L + 1.
  useStore(0x20, {{"ONE", {0x01}}, {"TWO", std::vector<uint8_t>(17, 0x22)}});
  bringUp();
  RecordingNvram nvram;

  EXPECT_EQ(write("ONE", {}, &nvram), EFI_SUCCESS);

  EXPECT_TRUE(nvram.readsWithin(0xFFE2, 0xFFFF, {0x14, 0x15, 0x16, 0x17}));
  EXPECT_EQ(area(), referenceArea(0x20, {{"TWO", std::vector<uint8_t>(17, 0x22)}}));
}

// A delete first finds the end of the list by searching for a lower-case
// name, which the module never stores. A store that holds one anyway (the
// management processor or a corrupt NVRAM wrote it) has no end the delete
// can trust: it is asserted and refused, and nothing moves.
TEST_F(EvStoreTest, ADeleteThatFindsItsEndOfListProbeStoredMovesNothing) {
  useStore(0xF000, {kOne, {"zyxwvu", {0x07}}, kSix});
  const std::vector<uint8_t> before(scenario.server.nvram.begin() + 0x1000, scenario.server.nvram.begin() + 0x10000);
  bringUp();

  EXPECT_EQ(write("ONE", {}), EFI_DEVICE_ERROR);

  EXPECT_TRUE(assertedWith(record(), "Status == ((RETURN_STATUS)(0x80000000 | (14)))"));
  EXPECT_EQ(area(), before);
}

// The handshake around an access, reduced to events: "flag=N" for a write
// of the request flag (NVRAM 0x373 through the configuration port), "poll"
// and "release" for the busy register, "store" for a run of accesses to
// function 0's window (the NVRAM itself).
std::vector<std::string> handshake(const AccessRecorder& recorder, uint64_t ioBase) {
  std::vector<std::string> events;
  uint64_t index = 0;
  uint64_t pageLow = 0;
  uint64_t pageHigh = 0;
  const uint64_t window = ecamAddress(0, 0x800);
  for (const sim::Access& access : recorder.accesses) {
    const bool io = access.kind == sim::AccessKind::IoRead || access.kind == sim::AccessKind::IoWrite;
    if (!io) {
      if (access.address >= window && access.address < window + 0x800 && (events.empty() || events.back() != "store"))
        events.push_back("store");
      continue;
    }
    const bool write = access.kind == sim::AccessKind::IoWrite;
    if (write && access.address == 0x2E) index = access.value;
    if (write && access.address == 0x2F) {
      if (index == 0xA6) pageLow = access.value;
      if (index == 0xA7) pageHigh = access.value;
      if (index == 0x93 && (pageHigh << 8 | pageLow) == 0x1B) events.push_back("flag=" + std::to_string(access.value));
    }
    if (access.address == ioBase + 0xE1) events.push_back(write ? "release" : "poll");
  }
  return events;
}

struct HandshakeCase {
  std::string name;
  uint32_t busyPolls;
  bool neverFree;
  std::size_t polls;
  uint64_t waitedMicroseconds;
};

void PrintTo(const HandshakeCase& testCase, std::ostream* out) {
  *out << testCase.name;
}

class EvStoreHandshakeTest : public EvStoreTest, public ::testing::WithParamInterface<HandshakeCase> {};

TEST_P(EvStoreHandshakeTest, BracketsTheAccessWithTheRequestFlagAndTheBusyRegister) {
  useStore(0xF000, {kOne});
  scenario.server.managementProcessor.busyPolls = GetParam().busyPolls;
  scenario.server.managementProcessor.neverFree = GetParam().neverFree;
  bringUp();
  AccessRecorder accesses;
  observe(accesses);
  std::vector<uint8_t> value;

  // The access goes on even when the processor never lets go.
  EXPECT_EQ(get("ONE", value), EFI_SUCCESS);
  EXPECT_EQ(value, (std::vector<uint8_t>{0x01, 0x02}));

  std::vector<std::string> expected = {"store", "flag=1"};  // the busy flag is read before the claim
  expected.insert(expected.end(), GetParam().polls, "poll");
  if (GetParam().neverFree) expected.push_back("flag=0");  // given up
  expected.insert(expected.end(), {"store", "release", "flag=0"});
  EXPECT_EQ(handshake(accesses, asicPcd(0x10000008)), expected);
  EXPECT_EQ(accesses.waitedMicroseconds(), GetParam().waitedMicroseconds);
  EXPECT_EQ(assertedWith(record(), "((BOOLEAN)(0==1))"), GetParam().neverFree);
  EXPECT_EQ(server().nvram()[0x373], 0);
}

INSTANTIATE_TEST_SUITE_P(ManagementProcessor, EvStoreHandshakeTest,
                         ::testing::Values(HandshakeCase{"Free", 0, false, 1, 0},
                                           HandshakeCase{"BusyForThreePolls", 3, false, 4, 3000},
                                           HandshakeCase{"NeverFree", 0, true, 2000, 2000000}),
                         [](const auto& testCase) { return testCase.param.name; });

// A store whose bytes point outside the area. The walk must end where the
// first record that does not fit lies, read nothing outside the area, and
// a write must then go there (or be refused when the store is unavailable).
struct CorruptStore {
  std::string name;
  uint32_t sizeWord;
  std::vector<std::pair<uint32_t, uint8_t>> bytes;
  EFI_STATUS findStatus;
  UINTN end;  // where the list ends
  EFI_STATUS writeStatus;
};

void PrintTo(const CorruptStore& testCase, std::ostream* out) {
  *out << testCase.name;
}

class EvStoreCorruptTest : public EvStoreTest, public ::testing::WithParamInterface<CorruptStore> {};

TEST_P(EvStoreCorruptTest, EndsCleanlyInsideTheArea) {
  const CorruptStore& store = GetParam();
  sim::PagedImage& nvram = scenario.server.nvram;
  std::fill(nvram.begin() + 0x1000, nvram.begin() + 0x10000, 0x00);
  for (unsigned i = 0; i < 4; ++i) nvram[0x14 + i] = uint8_t(store.sizeWord >> (8 * i));
  for (auto [offset, value] : store.bytes) nvram[offset] = value;
  const bool available = store.findStatus != EFI_NOT_READY;
  const UINT32 lower = available ? 0x10000 - store.sizeWord : 0;
  bringUp();
  const std::vector<uint8_t> before(server().nvram().begin(), server().nvram().begin() + 0x10000);

  RecordingNvram walk;
  UINTN location = 1, top = 1, size = 1;
  EFI_STATUS status = EFI_ABORTED;
  call([&] { status = EvFind(walk.ppi(), "ZZZ", &location, &top, &size); });
  EXPECT_EQ(status, store.findStatus);
  EXPECT_EQ(location, store.end);
  EXPECT_TRUE(walk.readsWithin(available ? lower + 2 : 0x14, available ? 0xFFFF : 0x17, {0x14, 0x15, 0x16, 0x17}));

  RecordingNvram writes;
  EXPECT_EQ(write("NEW", {0xAA}, &writes), store.writeStatus);
  const std::vector<uint8_t> after(server().nvram().begin(), server().nvram().begin() + 0x10000);
  if (!available) {
    EXPECT_TRUE(logHas(record(), "ZtEvWrite: There was a hardware problem."));
    for (const NvramAccess& access : writes.accesses) EXPECT_FALSE(access.write) << access.offset;
    // Only the request flag (0x373) changed, and went back to 0.
    EXPECT_EQ(after, before);
    return;
  }
  EXPECT_TRUE(writes.readsWithin(lower, 0xFFFF, {0x02, 0x14, 0x15, 0x16, 0x17}));
  if (store.writeStatus == EFI_SUCCESS) {
    EXPECT_EQ(down(store.end, store.end - 4), (std::vector<uint8_t>{3, 'N', 'E', 'W', 1}));
    EXPECT_TRUE(checksumHolds());
  }
}

std::vector<CorruptStore> corruptStores() {
  return {
      {"SizeWordZero", 0, {}, EFI_NOT_READY, 0, EFI_DEVICE_ERROR},
      {"SizeWordBelowSixteen", 0xF, {}, EFI_NOT_READY, 0, EFI_DEVICE_ERROR},
      {"SizeWordPastTheArea", 0xF001, {}, EFI_NOT_READY, 0, EFI_DEVICE_ERROR},
      {"SizeWordAllOnes", 0xFFFFFFFF, {}, EFI_NOT_READY, 0, EFI_DEVICE_ERROR},
      // 0x40 bytes: records may reach down to 0xFFC2.
      {"LengthReachesBelowTheArea", 0x40, {{0xFFFF, 0x50}}, EFI_NOT_FOUND, 0xFFFF, EFI_SUCCESS},
      {"SizeReachesBelowTheArea",
       0x40,
       {{0xFFFF, 3}, {0xFFFE, 'A'}, {0xFFFD, 'B'}, {0xFFFC, 'C'}, {0xFFFB, 0x00}, {0xFFFA, 0x01}},
       EFI_NOT_FOUND,
       0xFFFF,
       EFI_SUCCESS},
      // A record larger than the offset of its top: a walk that subtracted
      // it would wrap around below 0.
      {"SizeWrapsBelowZero",
       0xF000,
       {{0xFFFF, 1}, {0xFFFE, 'A'}, {0xFFFD, 0xFF}, {0xFFFC, 0xFF}},
       EFI_NOT_FOUND,
       0xFFFF,
       EFI_SUCCESS},
      // 0x20 bytes: records may reach down to 0xFFE2. ONE (7 bytes), then a
      // record of 38 bytes from 0xFFF8.
      {"SecondRecordCrossesTheLowerBound",
       0x20,
       {{0xFFFF, 3},
        {0xFFFE, 'O'},
        {0xFFFD, 'N'},
        {0xFFFC, 'E'},
        {0xFFFB, 1},
        {0xFFFA, 0},
        {0xFFF9, 0x11},
        {0xFFF8, 3},
        {0xFFF7, 'T'},
        {0xFFF6, 'W'},
        {0xFFF5, 'O'},
        {0xFFF4, 0x20},
        {0xFFF3, 0x00}},
       EFI_NOT_FOUND,
       0xFFF8,
       EFI_SUCCESS},
      // A record of 30 bytes reaching exactly L + 2 is the whole list; the
      // store is then full.
      {"RecordEndingAtTheLowestByte",
       0x20,
       {{0xFFFF, 3}, {0xFFFE, 'O'}, {0xFFFD, 'N'}, {0xFFFC, 'E'}, {0xFFFB, 24}, {0xFFFA, 0}},
       EFI_NOT_FOUND,
       0xFFE1,
       EFI_OUT_OF_RESOURCES},
  };
}

INSTANTIATE_TEST_SUITE_P(Stores, EvStoreCorruptTest, ::testing::ValuesIn(corruptStores()),
                         [](const auto& testCase) { return testCase.param.name; });

TEST_F(EvStoreTest, AnUnreadableSizeWordMakesTheStoreUnavailable) {
  useStore(0xF000, {kOne});
  bringUp();
  RecordingNvram nvram;
  nvram.fail = [](const NvramAccess& access) { return !access.write && access.offset == 0x14; };
  std::vector<uint8_t> value;

  EXPECT_EQ(get("ONE", value, 16, &nvram), EFI_NOT_READY);
  EFI_STATUS status = EFI_ABORTED;
  call([&] { status = EvUpdateChecksum(nvram.ppi()); });
  EXPECT_EQ(status, EFI_NOT_READY);
  for (const NvramAccess& access : nvram.accesses) EXPECT_FALSE(access.write) << access.offset;
}

// Rows of the failure table that need an NVRAM access to fail.
struct FailedAccess {
  std::string name;
  std::string ev;
  std::vector<uint8_t> value;
  bool throughEvSet;
  std::function<bool(const NvramAccess&)> fail;
  EFI_STATUS status;
  std::string message;  // empty: none
};

void PrintTo(const FailedAccess& testCase, std::ostream* out) {
  *out << testCase.name;
}

class EvStoreFailureTest : public EvStoreTest, public ::testing::WithParamInterface<FailedAccess> {};

TEST_P(EvStoreFailureTest, GivesItsStatusAndMessageAndLeavesTheChecksumStale) {
  const FailedAccess& row = GetParam();
  useStore(0xF000, {kOne, kTwo});
  bringUp();
  const uint16_t word = checksumWord();
  RecordingNvram nvram;
  nvram.fail = row.fail;

  EFI_STATUS status = EFI_ABORTED;
  call([&] {
    std::vector<CHAR8> name(row.ev.begin(), row.ev.end());
    name.push_back('\0');
    std::vector<uint8_t> data = row.value;
    UINTN size = data.size();
    status = row.throughEvSet ? EvStoreSet(nvram.ppi(), name.data(), &size, data.empty() ? nullptr : data.data())
                              : EvStoreWrite(nvram.ppi(), name.data(), &size, data.empty() ? nullptr : data.data());
  });

  EXPECT_EQ(status, row.status);
  if (!row.message.empty()) {
    EXPECT_TRUE(logHas(record(), row.message));
  }
  EXPECT_EQ(checksumWord(), word);
  EXPECT_FALSE(std::any_of(nvram.accesses.begin(), nvram.accesses.end(),
                           [](const NvramAccess& access) { return access.write && access.offset == 0x1000; }));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, EvStoreFailureTest,
    ::testing::Values(FailedAccess{"BusyFlagUnreadable",
                                   "ONE",
                                   {0x09},
                                   true,
                                   [](const NvramAccess& a) { return !a.write && a.offset == 0x02; },
                                   EFI_NOT_READY,
                                   ""},
                      // The new record's second name byte.
                      FailedAccess{"RecordWriteFails",
                                   "NEW",
                                   {0x09},
                                   false,
                                   [](const NvramAccess& a) { return a.write && a.offset == 0xFFED; },
                                   EFI_DEVICE_ERROR,
                                   "Write EV at location specified by EVLocation."},
                      // The compaction's first move.
                      FailedAccess{"DeleteFails",
                                   "ONE",
                                   {},
                                   false,
                                   [](const NvramAccess& a) { return a.write && a.offset == 0xFFFF; },
                                   EFI_DEVICE_ERROR,
                                   "Delete EV failed."},
                      FailedAccess{"DeleteOfAChangedSizeFails",
                                   "ONE",
                                   {0x09},
                                   false,
                                   [](const NvramAccess& a) { return a.write && a.offset == 0xFFFF; },
                                   EFI_DEVICE_ERROR,
                                   "Delete EV failed."}),
    [](const auto& testCase) { return testCase.param.name; });

TEST_F(EvStoreTest, AFailedRecordWriteIsAsserted) {
  useStore(0xF000);
  bringUp();
  RecordingNvram nvram;
  nvram.fail = [](const NvramAccess& access) { return access.write && access.offset == 0xFFFE; };

  EXPECT_EQ(write("NEW", {0x09}, &nvram), EFI_DEVICE_ERROR);
  EXPECT_TRUE(logHas(record(), "ASSERT_EFI_ERROR (Status = Device Error)"));
  EXPECT_TRUE(assertedWith(record(), "!EFI_ERROR (Status)"));
  // The record stops at the failed byte.
  EXPECT_EQ(server().nvram()[0xFFFD], 0x00);
}

// The checksum update asks the debug switch only for a byte it could not
// read: a failed read is asserted and the sum goes on over the rest, a
// clean pass asserts nothing.
TEST_F(EvStoreTest, AFailedChecksumReadIsAssertedAndTheUpdateGoesOn) {
  useStore(0xF000, {kOne});
  bringUp();
  for (const bool failing : {false, true}) {
    SCOPED_TRACE(failing ? "a byte read fails" : "every read succeeds");
    RecordingNvram nvram;
    if (failing) nvram.fail = [](const NvramAccess& access) { return !access.write && access.offset == 0x8000; };
    EFI_STATUS status = EFI_ABORTED;
    call([&] { status = EvUpdateChecksum(nvram.ppi()); });
    EXPECT_EQ(status, EFI_SUCCESS);
    EXPECT_EQ(logHas(record(), "ASSERT_EFI_ERROR (Status = Device Error)"), failing);
    EXPECT_EQ(assertedWith(record(), "!EFI_ERROR (Status)"), failing);
    // The bytes below the failed one were still read.
    EXPECT_TRUE(std::any_of(nvram.accesses.begin(), nvram.accesses.end(),
                            [](const NvramAccess& access) { return !access.write && access.offset == 0x1003; }));
  }
}

// Random writes, rewrites and deletes against a model of the store: the
// module's reads agree with the model after every operation, the area is
// byte for byte what the simulator's own encoder makes of the model, and
// the checksum holds.
TEST_F(EvStoreTest, RandomOperationsAgreeWithAModelOfTheStore) {
  constexpr uint32_t kAreaSize = 0x100;  // 254 bytes of records
  useStore(kAreaSize);
  bringUp();
  const std::vector<std::string> names = {"A", "BB", "CCC", "DDDD", "E5", "F6X", "G7", "H8"};
  std::vector<sim::EvEntry> model;  // in store order
  auto used = [&] {
    std::size_t bytes = 0;
    for (const sim::EvEntry& ev : model) bytes += ev.name.size() + 3 + ev.value.size();
    return bytes;
  };
  std::mt19937 random(20240611);
  for (int step = 0; step < 300; ++step) {
    const std::string name = names[random() % names.size()];
    std::vector<uint8_t> value(random() % 4 == 0 ? 0 : 1 + random() % 24);
    for (uint8_t& byte : value) byte = uint8_t(random());
    SCOPED_TRACE("step " + std::to_string(step) + ": " + name + " of " + std::to_string(value.size()) + " bytes");

    auto found = std::find_if(model.begin(), model.end(), [&](const sim::EvEntry& ev) { return ev.name == name; });
    EFI_STATUS expected = EFI_SUCCESS;
    if (found != model.end() && found->value.size() == value.size()) {
      found->value = value;
    } else {
      if (found != model.end()) model.erase(found);
      if (!value.empty()) {
        if (used() + name.size() + 3 + value.size() <= kAreaSize - 2)
          model.push_back({name, value});
        else
          expected = EFI_OUT_OF_RESOURCES;
      }
    }

    ASSERT_EQ(write(name, value), expected);
    for (const std::string& each : names) {
      auto ev = std::find_if(model.begin(), model.end(), [&](const sim::EvEntry& e) { return e.name == each; });
      std::vector<uint8_t> read;
      ASSERT_EQ(get(each, read), ev == model.end() ? EFI_NOT_FOUND : EFI_SUCCESS) << each;
      if (ev != model.end()) {
        ASSERT_EQ(read, ev->value) << each;
      }
    }
    ASSERT_TRUE(checksumHolds());
    ASSERT_EQ(area(), referenceArea(kAreaSize, model));
  }
}

}  // namespace
}  // namespace tvx::test

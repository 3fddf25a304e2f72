// The NVRAM region locks and queries on an enumerated server: the
// descriptor values, the register accesses they make, the granule rules, and
// the ASIC holding the protection on every host path to the NVRAM.
#include "tests/firmware/support/ModuleTest.h"

#include <cstring>

#include <Init/TvxInitPeim/Enumerate.h>
#include <Init/TvxInitPeim/Fn0.h>
#include <Init/TvxInitPeim/NvramServices.h>
#include <Library/TvxPeiLib.h>
#include <Library/TvxPeiLib/NvSecRegion.h>

namespace tvx::test {
namespace {

// Helpers shared by the region lock tests. The access filters take function 0's base from its PCD,
// so the server must have been brought up before they are used.
class NvSecTest : public ModuleTest {
 protected:
  void bootServer() { bootUnlocked(); }

  uint16_t fn0Io() { return uint16_t(asicPcd(0x10000008)); }

  // The accesses to function 0's I/O block, as (kind, offset, value).
  std::vector<std::tuple<sim::AccessKind, uint64_t, uint64_t>> fn0IoAccesses(const AccessRecorder& recorder) {
    std::vector<std::tuple<sim::AccessKind, uint64_t, uint64_t>> block;
    for (const auto& [kind, port, value] : recorder.io()) {
      // Only the 0x100 ports of the block are kept, and each becomes an offset from the base, so
      // expected lists can say 0xAC or 0xAF wherever the block was placed.
      if (port >= fn0Io() && port < fn0Io() + 0x100u) block.emplace_back(kind, port - fn0Io(), value);
    }
    return block;
  }
  std::vector<std::tuple<sim::AccessKind, uint64_t, uint64_t>> fn0IoWrites(const AccessRecorder& recorder) {
    auto block = fn0IoAccesses(recorder);
    std::erase_if(block, [](const auto& access) { return std::get<0>(access) != sim::AccessKind::IoWrite; });
    return block;
  }

  // Runs one query as a firmware call and turns its BOOLEAN into a bool, where anything but FALSE
  // counts as true.
  bool ask(BOOLEAN(EFIAPI* question)()) {
    BOOLEAN answer = FALSE;
    call([&] { answer = question(); });
    return answer != FALSE;
  }
};

using sim::AccessKind;

TEST_F(NvSecTest, EachGranularityCodeHasItsGranuleSize) {
  // Code 0 stands apart at 0x40 bytes. From code 1 on, the size is 0x1000 << (code - 1), so code 3
  // gives 0x4000 and code 7 gives 0x40000.
  const std::pair<UINT8, UINT32> sizes[] = {{0, 0x40},   {1, 0x1000},  {2, 0x2000},  {3, 0x4000},
                                            {4, 0x8000}, {5, 0x10000}, {6, 0x20000}, {7, 0x40000}};
  for (const auto& [code, size] : sizes) {
    UINT32 Size = 0;
    call([&] { Size = ConvertNvSecGranularityToSize(code); });
    EXPECT_EQ(Size, size) << "code " << int(code);
  }
  // Checked before the invalid code below is tried, because that one is meant to assert.
  EXPECT_TRUE(record().asserts.empty());

  // Size starts at 1 so that the expected 0 can only come from the call.
  UINT32 Size = 1;
  UINT8 Code = 0;
  call([&] {
    Size = ConvertNvSecGranularityToSize(8);
    Code = NvSecGranularity();
  });
  EXPECT_EQ(Size, 0u);
  EXPECT_TRUE(assertedWith(record(), "((BOOLEAN)(0==1))"));
  EXPECT_EQ(Code, 3) << "the protection feature is on in this build";
}

// Each lock routine in turn, and what the ASIC then reports for the three
// regions.
struct LockStep {
  const char* name;
  VOID(EFIAPI* lock)();
  // The value the step must write to the descriptor register at offset 0xAC.
  uint32_t descriptor;
  // What the queries must answer after this step. Steps build on each other, so the hidden region
  // stays locked through the later ones.
  bool hidden, readOnly;
};

TEST_F(NvSecTest, LocksWriteTheirDescriptorsAndTheAsicReportsThem) {
  bootServer();
  // In 0x60410100 the top byte 0x60 is the select value the queries use for this region, bit 22 is
  // the hidden protection, and the 1 at bit 16 is one granule of 0x4000. The low half 0x0100 goes
  // with a region starting at 0x10000. The read-only lock sets bit 23 instead, and unlocking
  // writes the same descriptor with that bit clear, so the region keeps its place and size.
  const LockStep steps[] = {
      {"LockHiddenRegionNvSec", LockHiddenRegionNvSec, 0x60410100, true, false},
      {"LockReadOnlyRegionNvSec", LockReadOnlyRegionNvSec, 0x62810140, true, true},
      {"UnlockReadOnlyRegionNvSec", UnlockReadOnlyRegionNvSec, 0x62010140, true, false},
  };
  for (const LockStep& step : steps) {
    AccessRecorder accesses;
    observe(accesses);
    call([&] { step.lock(); });
    // The recorder is detached before the queries below, which make port writes of their own, and
    // before it goes out of scope at the end of the pass.
    session().machine().removeObserver(accesses);

    const std::vector<std::tuple<AccessKind, uint64_t, uint64_t>> expected = {
        {AccessKind::IoWrite, 0xAC, step.descriptor}};
    // Only writes are compared, so the checks a lock makes by reading are allowed, but a second
    // write of any kind to the block is not.
    EXPECT_EQ(fn0IoWrites(accesses), expected) << step.name;
    EXPECT_TRUE(logHas(record(), step.name));
    EXPECT_EQ(ask(IsHiddenRegionLockedNvSec), step.hidden) << step.name;
    EXPECT_EQ(ask(IsReadOnlyRegionLockedNvSec), step.readOnly) << step.name;
    EXPECT_FALSE(ask(IsVariableStoreRegionLockedNvSec)) << step.name;
  }
  // The ASIC's own copies after all three steps: the hidden descriptor is untouched by the later
  // two, and the read-only one holds its unlocked form.
  EXPECT_EQ(server().asic().protection().descriptor(0), 0x60410100u);
  EXPECT_EQ(server().asic().protection().descriptor(2), 0x62010140u);
  EXPECT_TRUE(record().asserts.empty());
}

TEST_F(NvSecTest, QueriesSelectTheirRegionThenReadItsDescriptor) {
  bootServer();
  // The select value is the granularity code above the region number: code 3 gives 3 << 5 = 0x60,
  // to which regions 0, 2 and 3 are added.
  const std::pair<BOOLEAN(EFIAPI*)(), uint64_t> queries[] = {
      {IsHiddenRegionLockedNvSec, 0x60}, {IsReadOnlyRegionLockedNvSec, 0x62}, {IsVariableStoreRegionLockedNvSec, 0x63}};
  for (const auto& [query, select] : queries) {
    AccessRecorder accesses;
    observe(accesses);
    ask(query);
    session().machine().removeObserver(accesses);
    // The decoding check's identifier read, the select, the descriptor read.
    const std::vector<std::tuple<AccessKind, uint64_t, uint64_t>> expected = {
        {AccessKind::IoRead, 0x00, 0x5C411F9A}, {AccessKind::IoWrite, 0xAF, select}, {AccessKind::IoRead, 0xAC, 0}};
    EXPECT_EQ(fn0IoAccesses(accesses), expected) << "select " << select;
  }
}

class NvSecDescriptorTest : public NvSecTest, public ::testing::WithParamInterface<std::pair<uint32_t, bool>> {};

TEST_P(NvSecDescriptorTest, EitherProtectionBitCountsAsProtected) {
  // Presets region 0's descriptor in the ASIC, so the query is tested on values that no lock
  // routine wrote.
  scenario.server.asic.protection.descriptors = {GetParam().first};
  // Only the bring-up: the entry's later steps lock the regions.
  call([] {
    InitializeFn0Services();
    InitializeFn2Services();
    FindandEnumerateTarvex();
  });
  EXPECT_EQ(ask(IsHiddenRegionLockedNvSec), GetParam().second);
}

// Bits 22 and 23 are tried alone and together. 0xE03FFFFF has both clear while the fields around
// them are full, which shows that a set base, size or select field does not count as protection.
INSTANTIATE_TEST_SUITE_P(Descriptors, NvSecDescriptorTest,
                         ::testing::Values(std::pair{0x00400000u, true}, std::pair{0x00800000u, true},
                                           std::pair{0x00C00000u, true}, std::pair{0xE03FFFFFu, false},
                                           std::pair{0x00000000u, false}),
                         [](const ::testing::TestParamInfo<std::pair<uint32_t, bool>>& test) {
                           // Ten letters, eight hex digits and the terminator need 19 bytes.
                           char name[24];
                           std::snprintf(name, sizeof(name), "Descriptor%08X", test.param.first);
                           return std::string(name);
                         });

TEST_F(NvSecTest, WithTheFeatureOffLocksTouchNoPortAndQueriesUseCodeZero) {
  bootServer();
  AccessRecorder accesses;
  observe(accesses);
  const NVSEC_REGION Region = {NVSEC_REGION_HIDDEN, 0x10000, 0x4000, "fits"};
  // The last argument is the feature switch. With it FALSE the routine still logs its name but
  // must not even read the I/O block, although the region itself would fit a descriptor.
  call([&] { ProgramRegionNvSec("LockHiddenRegionNvSec", &Region, NVSEC_PROTECT_HIDDEN, FALSE); });
  EXPECT_TRUE(fn0IoAccesses(accesses).empty());
  EXPECT_TRUE(logHas(record(), "LockHiddenRegionNvSec"));

  call([&] { IsRegionProtectedNvSec(NVSEC_REGION_HIDDEN, 0); });
  // The recorder is still the one from above, but it held nothing for this block until now, so the
  // write belongs to the query. Region 0 with code 0 selects 0x00, where code 3 would give 0x60.
  const std::vector<std::tuple<AccessKind, uint64_t, uint64_t>> expected = {{AccessKind::IoWrite, 0xAF, 0x00}};
  EXPECT_EQ(fn0IoWrites(accesses), expected);
}

TEST_F(NvSecTest, ARegionOfMoreGranulesThanADescriptorHoldsIsNeverWritten) {
  bootServer();
  AccessRecorder accesses;
  observe(accesses);
  // 0x100000 bytes are 0x40 granules of 0x4000: the size would reach bit 22.
  const NVSEC_REGION Region = {NVSEC_REGION_HIDDEN, 0x10000, 0x100000, "too many granules"};
  call([&] { ProgramRegionNvSec("LockHiddenRegionNvSec", &Region, NVSEC_PROTECT_HIDDEN, TRUE); });
  // The region's own description is the text of the assertion, so a log tells which region did not
  // fit.
  EXPECT_TRUE(assertedWith(record(), "too many granules"));
  EXPECT_TRUE(fn0IoWrites(accesses).empty());
  EXPECT_EQ(server().asic().protection().descriptor(0), 0u);
}

TEST_F(NvSecTest, OnceFrozenALockIsAssertedAndTheAsicKeepsItsDescriptors) {
  // Set before the boot, because the server is built from the scenario.
  scenario.server.asic.protection.frozen = true;
  bootServer();
  call([] { LockHiddenRegionNvSec(); });
  // The lock checks the freeze before it writes. The ASIC's descriptor is looked at as well, so
  // the test covers the result and not just the assertion.
  EXPECT_TRUE(assertedWith(record(), "!NvSecLocked()"));
  EXPECT_FALSE(ask(IsHiddenRegionLockedNvSec));
  EXPECT_EQ(server().asic().protection().descriptor(0), 0u);
}

TEST_F(NvSecTest, BeforeTheAsicDecodesLocksAndQueriesAssertItInTheirOwnWords) {
  // No boot comes first, so nothing answers at the function bases. A failed assertion is recorded
  // and the code runs on, which is how these two calls can add three of them.
  call([] {
    LockReadOnlyRegionNvSec();
    IsReadOnlyRegionLockedNvSec();
  });
  const sim::BootRecord boot = record();
  const auto decoding = std::count_if(boot.asserts.begin(), boot.asserts.end(), [](const sim::LoggedAssertion& a) {
    return a.description == "TarvexDecoding()";
  });
  EXPECT_EQ(decoding, 3) << "the lock, its freeze check and the query";
}

// The three host paths to the NVRAM.
enum class Path { LinearWindow, Fn0PagedRegisters, ConfigurationPort };

// Runs one set of expectations over each host path, so protection that held on only some of them
// would fail. The first two paths go through firmware services, while the third drives the ports
// directly from the test.
class NvSecPathTest : public NvSecTest, public ::testing::WithParamInterface<Path> {
 protected:
  void write(UINT32 Offset, UINT8 Value) {
    switch (GetParam()) {
      case Path::LinearWindow:
        call([&] { gTvxFn2NvramPpi.Fn2NvramWrite(&gTvxFn2NvramPpi, Offset, 1, 1, &Value); });
        break;
      case Path::Fn0PagedRegisters:
        call([&] { gTvxFn0NvramPpi.Fn0NvramWrite(&gTvxFn0NvramPpi, Offset, 1, &Value); });
        break;
      case Path::ConfigurationPort:
        // Selecting the page leaves the byte's data register indexed, so the next access to 0x2F
        // reaches exactly that byte. Another write to 0x2E in between would redirect it.
        selectPortPage(Offset);
        session().machine().ioWrite(0x2F, 1, Value);
        break;
    }
  }
  UINT8 read(UINT32 Offset) {
    UINT8 Value = 0;
    switch (GetParam()) {
      case Path::LinearWindow:
        call([&] { gTvxFn2NvramPpi.Fn2NvramRead(&gTvxFn2NvramPpi, Offset, 1, &Value); });
        break;
      case Path::Fn0PagedRegisters:
        call([&] { gTvxFn0NvramPpi.Fn0NvramRead(&gTvxFn0NvramPpi, Offset, 1, &Value); });
        break;
      case Path::ConfigurationPort:
        selectPortPage(Offset);
        Value = UINT8(session().machine().ioRead(0x2F, 1));
        break;
    }
    return Value;
  }

 private:
  // Logical device 0x0B, the page of Offset, and its data register indexed.
  void selectPortPage(UINT32 Offset) {
    sim::Machine& machine = session().machine();
    // The device select has to come first, since 0xA6 and 0xA7 are the page registers of device
    // 0x0B only. For 0x14010 the page bytes are 0x00 and 0x0A, and the low five bits give data
    // index 0x90.
    const std::pair<uint8_t, uint8_t> registers[] = {
        {0x07, 0x0B}, {0xA6, uint8_t(Offset >> 5)}, {0xA7, uint8_t(Offset >> 13)}};
    for (const auto& [reg, value] : registers) {
      machine.ioWrite(0x2E, 1, reg);
      machine.ioWrite(0x2F, 1, value);
    }
    machine.ioWrite(0x2E, 1, 0x80 + (Offset & 0x1F));
  }
};

TEST_P(NvSecPathTest, ProtectedRegionsRefuseWritesAndHiddenOnesRevealNothing) {
  // One offset in each kind of region: hidden covers 0x10000 to 0x13FFF, read-only 0x14000 to
  // 0x17FFF, and 0x18010 lies past both.
  const UINT32 hidden = 0x10010, readOnly = 0x14010, open = 0x18010;
  // The seed 0x3C differs from the value written later and from the 0xFF a hidden byte reads as,
  // so each outcome can be told apart.
  for (UINT32 offset : {hidden, readOnly, open}) scenario.server.nvram[offset] = 0x3C;
  bootServer();
  call([] {
    LockHiddenRegionNvSec();
    LockReadOnlyRegionNvSec();
  });

  for (UINT32 offset : {hidden, readOnly, open}) write(offset, 0xA5);

  // This is a view of the live NVRAM, not a copy: the writes further down show up in it. It
  // bypasses the protection, so it shows what a hidden byte really holds.
  auto nvram = server().nvram();
  EXPECT_EQ(nvram[hidden], 0x3C) << "hidden byte written";
  EXPECT_EQ(nvram[readOnly], 0x3C) << "read-only byte written";
  EXPECT_EQ(nvram[open], 0xA5) << "an open byte was refused";
  EXPECT_EQ(read(hidden), 0xFF) << "a hidden byte was revealed";
  EXPECT_EQ(read(readOnly), 0x3C);
  EXPECT_EQ(read(open), 0xA5);
  // The regions end where their descriptors say.
  EXPECT_EQ(read(0x0FFFF), nvram[0x0FFFF]);  // the EV store's top byte, not hidden
  write(0x0FFFF, 0x77);
  // 0x17FFF is the last byte of the read-only granule, 0x14000 + 0x4000 - 1, so this write must be
  // refused, while the one just below the hidden region goes through.
  write(0x17FFF, 0x77);
  EXPECT_EQ(nvram[0x0FFFF], 0x77);
  EXPECT_EQ(nvram[0x17FFF], 0x00);
}

INSTANTIATE_TEST_SUITE_P(Paths, NvSecPathTest,
                         ::testing::Values(Path::LinearWindow, Path::Fn0PagedRegisters, Path::ConfigurationPort),
                         [](const ::testing::TestParamInfo<Path>& test) {
                           switch (test.param) {
                             case Path::LinearWindow:
                               return "LinearWindow";
                             case Path::Fn0PagedRegisters:
                               return "Fn0PagedRegisters";
                             case Path::ConfigurationPort:
                               return "ConfigurationPort";
                           }
                           return "Unknown";
                         });

}  // namespace
}  // namespace tvx::test

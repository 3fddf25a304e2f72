// Fn0NvramPpi: the page arithmetic of the paged byte store behind function
// 0's window, observed as the window accesses it makes.
#include "tests/firmware/support/ModuleTest.h"

#include <Init/TvxInitPeim/NvramServices.h>
#include <TarvexAsic.h>

namespace tvx::test {
namespace {

class NvramIoTest : public ModuleTest {
 protected:
  NvramIoTest() {
    for (std::size_t i = 0; i < scenario.server.nvram.size(); ++i) scenario.server.nvram[i] = uint8_t(i * 7 + 3);
  }
};

TEST_F(NvramIoTest, ARunAcrossAPageSelectsEachPageForItsPart) {
  reachAsic();
  AccessRecorder accesses;
  observe(accesses);
  UINT8 Buffer[40] = {};
  EFI_STATUS Status = EFI_DEVICE_ERROR;

  call([&] { Status = gTvxFn0NvramPpi.Fn0NvramRead(&gTvxFn0NvramPpi, 0x1FF0, sizeof(Buffer), Buffer); });

  EXPECT_EQ(Status, EFI_SUCCESS);
  std::vector<WindowAccess> expected;
  expected.push_back({0xA6, 2, 0xFF, true});
  for (uint16_t reg = 0x90; reg <= 0x9F; ++reg)
    expected.push_back({reg, 1, uint8_t((0x1FF0 + reg - 0x90) * 7 + 3), false});
  expected.push_back({0xA6, 2, 0x100, true});
  for (uint16_t reg = 0x80; reg <= 0x97; ++reg)
    expected.push_back({reg, 1, uint8_t((0x2000 + reg - 0x80) * 7 + 3), false});
  EXPECT_EQ(windowAccesses(accesses), expected);
  for (std::size_t i = 0; i < sizeof(Buffer); ++i) EXPECT_EQ(Buffer[i], uint8_t((0x1FF0 + i) * 7 + 3));
  EXPECT_EQ(server().fn0NvramPage(), 0x100);  // left on the last page used
}

struct EmptyRunCase {
  const char* name;
  UINT32 Offset;
  EFI_STATUS Status;
  std::size_t pageSelects;
};

class NvramIoEmptyRunTest : public NvramIoTest, public ::testing::WithParamInterface<EmptyRunCase> {};

TEST_P(NvramIoEmptyRunTest, TransfersNothing) {
  reachAsic();
  AccessRecorder accesses;
  observe(accesses);
  UINT8 Byte = 0;
  EFI_STATUS Status = EFI_DEVICE_ERROR;

  call([&] { Status = gTvxFn0NvramPpi.Fn0NvramRead(&gTvxFn0NvramPpi, GetParam().Offset, 0, &Byte); });

  EXPECT_EQ(Status, GetParam().Status);
  const std::vector<WindowAccess> window = windowAccesses(accesses);
  EXPECT_EQ(window.size(), GetParam().pageSelects);
  for (const WindowAccess& access : window) EXPECT_EQ(access.reg, 0xA6);
}

// A zero size at a page boundary names no page; anywhere else it selects one
// and the window refuses the empty transfer.
INSTANTIATE_TEST_SUITE_P(ZeroSize, NvramIoEmptyRunTest,
                         ::testing::Values(EmptyRunCase{"SecondPageBoundary", 0x20, EFI_SUCCESS, 0},
                                           EmptyRunCase{"LaterPageBoundary", 0x1000, EFI_SUCCESS, 0},
                                           EmptyRunCase{"OffsetZero", 0, EFI_INVALID_PARAMETER, 1},
                                           EmptyRunCase{"InsideAPage", 0x25, EFI_INVALID_PARAMETER, 1}),
                         [](const auto& test) { return std::string(test.param.name); });

// A single byte, the EV store's every access, makes the page loop's accesses
// for a run of one, in full: the identifier read before the page select, the
// page select, the identifier read again, and the data register.
TEST_F(NvramIoTest, ASingleByteSelectsItsPageAndMovesTheByte) {
  reachAsic();
  const uint64_t fn0 = ecamAddress(0, 0);
  struct Step {
    sim::AccessKind kind;
    uint64_t address;
    uint32_t size;
    uint64_t value;
    bool operator==(const Step&) const = default;
  };
  constexpr UINT32 Offset = 0x1234;  // page 0x91, data register 0x80 + 0x14
  const uint8_t stored = uint8_t(Offset * 7 + 3);
  const auto identifier = Step{sim::AccessKind::MemoryRead, fn0, 4, TARVEX_FN0_IDENTIFIER};
  const auto select = Step{sim::AccessKind::MemoryWrite, fn0 + 0x8A6, 2, 0x91};
  for (const bool write : {false, true}) {
    SCOPED_TRACE(write ? "write" : "read");
    AccessRecorder accesses;
    observe(accesses);
    UINT8 Byte = write ? 0xC3 : 0;
    EFI_STATUS Status = EFI_DEVICE_ERROR;

    call([&] {
      Status = write ? gTvxFn0NvramPpi.Fn0NvramWrite(&gTvxFn0NvramPpi, Offset, 1, &Byte)
                     : gTvxFn0NvramPpi.Fn0NvramRead(&gTvxFn0NvramPpi, Offset, 1, &Byte);
    });
    session().machine().removeObserver(accesses);

    EXPECT_EQ(Status, EFI_SUCCESS);
    std::vector<Step> steps;
    for (const sim::Access& access : accesses.accesses)
      steps.push_back({access.kind, access.address, access.size, access.value});
    const Step data = write ? Step{sim::AccessKind::MemoryWrite, fn0 + 0x894, 1, 0xC3}
                            : Step{sim::AccessKind::MemoryRead, fn0 + 0x894, 1, stored};
    EXPECT_EQ(steps, (std::vector<Step>{identifier, select, identifier, data}));
    EXPECT_EQ(Byte, write ? 0xC3 : stored);
    EXPECT_EQ(server().nvram()[Offset], write ? 0xC3 : stored);
    EXPECT_EQ(server().fn0NvramPage(), 0x91);
  }
}

TEST_F(NvramIoTest, WritesLandInTheNvramStore) {
  reachAsic();
  const UINT8 Bytes[] = {0xDE, 0xAD, 0xBE, 0xEF, 0x01};
  call([&] { ASSERT_EQ(gTvxFn0NvramPpi.Fn0NvramWrite(&gTvxFn0NvramPpi, 0x3E, sizeof(Bytes), Bytes), EFI_SUCCESS); });
  auto nvram = server().nvram();
  EXPECT_EQ(std::vector<uint8_t>(nvram.begin() + 0x3E, nvram.begin() + 0x43), std::vector<uint8_t>(Bytes, Bytes + 5));
}

}  // namespace
}  // namespace tvx::test

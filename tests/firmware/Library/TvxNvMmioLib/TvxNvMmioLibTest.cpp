// TvxNvMmioLib: the linear window when it answers, the configuration-port
// path when it does not, and the port path's exact order of accesses and its
// save and restore of the port state.
#include "tests/firmware/support/ModuleTest.h"

#include <Library/TvxNvMmioLib.h>

namespace tvx::test {
namespace {

using Io = std::tuple<sim::AccessKind, uint64_t, uint64_t>;
// Short names keep the expected access tables readable. Each Io entry is kind, port, value, where
// the value is what was written or what the read must return.
constexpr auto R = sim::AccessKind::IoRead;
constexpr auto W = sim::AccessKind::IoWrite;

// The seeded NVRAM bytes are all different, so a read of the wrong byte or in the wrong order
// gives a wrong value. The four from 0x427 to 0x42A make 0x44332211 when the lowest address is the
// least significant byte.
class TvxNvMmioLibTest : public ModuleTest {
 protected:
  TvxNvMmioLibTest() {
    scenario.server.nvram[0x42B] = 0x5C;
    scenario.server.nvram[0x427] = 0x11;
    scenario.server.nvram[0x428] = 0x22;
    scenario.server.nvram[0x429] = 0x33;
    scenario.server.nvram[0x42A] = 0x44;
  }

  // Leaves the configuration port as another user would: index 0x55,
  // logical device 3, and (on the NVRAM device) page 0x1234.
  void dirtyConfigPort() {
    // The page is set on the model, not through the ports, so the writes below alone decide the
    // index and logical device that are left behind.
    server().setConfigPortNvramPage(0x1234);
    call([this] {
      sim::Machine& machine = session().machine();
      // Index 0x07 is the logical device select, and the data write picks device 3. The write of
      // 0x55 must come last, because the index port keeps only its latest value and 0x55 is what
      // the library has to find and put back.
      machine.ioWrite(0x2E, 1, 0x07);
      machine.ioWrite(0x2F, 1, 0x03);
      machine.ioWrite(0x2E, 1, 0x55);
    });
  }

  // The port path's accesses around the data access(es).
  std::vector<Io> portPath(UINT16 Offset, const std::vector<Io>& dataAccesses) {
    // The old state is saved before anything replaces it: the index, then the device, then, with
    // device 0x0B selected, the page's low byte 0x34 and high byte 0x12. Only then is the page of
    // Offset written. For 0x42B that is 0x42B >> 5 = 0x21 into 0xA6 and 0x42B >> 13 = 0 into 0xA7.
    std::vector<Io> path = {{R, 0x2E, 0x55}, {W, 0x2E, 0x07},
                            {R, 0x2F, 0x03}, {W, 0x2F, 0x0B},
                            {W, 0x2E, 0xA6}, {R, 0x2F, 0x34},
                            {W, 0x2E, 0xA7}, {R, 0x2F, 0x12},
                            {W, 0x2E, 0xA6}, {W, 0x2F, uint64_t((Offset >> 5) & 0xFF)},
                            {W, 0x2E, 0xA7}, {W, 0x2F, uint64_t(Offset >> 13)}};
    path.insert(path.end(), dataAccesses.begin(), dataAccesses.end());
    // Restoring runs backwards. The page registers go first, while device 0x0B is still selected,
    // then the device, and the index last, since each earlier step has to overwrite it.
    const std::vector<Io> restore = {{W, 0x2E, 0xA6}, {W, 0x2F, 0x34}, {W, 0x2E, 0xA7}, {W, 0x2F, 0x12},
                                     {W, 0x2E, 0x07}, {W, 0x2F, 0x03}, {W, 0x2E, 0x55}};
    path.insert(path.end(), restore.begin(), restore.end());
    return path;
  }

  // Expects the state left by dirtyConfigPort. The index is read first because selecting register
  // 0x07 to read the device overwrites it, so this check itself disturbs the port and belongs at
  // the end of a test, after the recorded accesses are compared.
  void expectPortStateRestored() {
    uint32_t index = 0;
    uint32_t device = 0;
    call([&] {
      sim::Machine& machine = session().machine();
      index = machine.ioRead(0x2E, 1);
      machine.ioWrite(0x2E, 1, 0x07);
      device = machine.ioRead(0x2F, 1);
    });
    EXPECT_EQ(index, 0x55u);
    EXPECT_EQ(device, 0x03u);
    EXPECT_EQ(server().configPortNvramPage(), 0x1234);
  }
};

TEST_F(TvxNvMmioLibTest, PortReadSavesSelectsReadsAndRestoresInOrder) {
  dirtyConfigPort();
  AccessRecorder accesses;
  observe(accesses);
  UINT8 Value = 0;

  call([&] { Value = TvxNvPortRead8(0x42B); });

  EXPECT_EQ(Value, 0x5C);
  // 0x42B is byte 0x0B of page 0x21.
  EXPECT_EQ(accesses.io(), portPath(0x42B, {{W, 0x2E, 0x8B}, {R, 0x2F, 0x5C}}));
  expectPortStateRestored();
}

TEST_F(TvxNvMmioLibTest, PortWriteChangesOnlyItsByte) {
  dirtyConfigPort();
  AccessRecorder accesses;
  observe(accesses);

  call([] { TvxNvPortWrite8(0x6B, 0x01); });

  // 0x6B is byte 0x0B of page 3, so the data index is 0x8B again, as for 0x42B, and only the page
  // written to 0xA6 tells the two apart.
  EXPECT_EQ(accesses.io(), portPath(0x6B, {{W, 0x2E, 0x8B}, {W, 0x2F, 0x01}}));
  EXPECT_EQ(server().nvram()[0x6B], 0x01);
  EXPECT_EQ(server().nvram()[0x6A], 0x00);
  expectPortStateRestored();
}

TEST_F(TvxNvMmioLibTest, PortRead32TakesFourBytesOfOnePage) {
  dirtyConfigPort();
  AccessRecorder accesses;
  observe(accesses);
  UINT32 Value = 0;

  call([&] { Value = TvxNvPortRead32(0x427); });

  EXPECT_EQ(Value, 0x44332211u);
  // 0x427 is byte 7 of page 0x21, so the four bytes use indexes 0x87 to 0x8A. The state is saved
  // and restored once around all four reads, not once for each byte.
  EXPECT_EQ(accesses.io(), portPath(0x427, {{W, 0x2E, 0x87},
                                            {R, 0x2F, 0x11},
                                            {W, 0x2E, 0x88},
                                            {R, 0x2F, 0x22},
                                            {W, 0x2E, 0x89},
                                            {R, 0x2F, 0x33},
                                            {W, 0x2E, 0x8A},
                                            {R, 0x2F, 0x44}}));
}

// Function 2's BAR 5 reading 0 (as at power-on) or all ones (unreachable):
// every call takes the port path and leaves the port as found.
class TvxNvMmioWithoutWindowTest : public TvxNvMmioLibTest, public ::testing::WithParamInterface<bool> {};

TEST_P(TvxNvMmioWithoutWindowTest, EveryCallGoesThroughThePorts) {
  // The parameter picks the BAR 5 reading: with reachAsic it reads 0, and without it function 2 is
  // unreachable and reads all ones.
  if (GetParam()) reachAsic();  // BAR 5 reads 0
  dirtyConfigPort();
  AccessRecorder accesses;
  observe(accesses);
  UINT8 Byte = 0;
  UINT32 Word = 0;

  // The three calls run back to back with no check between them. A call that failed to restore the
  // port would hand its leftovers to the next one to save, so the single check at the end still
  // notices.
  call([&] {
    Byte = TvxNvMmioRead8(0x42B);
    Word = TvxNvMmioRead32(0x427);
    TvxNvMmioWrite8(0x100, 0xA5);
  });

  EXPECT_EQ(Byte, 0x5C);
  EXPECT_EQ(Word, 0x44332211u);
  EXPECT_EQ(server().nvram()[0x100], 0xA5);
  // One memory access is enough to fail, since it would mean that a call had tried the window.
  for (const sim::Access& access : accesses.accesses) {
    EXPECT_TRUE(access.kind == R || access.kind == W) << "touched memory at " << std::hex << access.address;
  }
  expectPortStateRestored();
}

INSTANTIATE_TEST_SUITE_P(Bar5, TvxNvMmioWithoutWindowTest, ::testing::Values(false, true),
                         [](const auto& test) { return std::string(test.param ? "ReadsZero" : "ReadsAllOnes"); });

TEST_F(TvxNvMmioLibTest, AnEnumeratedServerUsesTheWindowAndLeavesTheProbe) {
  // Booting comes before dirtying the port, so that nothing the boot does to the port can replace
  // the state set up here, and before the recorder, so that only the library's own accesses are
  // seen.
  boot();
  dirtyConfigPort();
  AccessRecorder accesses;
  observe(accesses);
  UINT8 Byte = 0;

  call([&] { Byte = TvxNvMmioRead8(0x42B); });

  EXPECT_EQ(Byte, 0x5C);
  for (const sim::Access& access : accesses.accesses) {
    if (access.kind == R || access.kind == W) {
      // Ports from 0xCF8 up are allowed because PCI configuration accesses may be needed to find
      // the window. The configuration port at 0x2E and 0x2F lies below that and would fail here.
      EXPECT_TRUE(access.address >= 0xCF8) << "used port " << access.address;
    }
  }
  // The probe's mark: 0xDEADBEEF at NVRAM 0x2D-0x30.
  const auto nvram = server().nvram();
  // The end of the range is exclusive, so 0x2D to 0x31 takes four bytes. The mark is stored least
  // significant byte first.
  EXPECT_EQ(std::vector<uint8_t>(nvram.begin() + 0x2D, nvram.begin() + 0x31),
            (std::vector<uint8_t>{0xEF, 0xBE, 0xAD, 0xDE}));
  BOOLEAN Available = FALSE;
  call([&] { Available = TvxNvMmioAvailable(); });
  EXPECT_TRUE(Available);
}

}  // namespace
}  // namespace tvx::test

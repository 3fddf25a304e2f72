// The management processor: when its busy register lets the BIOS have the
// EV store, what a release and a knock do, and EV_STORE_BUSY at power-on.
#include <gtest/gtest.h>

#include "sim/devices/ManagementProcessor.h"
#include "sim/machine/BootEnded.h"

namespace tvx::sim {
namespace {

struct Processor {
  explicit Processor(const ManagementProcessorLayout& layout, std::vector<uint8_t> contents = {})
      : nvram(contents), device(layout, nvram) {}
  void request(uint8_t flag) { nvram.write(0x373, flag); }
  Nvram nvram;
  ManagementProcessor device;
};

TEST(ManagementProcessorTest, HandsTheStoreOverOnlyAfterTheBiosAskedForItsPolls) {
  Processor mp({.busyPolls = 2});

  EXPECT_EQ(mp.device.readByte(0xE1), 1);  // not asked: no poll counts
  EXPECT_EQ(mp.device.readByte(0xE1), 1);
  mp.request(1);
  EXPECT_EQ(mp.device.readByte(0xE1), 1);
  EXPECT_EQ(mp.device.readByte(0xE1), 1);
  EXPECT_EQ(mp.device.readByte(0xE1), 0);
  mp.request(0);
  EXPECT_EQ(mp.device.readByte(0xE1), 0);  // handed over for good
  EXPECT_EQ(mp.device.polls(), 6u);
  EXPECT_FALSE(mp.device.holdsStore());
}

TEST(ManagementProcessorTest, ANeverFreeProcessorIgnoresReleases) {
  Processor mp({.neverFree = true});
  mp.request(1);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(mp.device.readByte(0xE1), 1);
  mp.device.writeByte(0xE1, 0);
  EXPECT_EQ(mp.device.releases(), 1u);
  EXPECT_EQ(mp.device.readByte(0xE1), 1);
}

TEST(ManagementProcessorTest, TheKnockPowerCyclesTheServerAndOtherValuesAreKept) {
  Processor mp({});
  mp.device.writeByte(0xE7, 0x5A);
  EXPECT_EQ(mp.device.readByte(0xE7), 0x5A);
  try {
    mp.device.writeByte(0xE7, 0xB2);
    FAIL() << "no power cycle";
  } catch (const BootEnded& ended) {
    EXPECT_EQ(ended.outcome(), BootOutcome::PowerCycle);
  }
}

TEST(ManagementProcessorTest, MarksTheStoreBusyAtPowerOnWhenTold) {
  std::vector<uint8_t> contents(3, 0);
  contents[2] = 0x40;
  Processor busy({.evStoreBusy = true}, contents);
  EXPECT_EQ(busy.nvram.read(2), 0x41);  // the other bits stay
  Processor idle({}, contents);
  EXPECT_EQ(idle.nvram.read(2), 0x40);
}

}  // namespace
}  // namespace tvx::sim

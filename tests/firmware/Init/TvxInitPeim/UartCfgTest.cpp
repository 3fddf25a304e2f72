// ConfigureUarts and the LPC decoding: where each setting byte of "XJSBKT"
// places the ASIC's serial devices (logical devices 2 and 8), the device-8
// hand-over through TvxFun2, an unreadable or short "XJSBKT", and which LPC
// bridge registers each address opens.
#include "tests/firmware/support/ModuleTest.h"
#include "tests/firmware/support/ScriptedEvAccess.h"

#include "sim/pei/DeviceConfigPpi.h"

#include "Init/TvxInitPeim/Enumerate.h"
#include "Init/TvxInitPeim/SequenceSteps.h"
#include "Init/TvxInitPeim/UartCfg.h"

namespace tvx::test {
namespace {

using Placement = sim::ConfigPort::Placement;

// What a placement looks like when no write has reached the device.
constexpr Placement kUntouched{true, 0x1234, 9};
// Offset among function 0's I/O registers. Bit 0x10 of this register is the one the device-8
// hand-over sets.
constexpr uint8_t kTvxFun2 = 0xDE;

// A test fills the store through settings(), runs configure() and reads the result back with
// device(). Since both devices start at kUntouched, a device that was never written can be told
// from one that was disabled, which keeps base and interrupt but loses its active flag.
class UartCfgTest : public ModuleTest {
 protected:
  // The ASIC enumerated (function 0's I/O base published), both serial
  // devices at a placement no setting gives.
  void SetUp() override {
    reachAsic();
    // Must come before configure(), because the hand-over reaches TvxFun2 through function 0's I/O
    // base.
    call([] { FindandEnumerateTarvex(); });
    for (uint8_t device : {2, 8}) place(device, kUntouched);
  }

  // Goes through the configuration port itself, not the DeviceConfig PPI, so these preparations
  // leave no "DeviceConfig" events among those a test collects.
  void place(uint8_t device, const Placement& placement) {
    call([&] {
      sim::Machine& machine = session().machine();
      // Register 0x07 selects the logical device and must be written first, since the registers
      // after it act on the selected device. For kUntouched the base 0x1234 is split into 0x12 and
      // 0x34.
      const std::pair<uint8_t, uint8_t> writes[] = {{0x07, device},
                                                    {0x30, placement.active ? uint8_t{1} : uint8_t{0}},
                                                    {0x60, static_cast<uint8_t>(placement.base >> 8)},
                                                    {0x61, static_cast<uint8_t>(placement.base)},
                                                    {0x70, placement.irq}};
      for (const auto& [reg, value] : writes) {
        machine.ioWrite(0x2E, 1, reg);
        machine.ioWrite(0x2F, 1, value);
      }
    });
  }

  // XJSBKT with `device2` in byte 2 and `device8` in byte 10.
  void settings(uint8_t device2, uint8_t device8) {
    // Bytes not set here stay zero, and a zero setting means disabled.
    std::vector<uint8_t> value(16, 0);
    value[2] = device2;
    value[10] = device8;
    store.set("XJSBKT", value);
  }

  // ConfigureUarts gets the scripted store in place of the session's own EvAccessPpi, but the
  // simulator's real DeviceConfig PPI, so its writes do reach the ASIC.
  void configure() {
    call([this] { ConfigureUarts(nullptr, store.ppi(), &sim::deviceConfigPpi()); });
  }

  Placement device(uint8_t number) { return server().logicalDevice(number); }

  ScriptedEvAccess store;
};

// The high digit of a setting is the interrupt and the low digit selects the base: 0x41 gives IRQ
// 4 at 0x3F8, and 0x32 gives IRQ 3 at 0x2F8.
struct SettingCase {
  const char* name;
  uint8_t setting;
  Placement placement;
  const char* assertion;  // nullptr: none
};

class UartCfgSettingTest : public UartCfgTest, public ::testing::WithParamInterface<SettingCase> {};

TEST_P(UartCfgSettingTest, TheSettingBytePlacesDisablesOrLeavesTheDevice) {
  // Both devices get the same byte, so one case covers both, and a setting that asserts does so
  // twice.
  settings(GetParam().setting, GetParam().setting);
  configure();

  EXPECT_EQ(device(2), GetParam().placement);
  EXPECT_EQ(device(8), GetParam().placement);
  sim::BootRecord record = this->record();
  if (GetParam().assertion != nullptr) {
    // Aborts on a wrong count, so that the index below stays within the list.
    ASSERT_EQ(record.asserts.size(), 2u) << "once for each device";
    EXPECT_EQ(record.asserts[0].description, GetParam().assertion);
    EXPECT_EQ(record.asserts[0].file, "Init/TvxInitPeim/UartCfg.cpp");
  } else {
    EXPECT_TRUE(record.asserts.empty()) << record.asserts.front().description;
  }
  EXPECT_TRUE(logHas(record, "ConfigureUarts"));
}

// An interrupt of 0 disables the device even with a valid base select, as 0x03 shows. Select 0
// writes nothing at all: with 0x40 the interrupt stays 9 and does not become 4. After the asserts
// for selects 5 and 6 the device is likewise left alone.
INSTANTIATE_TEST_SUITE_P(XjsbktByte, UartCfgSettingTest,
                         ::testing::Values(SettingCase{"Com1Irq4", 0x41, {true, 0x3F8, 4}, nullptr},
                                           SettingCase{"Com2Irq3", 0x32, {true, 0x2F8, 3}, nullptr},
                                           SettingCase{"Com3Irq4", 0x43, {true, 0x3E8, 4}, nullptr},
                                           SettingCase{"Com4Irq15", 0xF4, {true, 0x2E8, 15}, nullptr},
                                           SettingCase{"KeepBase", 0x40, kUntouched, nullptr},
                                           SettingCase{"NoIrqDisables", 0x03, {false, 0x1234, 9}, nullptr},
                                           SettingCase{"Select7Disables", 0x47, {false, 0x1234, 9}, nullptr},
                                           SettingCase{"Select5Asserts", 0x45, kUntouched, "0"},
                                           SettingCase{"Select6Asserts", 0x46, kUntouched, "0"}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(UartCfgTest, EachPlacedDeviceGetsItsLpcDecodingBeforeItsRegisters) {
  settings(0x43, 0x32);
  AccessRecorder accesses;
  // Attached after SetUp(), so the accesses of the enumeration and of place() are not in the
  // recording.
  observe(accesses);
  configure();

  EXPECT_TRUE(server().lpcBridge().decodes(0x3E8));
  EXPECT_TRUE(server().lpcBridge().decodes(0x2F8));
  // The COM A code sits in the lowest bits and the COM B code starts at bit 4: 7 | 1 << 4 = 0x17.
  EXPECT_EQ(server().lpcBridge().ioDecode(), 0x0017) << "COM A 0x3E8 (7), COM B 0x2F8 (1)";
  EXPECT_EQ(server().lpcBridge().ioEnables(), 0x0003);

  // The writes in order, by what they reach: the LPC bridge's decode
  // registers (configuration data while 0xCF8 selects 0:31.0 0x80-0x93) or
  // a logical device (the configuration port), runs of one kind collapsed.
  std::vector<std::string> order;
  uint64_t configAddress = 0;
  for (const auto& [kind, port, value] : accesses.io()) {
    // Reads are skipped, so reading a register before changing it does not break up a run.
    if (kind != sim::AccessKind::IoWrite) continue;
    std::string what;
    if (port == 0xCF8) configAddress = value;
    // 0x8000F880 is the enable bit, bus 0, device 31, function 0, offset 0x80. The mask clears
    // address bits 2 to 4, so that the neighbouring registers match too: 0x8000F884 also reduces
    // to 0x8000F880.
    if (port >= 0xCFC && port <= 0xCFF && (configAddress & ~uint64_t{0x1C}) == 0x8000F880) what = "lpc";
    if (port == 0x2E || port == 0x2F) what = "device";
    if (!what.empty() && (order.empty() || order.back() != what)) order.push_back(what);
  }
  // The decoder for a device is opened just before that device is written. Opening both decoders
  // first would collapse to a single "lpc" and fail here.
  EXPECT_EQ(order, (std::vector<std::string>{"lpc", "device", "lpc", "device"}));

  const std::vector<std::string> expected = {"DeviceConfig WriteConfig device 0x02 register 0x30 value 0x01",
                                             "DeviceConfig WriteConfig device 0x02 register 0x60 value 0x03",
                                             "DeviceConfig WriteConfig device 0x02 register 0x61 value 0xE8",
                                             "DeviceConfig WriteConfig device 0x02 register 0x70 value 0x04",
                                             "DeviceConfig WriteConfig device 0x08 register 0x30 value 0x01",
                                             "DeviceConfig WriteConfig device 0x08 register 0x60 value 0x02",
                                             "DeviceConfig WriteConfig device 0x08 register 0x61 value 0xF8",
                                             "DeviceConfig WriteConfig device 0x08 register 0x70 value 0x03"};
  std::vector<std::string> writes;
  for (const sim::PeiEvent& event : session().pei().events()) {
    // rfind with position 0 can match only at the start, which makes it a prefix test.
    if (event.kind == sim::PeiEventKind::Platform && event.detail.rfind("DeviceConfig", 0) == 0)
      writes.push_back(event.detail);
  }
  EXPECT_EQ(writes, expected);
}

// After a failed read both devices end up disabled; they do not keep their earlier placement. The
// failure is also asserted and logged with its status.
TEST_F(UartCfgTest, AnUnreadableXjsbktDisablesBothDevices) {
  store.fail("XJSBKT", EFI_DEVICE_ERROR);
  configure();

  EXPECT_FALSE(device(2).active);
  EXPECT_FALSE(device(8).active);
  sim::BootRecord record = this->record();
  EXPECT_TRUE(logHas(record, "ASSERT_EFI_ERROR (Status = Device Error)"));
  EXPECT_TRUE(assertedWith(record, "!EFI_ERROR (Status)"));
  EXPECT_EQ(server().fn0IoRegister(kTvxFun2), 0x00) << "TvxFun2 is not looked at";
}

// Only four bytes are stored, so byte 10 does not exist. It counts as 0, whose interrupt digit of
// 0 disables device 8, while the 0x41 in byte 2 still takes effect.
TEST_F(UartCfgTest, AShortXjsbktLeavesTheMissingSettingsZeroAndSoDisabled) {
  store.set("XJSBKT", {0x00, 0x00, 0x41, 0x00});  // byte 2 only
  configure();

  EXPECT_EQ(device(2), (Placement{true, 0x3F8, 4}));
  EXPECT_FALSE(device(8).active);
}

// 0xFF is not read as IRQ 15 with a base select. It sets bit 0x10 in TvxFun2 and writes nothing to
// device 8, while device 2 is placed as usual.
TEST_F(UartCfgTest, Setting0xFFHandsDevice8ToTheAsic) {
  settings(0x41, 0xFF);
  configure();

  EXPECT_EQ(server().fn0IoRegister(kTvxFun2), 0x10);
  EXPECT_EQ(device(8), kUntouched);
  EXPECT_EQ(device(2), (Placement{true, 0x3F8, 4}));
  EXPECT_TRUE(record().asserts.empty());
}

TEST_F(UartCfgTest, TvxFun2AlreadyHandedOverIsAsserted) {
  // Bit 0x10 is already set, which breaks the precondition of the hand-over. Bit 0x01 is there to
  // show that the rest of the register survives.
  server().setFn0IoRegister(kTvxFun2, 0x11);
  settings(0x41, 0xFF);
  configure();

  EXPECT_TRUE(assertedWith(record(), "(TvxFun2 & 0x00000010) == 0"));
  EXPECT_EQ(server().fn0IoRegister(kTvxFun2), 0x11);
}

// One call of LpcIoDecodeEnable: the bridge registers before it, the arguments, and the status and
// registers expected after it.
struct DecodeCase {
  const char* name;
  uint16_t ioDecode;   // 0x80 before
  uint16_t ioEnables;  // 0x82 before
  uint32_t generic[4];
  uint16_t address;
  uint16_t length;
  EFI_STATUS status;
  uint16_t ioDecodeAfter;
  uint16_t ioEnablesAfter;
  uint32_t genericAfter[4];
};

class LpcDecodeTest : public ModuleTest, public ::testing::WithParamInterface<DecodeCase> {};

TEST_P(LpcDecodeTest, EachAddressOpensItsDecoder) {
  const DecodeCase& c = GetParam();
  sim::LpcBridge& lpc = server().lpcBridge();
  lpc.configWrite(0x80, 2, c.ioDecode);
  lpc.configWrite(0x82, 2, c.ioEnables);
  // The four generic range registers lie at 0x84, 0x88, 0x8C and 0x90.
  for (unsigned i = 0; i < 4; ++i) lpc.configWrite(static_cast<uint16_t>(0x84 + 4 * i), 4, c.generic[i]);
  // Created after the starting values are in place, so that only the cycles of the call under test
  // are counted.
  ConfigRecorder cycles;
  observe(cycles);
  // No case expects this value, so a call that never assigns the status cannot pass.
  EFI_STATUS Status = EFI_DEVICE_ERROR;

  call([&] { Status = LpcIoDecodeEnable(c.address, c.length); });

  EXPECT_EQ(Status, c.status);
  EXPECT_EQ(lpc.ioDecode(), c.ioDecodeAfter);
  EXPECT_EQ(lpc.ioEnables(), c.ioEnablesAfter);
  for (unsigned i = 0; i < 4; ++i) EXPECT_EQ(lpc.genericRange(i), c.genericAfter[i]) << "generic range " << i + 1;
  const bool changed = c.ioDecode != c.ioDecodeAfter || c.ioEnables != c.ioEnablesAfter ||
                       !std::equal(std::begin(c.generic), std::end(c.generic), std::begin(c.genericAfter));
  if (!changed) {
    EXPECT_TRUE(cycles.writesTo(0, 31, 0).empty()) << "nothing is written when nothing changes";
  }
  // 0xCF8 is accepted without opening any decoder, so the bridge is not asked about it.
  if (c.status == EFI_SUCCESS && c.address != 0xCF8) {
    EXPECT_TRUE(lpc.decodes(c.address));
  }
}

constexpr EFI_STATUS kOk = EFI_SUCCESS;
constexpr EFI_STATUS kAborted = EFI_ABORTED;

// COM ranges go to whichever COM decoder is free: with COM B holding 0x2F8 (code 1), 0x2E8 (code
// 5) goes to COM A, giving 0x0015 and enables 0x0003. A generic range counts as taken when its bit
// 0 is set. For 0xC00 with length 0x10 the free one becomes 0x000C0C01: the base, the enable bit,
// and address mask 0x0C in the upper half.
INSTANTIATE_TEST_SUITE_P(
    Address, LpcDecodeTest,
    ::testing::Values(DecodeCase{"Com3OnFreeComA", 0x0000, 0x0000, {}, 0x3E8, 0, kOk, 0x0007, 0x0001, {}},
                      DecodeCase{"Com1AlreadyOnComA", 0x0000, 0x0001, {}, 0x3F8, 0, kOk, 0x0000, 0x0001, {}},
                      DecodeCase{"Com2NextToCom1", 0x0000, 0x0001, {}, 0x2F8, 0, kOk, 0x0010, 0x0003, {}},
                      DecodeCase{"Com2AlreadyOnComB", 0x0010 | 0x0000, 0x0002, {}, 0x2F8, 0, kOk, 0x0010, 0x0002, {}},
                      DecodeCase{"Com4OnComAWhileComBIsTaken", 0x0010, 0x0002, {}, 0x2E8, 0, kOk, 0x0015, 0x0003, {}},
                      DecodeCase{"BothComDecodersTaken", 0x0010, 0x0003, {}, 0x2E8, 0, kAborted, 0x0010, 0x0003, {}},
                      // A value left in a decoder that is off is replaced, not mixed in.
                      DecodeCase{"StaleComAField", 0x0001, 0x0000, {}, 0x3F8, 0, kOk, 0x0000, 0x0001, {}},
                      DecodeCase{"AddressZero", 0x0000, 0x0000, {}, 0x0000, 0, kAborted, 0x0000, 0x0000, {}},
                      DecodeCase{"ParallelPort278", 0x0000, 0x0000, {}, 0x278, 0, kOk, 0x0100, 0x0004, {}},
                      DecodeCase{"Floppy370", 0x0000, 0x0000, {}, 0x370, 0, kOk, 0x1000, 0x0008, {}},
                      DecodeCase{
                          "ConfigurationPortIsNoLpcRange", 0x0000, 0x0000, {}, 0xCF8, 0, kOk, 0x0000, 0x0000, {}},
                      DecodeCase{"GenericFirstFree",
                                 0x0000,
                                 0x0000,
                                 {0x00040A01, 0, 0, 0},
                                 0x0C00,
                                 0x10,
                                 kOk,
                                 0x0000,
                                 0x0000,
                                 {0x00040A01, 0x000C0C01, 0, 0}},
                      DecodeCase{"GenericAllTaken",
                                 0x0000,
                                 0x0000,
                                 {0x1, 0x5, 0x9, 0xD},
                                 0x0C00,
                                 0x10,
                                 kAborted,
                                 0x0000,
                                 0x0000,
                                 {0x1, 0x5, 0x9, 0xD}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(UartCfgTest, IsComRangeDecodedNeedsTheDecoderEnabled) {
  sim::LpcBridge& lpc = server().lpcBridge();
  lpc.configWrite(0x80, 2, 0x0057);  // COM A 0x3E8 (7), COM B 0x2E8 (5)
  // Starts out all FALSE, so the two TRUE results below can come only from the calls.
  BOOLEAN Results[4] = {};
  call([&] {
    // Neither decoder is enabled yet, so a matching code in the decode register is not enough.
    Results[0] = IsComRangeDecoded(7);
    // Enables COM B only. Code 7 sits in COM A's field and is not decoded, whereas COM B's code 5
    // is.
    lpc.configWrite(0x82, 2, 0x0002);
    Results[1] = IsComRangeDecoded(7);
    Results[2] = IsComRangeDecoded(5);
    lpc.configWrite(0x82, 2, 0x0001);
    Results[3] = IsComRangeDecoded(7);
  });
  EXPECT_FALSE(Results[0]);
  EXPECT_FALSE(Results[1]);
  EXPECT_TRUE(Results[2]);
  EXPECT_TRUE(Results[3]);
}

}  // namespace
}  // namespace tvx::test

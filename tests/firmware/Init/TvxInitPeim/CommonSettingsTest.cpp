// SaveCommonSettingsToPcd: which switches it reads and publishes (and in
// what order), the "exactly 1" rule, a failed read published as FALSE, the
// splash-screen wish and NVRAM byte 0x333; and the switches of a boot's
// scan chain as PCDs.
#include "tests/firmware/Init/TvxInitPeim/NvramCfgFixture.h"
#include "tests/firmware/support/ScriptedFn0Nvram.h"

#include <map>

#include <Init/TvxInitPeim/SequenceSteps.h>
#include <Ppi/TvxScanChain.h>

namespace tvx::test {
namespace {

// A scan chain that answers one-bit reads from a table of values, so that
// a switch can read 2 or fail, and records which bits were read.
struct ScriptedChain {
  std::map<std::pair<UINT32, UINT32>, uint8_t> values;  // (base, bit) -> value
  std::pair<UINT32, UINT32> failing{~0u, ~0u};
  std::vector<std::pair<UINT32, UINT32>> reads;
};
ScriptedChain chain;

EFI_STATUS EFIAPI ScriptedChainRead(const TVX_SCAN_CHAIN_PPI*, UINT32 Base, UINT32 StartBit, UINT32 EndBit,
                                    VOID* Buffer) {
  if (StartBit != EndBit) return EFI_UNSUPPORTED;
  chain.reads.emplace_back(Base, StartBit);
  if (chain.failing == std::make_pair(Base, StartBit)) return EFI_DEVICE_ERROR;
  auto found = chain.values.find({Base, StartBit});
  *static_cast<uint8_t*>(Buffer) = found == chain.values.end() ? 0 : found->second;
  return EFI_SUCCESS;
}

constexpr TVX_SCAN_CHAIN_PPI kScriptedChain = {ScriptedChainRead};
constexpr EFI_PEI_PPI_DESCRIPTOR kScriptedChainList = {
    EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &gTvxScanChainPpiGuid,
    const_cast<TVX_SCAN_CHAIN_PPI*>(&kScriptedChain)};

// The chain positions of switches 1-7 and 12.
std::pair<UINT32, UINT32> position(unsigned maintenanceSwitch) {
  return {(maintenanceSwitch - 1) / 8, (maintenanceSwitch - 1) % 8};
}

const EFI_GUID kSettings = *sim::parseGuid("117DF25D-4C94-4D52-B572-0671E03F77F9");
const EFI_GUID kPlatform = *sim::parseGuid("90F18F25-4C98-5851-A176-6F8D7E1B36AA");

// The PCDs the step sets, in its order.
struct Published {
  const EFI_GUID* space;
  uint64_t token;
  bool operator==(const Published& other) const { return sim::sameGuid(*space, *other.space) && token == other.token; }
};
const std::vector<Published> kPublished = {{&kSettings, 0x90000010}, {&kSettings, 0x90000014}, {&kSettings, 0x9000000C},
                                           {&kSettings, 0x9000000E}, {&kSettings, 0x90000020}, {&kSettings, 0x9000000F},
                                           {&kPlatform, 0x90000019}};

class CommonSettingsTest : public NvramCfgTest {
 protected:
  // A later pass on a server whose first ScanChainPpi is the scripted one.
  void start() {
    chain = {};
    session().pei().installPlatformPpi(&kScriptedChainList);
    NvramCfgTest::start();
    chain.reads.clear();
  }

  // Runs the step with every published PCD first set to the opposite of
  // `expected` (token -> value), so that a PCD left unwritten shows; returns
  // the step's output and checks the sets it made.
  CallOutput publish(const std::map<uint64_t, bool>& expected, const TVX_FN0_NVRAM_PPI* nvram = &gTvxFn0NvramPpi) {
    for (const Published& pcd : kPublished)
      session().pcds().define(*pcd.space, pcd.token, sim::PcdType::Boolean, expected.at(pcd.token) ? 0 : 1);
    const std::size_t setsBefore = session().pcds().sets().size();
    const CallOutput output = run([&] { SaveCommonSettingsToPcd(&gTvxEvAccessPpi, nvram); });
    std::vector<Published> sets;
    for (std::size_t i = setsBefore; i < session().pcds().sets().size(); ++i) {
      const sim::PcdSet& set = session().pcds().sets()[i];
      sets.push_back({sim::sameGuid(set.tokenSpace, kSettings) ? &kSettings : &kPlatform, set.token});
      EXPECT_EQ(set.value != 0, expected.at(set.token)) << "PCD " << std::hex << set.token;
    }
    EXPECT_EQ(sets, kPublished) << "each PCD once, in order";
    return output;
  }
};

std::vector<std::string> switchMessages(const CallOutput& output) {
  std::vector<std::string> messages;
  for (const std::string& line : output.log)
    if (line.rfind("Maintenance", 0) == 0) messages.push_back(line);
  return messages;
}

struct SwitchCase {
  const char* name;
  std::map<unsigned, uint8_t> values;  // switch -> value read
  unsigned failing;                    // a switch whose read fails; 0 for none
  std::vector<unsigned> set;           // the switches that count as set
  std::vector<std::string> messages;
};

class SwitchPcdTest : public CommonSettingsTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(SwitchPcdTest, PublishesTheSwitchesThatReadExactlyOne) {
  const SwitchCase& c = GetParam();
  start();
  for (const auto& [number, value] : c.values) chain.values[position(number)] = value;
  if (c.failing != 0) chain.failing = position(c.failing);
  auto isSet = [&](unsigned number) { return std::find(c.set.begin(), c.set.end(), number) != c.set.end(); };

  const CallOutput output = publish({{0x90000010, true},
                                     {0x90000014, isSet(2)},
                                     {0x9000000C, isSet(4)},
                                     {0x9000000E, isSet(5)},
                                     {0x90000020, isSet(7)},
                                     {0x9000000F, isSet(12)},
                                     {0x90000019, false}});

  EXPECT_EQ(switchMessages(output), c.messages);
  const std::vector<std::pair<UINT32, UINT32>> reads = {position(1), position(2), position(3), position(4),
                                                        position(5), position(7), position(12)};
  EXPECT_EQ(chain.reads, reads) << "switches 1-5, 7 and 12 in order; never switch 6";
  const std::vector<std::string> asserts =
      c.failing != 0 ? std::vector<std::string>{"!EFI_ERROR (Status)"} : std::vector<std::string>{};
  EXPECT_EQ(output.asserts, asserts);
}

INSTANTIATE_TEST_SUITE_P(
    Chains, SwitchPcdTest,
    ::testing::Values(
        SwitchCase{"EverySwitchSet",
                   {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {12, 1}},
                   0,
                   {1, 2, 3, 4, 5, 7, 12},
                   {"Maintenance Switch1 is set.", "Maintenance Switch2 is set.", "Maintenance Switch3 is set.",
                    "Maintenance Switch4 is set.", "Maintenance Switch5 is set.", "Maintenance Switch7 is set.",
                    "Maintenance Switch12 is set."}},
        SwitchCase{"TwoCountsAsNotSet", {{1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}, {7, 2}, {12, 2}}, 0, {}, {}},
        SwitchCase{"SwitchesOneAndThreeOnlyReport",
                   {{1, 1}, {3, 1}},
                   0,
                   {1, 3},
                   {"Maintenance Switch1 is set.", "Maintenance Switch3 is set."}},
        SwitchCase{
            "AFailedReadAfterASetSwitchPublishesFalse", {{7, 1}, {12, 1}}, 12, {7}, {"Maintenance Switch7 is set."}}),
    CaseName());

TEST_F(CommonSettingsTest, TheSplashWishAndByte333AreSettingsOfTheirOwn) {
  start();
  CHAR8 Name[] = "XJZTUS";
  UINT8 NoSplash = 1;
  UINTN Size = 1;
  call([&] { ASSERT_EQ(gTvxEvAccessPpi.EvSet(&gTvxEvAccessPpi, Name, &Size, &NoSplash), EFI_SUCCESS); });
  server().nvram()[0x333] = 0x80;
  CallOutput output = publish({{0x90000010, false},
                               {0x90000014, false},
                               {0x9000000C, false},
                               {0x9000000E, false},
                               {0x90000020, false},
                               {0x9000000F, false},
                               {0x90000019, true}});
  EXPECT_TRUE(output.asserts.empty());

  // An unreadable byte publishes FALSE after the assertion.
  ScriptedFn0Nvram nvram;
  nvram.bytes[0x333] = 0x80;
  nvram.failingReads = {0x333};
  output = publish({{0x90000010, false},
                    {0x90000014, false},
                    {0x9000000C, false},
                    {0x9000000E, false},
                    {0x90000020, false},
                    {0x9000000F, false},
                    {0x90000019, false}},
                   nvram.ppi());
  EXPECT_EQ(output.asserts, std::vector<std::string>{"((BOOLEAN)(0==1))"});
}

using SwitchBootTest = ModuleTest;

TEST_F(SwitchBootTest, TheScanChainsSwitchesBecomeTheBootsPcds) {
  scenario.server.asic.resetSequence = 0x01;            // a later pass: no configuration flow reads switch 5 or 6
  scenario.server.asic.scanChain.bytes = {0x4A, 0x08};  // switches 2, 4 and 7, and 12
  const sim::BootRecord record = boot();
  ASSERT_EQ(record.status, 0u);
  std::map<uint64_t, bool> published;
  for (const sim::PcdValue& pcd : record.pcds)
    if (sim::sameGuid(pcd.space, kSettings)) published[pcd.token] = pcd.value != 0;
  const std::map<uint64_t, bool> expected = {{0x9000000C, true}, {0x9000000E, false}, {0x9000000F, true},
                                             {0x90000010, true}, {0x90000014, true},  {0x90000020, true}};
  EXPECT_EQ(published, expected);
  for (const char* message : {"Maintenance Switch2 is set.", "Maintenance Switch4 is set.",
                              "Maintenance Switch7 is set.", "Maintenance Switch12 is set."})
    EXPECT_TRUE(logHas(record, message)) << message;
  EXPECT_FALSE(logHas(record, "Maintenance Switch5 is set."));
}

}  // namespace
}  // namespace tvx::test

// The assertion texts and error messages a boot reports, compared byte for
// byte with the texts the module is known by: each case provokes one
// assertion site on the simulated server and names the file it must come
// from, so that a reworded condition or a reformatted call ("TarvexDecoding
// ()") is caught where it happens.
#include "tests/firmware/support/ModuleTest.h"

#include "sim/common/GuidText.h"
#include "tests/firmware/support/ScriptedFn0Nvram.h"

#include <Init/TvxInitPeim/Enumerate.h>
#include <Init/TvxInitPeim/Fn0.h>
#include <Init/TvxInitPeim/NvramServices.h>
#include <Init/TvxInitPeim/SequenceSteps.h>
#include <Library/DebugLib.h>
#include <Library/TarvexResetSequenceLib.h>
#include <Library/TvxPeiLib.h>
#include <Library/ZtManagementLib.h>

namespace tvx::test {
namespace {

// Runs a table of cases, each of which makes the module raise one known assertion, and searches
// the boot record for that text and source file. A case may first change the scenario, then acts
// on the built server through the fixture's public wrappers, and the test body compares what was
// recorded. Cases for lost decoding boot normally, then move the published I/O base of function 0,
// and only then call the module service under test. The class is declared ahead because the case
// type takes it by reference while the fixture is itself parameterized by the case type.
class ReportedTextsTest;

// Both steps are plain function pointers, so the lambdas in the table cannot capture anything;
// what they need comes in through their argument.
struct TextCase {
  const char* name;
  // Changes the server before it is built; may be null.
  void (*prepare)(sim::Scenario& scenario);
  // Provokes the report on the built server.
  void (*provoke)(ReportedTextsTest& test);
  // Compared as a whole string, so moving an assertion to another source file fails its case even
  // if the text stays the same.
  const char* file;       // source file of the assertion
  const char* assertion;  // its text
  // Null skips the message check; otherwise the whole text must match, line breaks included.
  const char* message;    // a message text that goes with it, or null
};

// The wrappers are public because the table's lambdas are not members and could not otherwise
// drive the fixture.
class ReportedTextsTest : public ModuleTest, public ::testing::WithParamInterface<TextCase> {
 public:
  // The returned record is dropped because the test body fetches it again after the whole case has
  // run.
  void bootOnce() { (void)boot(); }
  void runCall(const std::function<void()>& step) { call(step); }
  // For a call that does not return (it waits for a power cycle).
  void runEndingCall(const std::function<void()>& step) { (void)callEnding(step); }
  // Points the published I/O base of function 0 where nothing decodes.
  void loseFunction0() {
    // Only the published value changes; the device stays where it was. Module code that takes its
    // base from this PCD then reads at 0x3000 and finds function 0 not decoding.
    session().pcds().define(*sim::parseGuid("51719025-0DC6-4AE7-A999-5D4E82901520"), 0x10000008, sim::PcdType::Uint16,
                            0x3000);
  }
  // Lets a case change device registers before it boots.
  sim::Server& hardware() { return server(); }
};

// Used for failure output; the brackets make leading spaces and trailing line breaks visible.
std::string messagesOf(const sim::BootRecord& record) {
  std::string all;
  for (const sim::LoggedMessage& message : record.messages) all += "  [" + message.text + "]\n";
  return all;
}

TEST_P(ReportedTextsTest, MatchTheModulesTextsExactly) {
  const TextCase& c = GetParam();
  // Has to come before provoke, since changes to the scenario count only until the server is built
  // from it.
  if (c.prepare != nullptr) c.prepare(scenario);
  c.provoke(*this);
  // The local variable hides the method of the same name, hence the explicit this.
  const sim::BootRecord record = this->record();

  // One provocation may raise several assertions, so any entry may match, but file and text must
  // agree in the same entry.
  const bool found = std::any_of(record.asserts.begin(), record.asserts.end(), [&](const sim::LoggedAssertion& a) {
    return a.file == c.file && a.description == c.assertion;
  });
  std::string reported;
  for (const sim::LoggedAssertion& a : record.asserts) reported += "  " + a.file + ": \"" + a.description + "\"\n";
  EXPECT_TRUE(found) << "expected " << c.file << ": \"" << c.assertion << "\"; reported:\n" << reported;

  if (c.message != nullptr) {
    // The message is searched for independently of the assertion; their order is not checked.
    const bool sent = std::any_of(record.messages.begin(), record.messages.end(),
                                  [&](const sim::LoggedMessage& m) { return m.text == c.message; });
    EXPECT_TRUE(sent) << "expected message [" << c.message << "]; sent:\n" << messagesOf(record);
  }
}

// The module's lookup of this PPI then ends in Not Found, the status the expected message spells
// out.
void noPlatformTopology(sim::Scenario& scenario) {
  scenario.platform.platformTopologyPeiPpi = false;
}
void noPool(sim::Scenario& scenario) {
  // With no budget the first pool allocation already fails, so the resource list head stays null.
  scenario.poolBudgetBytes = 0;
}
// Function 0 identifies itself wrongly: it answers on the bus, but its I/O
// block mirrors an identifier the module does not accept.
void strangeFunction0(sim::Scenario& scenario) {
  scenario.server.asic.functions[0].identifier = 0x5C401F9A;
}

// The expected texts are conditions after macro expansion: NULL reads ((void *) 0), FALSE reads
// ((BOOLEAN)(0==1)), and a patchable PCD shows its variable name. Changing such a macro or the
// spacing of a condition therefore changes the text.
const TextCase kCases[] = {
    {"StatusOfAMissingPpi", noPlatformTopology, [](ReportedTextsTest& t) { t.bootOnce(); },
     "Init/TvxInitPeim/TvxInitPeim.cpp", "!EFI_ERROR (Status)", "\nASSERT_EFI_ERROR (Status = Not Found)\n"},
    {"FirstTimePeiNeedsDecoding", nullptr,
     [](ReportedTextsTest& t) {
       t.bootOnce();
       // Comes after the boot, which needs function 0 to decode, so the lost base affects only the
       // call that follows.
       t.loseFunction0();
       t.runCall([] { (void)FirstTimePei(); });
     },
     "Library/TarvexResetSequenceLib/TarvexResetSequenceLib.cpp", "TarvexDecoding()",
     "TarvexDecoding: Tarvex FN0 is not decoding!\n"},
    {"NvSecLockedNeedsDecoding", nullptr,
     [](ReportedTextsTest& t) {
       t.bootOnce();
       t.loseFunction0();
       t.runCall([] { (void)NvSecLocked(); });
     },
     "Library/TvxPeiLib/NvSecLocked.cpp", "TarvexDecoding()", nullptr},
    {"LinearReadNeedsDecoding", nullptr,
     [](ReportedTextsTest& t) {
       t.bootOnce();
       t.loseFunction0();
       t.runCall([] {
         // One byte at offset 0 lies inside the region, so the range check has no reason to assert
         // and decoding is what is tested.
         UINT8 Byte = 0;
         (void)gTvxFn2NvramPpi.Fn2NvramRead(&gTvxFn2NvramPpi, 0, 1, &Byte);
       });
     },
     "Init/TvxInitPeim/NvramLinear.cpp", "TarvexDecoding()", nullptr},
    {"LinearWriteNeedsDecoding", nullptr,
     [](ReportedTextsTest& t) {
       t.bootOnce();
       t.loseFunction0();
       t.runCall([] {
         const UINT8 Byte = 0;
         (void)gTvxFn2NvramPpi.Fn2NvramWrite(&gTvxFn2NvramPpi, 0, 1, 1, &Byte);
       });
     },
     "Init/TvxInitPeim/NvramLinear.cpp", "TarvexDecoding()", nullptr},
    {"EnumerationEndsDecoding", strangeFunction0, [](ReportedTextsTest& t) { t.bootOnce(); },
     "Init/TvxInitPeim/Enumerate.cpp", "TarvexDecoding()", nullptr},
    {"NvramSecurityLocked", nullptr,
     [](ReportedTextsTest& t) {
       // Set before the boot because the lock is checked while the module's entry point runs.
       t.hardware().setFn0IoRegister(0xDC, 0x01);  // the freeze bit
       t.bootOnce();
     },
     "Init/TvxInitPeim/TvxInitPeim.cpp", "!NvSecLocked()", nullptr},
    {"LinearReadPastTheRegion", nullptr,
     [](ReportedTextsTest& t) {
       t.bootOnce();
       t.runCall([] {
         // Two bytes from 0xBFFFF end at 0xC0001. The start alone would pass, so the size has to
         // be part of the check.
         UINT8 Bytes[2] = {};
         (void)gTvxFn2NvramPpi.Fn2NvramRead(&gTvxFn2NvramPpi, 0xBFFFF, 2, Bytes);
       });
     },
     "Init/TvxInitPeim/NvramLinear.cpp", "(Offset + Size) <= _gPcd_BinaryPatch_PcdBiosNvramRegionSize", nullptr},
    {"LinearWritePastTheRegion", nullptr,
     [](ReportedTextsTest& t) {
       t.bootOnce();
       t.runCall([] {
         // One byte repeated 0x11 times from 0xBFFF0 also ends at 0xC0001. Without the repeat
         // count the end would be 0xBFFF1, so the case depends on the multiplication.
         const UINT8 Byte = 0;
         (void)gTvxFn2NvramPpi.Fn2NvramWrite(&gTvxFn2NvramPpi, 0xBFFF0, 1, 0x11, &Byte);
       });
     },
     "Init/TvxInitPeim/NvramLinear.cpp", "(Offset + (Size * Repeat)) <= _gPcd_BinaryPatch_PcdBiosNvramRegionSize",
     nullptr},
    {"ResourceListHeadNotAllocated", noPool, [](ReportedTextsTest& t) { t.bootOnce(); },
     "Init/TvxInitPeim/Enumerate.cpp", "TarvexIoResourceList != ((void *) 0)", nullptr},
    {"FreeingNoList", nullptr, [](ReportedTextsTest& t) { t.runCall([] { (void)FreeTarvexResourceList(nullptr); }); },
     "Init/TvxInitPeim/ResourceList.cpp", "List != ((void *) 0)", nullptr},
    {"MessageWithoutFormat", nullptr, [](ReportedTextsTest& t) { t.runCall([] { DebugPrint(DEBUG_ERROR, nullptr); }); },
     "Library/ZtPeiDebugLibReportStatusCode/ZtPeiDebugLibReportStatusCode.cpp", "Format != ((void *) 0)", nullptr},
    {"MessageWithTooManyArguments", nullptr,
     [](ReportedTextsTest& t) {
       // Twenty-five 4-byte numbers: one more than the argument area holds.
       t.runCall([] {
         // Twenty-four numbers take 24 * 4 = 96 bytes and fill the area exactly; the twenty-fifth
         // would end at byte 100, over the format string.
         DebugPrint(DEBUG_ERROR, "%x%x%x%x%x%x%x%x%x%x%x%x%x%x%x%x%x%x%x%x%x%x%x%x%x", 1, 2, 3, 4, 5, 6, 7, 8, 9, 10,
                    11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25);
       });
     },
     "Library/ZtPeiDebugLibReportStatusCode/ZtPeiDebugLibReportStatusCode.cpp",
     "(CHAR8 *)BaseListMarker <= FormatString", nullptr},
    {"EvStoreClaimNeedsDecoding", nullptr,
     [](ReportedTextsTest& t) {
       t.bootOnce();
       t.loseFunction0();
       t.runCall([] {
         CHAR8 Name[] = "XJHDBG";
         UINT8 Value = 0;
         // Size carries the buffer's capacity in by pointer. The call is a read, yet the assertion
         // is expected from the claim code, so reading has to pass through the claim too.
         UINTN Size = sizeof(Value);
         (void)gTvxEvAccessPpi.EvGet(&gTvxEvAccessPpi, Name, &Size, &Value);
       });
     },
     "Init/TvxInitPeim/EvStoreClaim.cpp", "TarvexDecoding()", nullptr},
    {"PowerCycleNeedsDecoding", nullptr,
     [](ReportedTextsTest& t) {
       t.bootOnce();
       t.loseFunction0();
       // Needs the ending variant because a power cycle does not return; the assertion is recorded
       // before the call is cut off.
       t.runEndingCall([] { ZtManagementPowerCycle(); });
     },
     "Library/ZtManagementLib/Pei/ZtManagementPowerCycle.cpp", "TarvexDecoding()", nullptr},
    {"UnreadableSetting333", nullptr,
     [](ReportedTextsTest& t) {
       t.bootOnce();
       ScriptedFn0Nvram nvram;
       // A scripted NVRAM stands in for the module's own, so that the read of 0x333 alone is set
       // to fail while the variable services stay real. It lives until runCall returns, which the
       // capture by reference relies on.
       nvram.failingReads = {0x333};
       t.runCall([&] { SaveCommonSettingsToPcd(&gTvxEvAccessPpi, nvram.ppi()); });
     },
     "Init/TvxInitPeim/CommonSettings.cpp", "((BOOLEAN)(0==1))", nullptr},
    {"SnaSettingMissing", nullptr,
     [](ReportedTextsTest& t) {
       t.bootOnce();
       t.runCall([] {
         CHAR8 Name[] = "XJHATA";
         // Size 0 with no data deletes the variable. It must go before the next call, which then
         // looks for XJHATA and reports Not Found.
         UINTN Size = 0;
         (void)gTvxEvAccessPpi.EvSet(&gTvxEvAccessPpi, Name, &Size, nullptr);
         DisableTarvexSNAFunction(&gTvxFn0Ppi, &gTvxEvAccessPpi);
       });
     },
     "Init/TvxInitPeim/FeatureControls.cpp", "!EFI_ERROR (Status)",
     "DisableTarvexSNAFunctionPPIEvAccessPpi failed for XJHATA, Status = Not Found\n"},
};

// The case name becomes part of the test name, so it must be unique and hold only characters
// GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(Texts, ReportedTextsTest, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace tvx::test

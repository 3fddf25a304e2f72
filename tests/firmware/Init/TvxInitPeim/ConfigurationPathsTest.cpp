// Whole first-pass boots, one per path of the configuration flow: how each
// ends, the early-POST-error bytes it leaves, what it shows, what survives
// the default configuration (Timezone/DST, the hidden and read-only regions
// behind their locks, the variable store or not) and the region locks it
// leaves. Each row boots an example scenario of scenarios/.
#include "tests/firmware/support/ModuleTest.h"

#include <array>
#include <string>
#include <vector>

#include "sim/boot/ConfigurationPath.h"
#include "sim/render/ScreenText.h"
#include "sim/render/TextScreen.h"

namespace tvx::test {
namespace {

// Each table row is planted over an example scenario, booted once from the module's entry, and
// judged by what the boot leaves behind. Marker bytes go into the scenario's NVRAM before the
// boot, because the checks afterwards compare them with the booted server's NVRAM to tell a kept
// region from an erased one. The boot record supplies the outcome, path, error bytes and screen,
// while the server supplies the final NVRAM and the region locks. A second test boots two
// scenarios in sessions of their own and checks the byte each one clears and the log lines it
// prints.
constexpr uint32_t kHidden = 0x10000;
constexpr uint32_t kReadOnly = 0x14000;
constexpr uint32_t kVariableStore = 0x60000;
// This is the store's base plus 0x2C000, so the store's last byte compared with the flash image,
// at 0x60000 + 0x2BFFF = 0x8BFFF, lies directly below it. The block is checked separately because
// its header is written fresh.
constexpr uint32_t kFtwWorkingBlock = 0x8C000;
constexpr uint64_t kVariableStoreImage = 0xFFD10000;

// Bytes each boot's NVRAM holds beforehand, and where they must be after a
// default configuration: kept, or erased.
constexpr std::array<uint8_t, 4> kTimezone = {0x3C, 0x00, 0x01, 0x80};
// Works out to 0x10200. A validator that read this byte could turn the boot onto another path, so
// the mark has to stay out of the validated bytes.
constexpr uint32_t kHiddenMark = kHidden + 0x200;      // no validator looks at it
constexpr uint32_t kReadOnlyMark = kReadOnly + 0x200;  // nor at this
// It lies outside both locked regions and below the store at 0x60000, so whether it survives
// depends only on whether the default configuration erased NVRAM.
constexpr uint32_t kErasedMark = 0x20000;              // between the read-only region and the variable store
constexpr std::string_view kOldVariables = "old variables";

// Doubles as the sign that the default configuration ran: the test requires it on the screen when
// a row's defaults flag is set and requires its absence otherwise.
constexpr std::string_view kDefaultConfiguring =
    "The system is being default configured. This may take a few minutes...";
constexpr std::string_view kPowerCycleNotice = "When complete, the system will be automatically power cycled!";
constexpr std::string_view kSwitchOn = "Maintenance switch detected in the On position.";
// Takes the place of the power-cycle notice in the maintenance-switch row, where the boot halts
// and waits for the operator instead of cycling the power.
constexpr std::string_view kSwitchOff = "Power off the server and toggle the maintenance switch to the Off position.";

// Rows are filled by position, so a new field or a changed order has to be carried through the
// whole table; the two trailing booleans would swap without a compile error.
struct PathCase {
  const char* name;
  const char* scenario;            // under scenarios/
  // With nullopt the scenario's own byte stays. A value replaces the whole byte at NVRAM offset
  // 0x02, which lets trusted.toml serve for the 0x60 and 0x21 resets without scenario files of
  // their own.
  std::optional<uint8_t> request;  // the request byte over the scenario's
  sim::ConfigurationPath path;
  sim::BootOutcome outcome;
  // Both bytes are compared whole, so an extra bit fails the row as surely as a missing one. The
  // rebuilding reset, for instance, expects byte 0 clear and 0x80 in byte 1.
  std::array<uint8_t, 2> earlyPostErrors;
  std::vector<std::string_view> shown;  // lines of the screen, in no order
  bool defaults;                        // the default configuration ran
  // Separate from defaults because a reset may erase NVRAM and still keep the store, as
  // ResetKeepingTheStore does. In the table a rebuilt store comes only with defaults set.
  bool variableStoreRebuilt;
};

class ConfigurationPathTest : public ModuleTest, public ::testing::WithParamInterface<PathCase> {
 protected:
  // Decodes the recorded VGA state anew at each call and looks for the text inside single lines,
  // so padding or a frame around a message does no harm, but a message wrapped over two lines
  // would not be found.
  bool screenShows(const sim::BootRecord& record, std::string_view text) {
    for (const std::string& line : sim::screenLines(sim::readTextScreen(record.vga))) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }
  // Appends exactly size bytes, zero bytes included, so a signature with a trailing NUL can be
  // compared in full. It reads the server as the boot left it.
  std::string nvramText(uint32_t offset, std::size_t size) {
    std::string text;
    for (std::size_t i = 0; i < size; ++i) text += static_cast<char>(server().nvram()[offset + i]);
    return text;
  }
};

// The order matters: the scenario is loaded, then overwritten with the row's request and the
// marks, and only then booted. Loading it later would discard the marks, and the checks for
// surviving bytes would fail.
TEST_P(ConfigurationPathTest, EndsAsThePathDoesAndKeepsWhatItMust) {
  const PathCase& c = GetParam();
  scenario = repositoryScenario(c.scenario);
  if (c.request) scenario.server.nvram.write(0x02, *c.request);
  scenario.server.nvram.write(0x340, std::span<const uint8_t>(kTimezone));
  scenario.server.nvram.write(kHiddenMark, 0xA5);
  scenario.server.nvram.write(kReadOnlyMark, 0x5A);
  scenario.server.nvram.write(kErasedMark, 0xC3);
  scenario.server.nvram.write(kVariableStore, kOldVariables);

  // Taken from the scenario before the boot, since a path that keeps the store must leave this
  // byte at whatever value the scenario gave it, not necessarily at zero.
  const uint8_t storeMarkBefore = scenario.server.nvram[kReadOnly + 0xC6];

  const sim::BootRecord record = boot();
  EXPECT_EQ(record.outcome, c.outcome) << record.reason;
  // Comparing the names instead of the enumerators makes a failed row print the two paths in
  // words.
  EXPECT_EQ(sim::configurationPathName(sim::configurationPathOf(record, true)), sim::configurationPathName(c.path));
  EXPECT_EQ(record.earlyPostErrors, c.earlyPostErrors);

  for (std::string_view line : c.shown) EXPECT_TRUE(screenShows(record, line)) << line;
  // Checks both directions: a row without defaults fails if the message appears, which an empty
  // shown list alone would not catch.
  EXPECT_EQ(screenShows(record, kDefaultConfiguring), c.defaults);

  // Kept by every path: the Timezone/DST value, and what the locks keep
  // from the default configuration's erase.
  std::array<uint8_t, 4> timezone{};
  for (std::size_t i = 0; i < timezone.size(); ++i) timezone[i] = server().nvram()[0x340 + i];
  EXPECT_EQ(timezone, kTimezone);
  EXPECT_EQ(server().nvram()[kHiddenMark], 0xA5) << "a write into the locked hidden region landed";
  EXPECT_EQ(server().nvram()[kReadOnlyMark], 0x5A) << "a write into the locked read-only region landed";
  // The erase leaves zeros, so 0xC3 becomes 0x00 when the defaults ran. On the other paths the
  // mark must still be there, which catches an erase that gave no message.
  EXPECT_EQ(server().nvram()[kErasedMark], c.defaults ? 0x00 : 0xC3);
  if (c.defaults) {
    // The explicit length of 4 keeps the NUL in the expected string; without it the string would
    // end after three characters and could not equal the four bytes read.
    EXPECT_EQ(nvramText(0x4C, 4), std::string("KVR\0", 4));
    // The request must be gone after the defaults, or the next boot would find it again. In the
    // ResetBothBits row, 0x60 goes in and 0x10 comes out.
    EXPECT_EQ(server().nvram()[0x02], 0x10);
  }

  // The variable store: as it was, or its flash image with a fresh
  // working-block header, marked in the read-only region.
  if (c.variableStoreRebuilt) {
    // Samples the first byte, one near the start and the last byte before the working block.
    // Offset 0x2BFFF, for example, compares NVRAM 0x8BFFF with flash address 0xFFD3BFFF, which
    // kFlashBase turns into an index into the flash contents.
    for (uint32_t offset : {0u, 0x28u, 0x2BFFFu}) {
      EXPECT_EQ(server().nvram()[kVariableStore + offset],
                scenario.server.flash[static_cast<std::size_t>(kVariableStoreImage - sim::kFlashBase + offset)])
          << offset;
    }
    const std::array<uint8_t, 4> crc = {0xEB, 0x2A, 0x26, 0x18};
    // Compared byte by byte in stored order, at NVRAM 0x8C010 to 0x8C013, so the check doesn't
    // depend on the host's byte order.
    for (std::size_t i = 0; i < crc.size(); ++i) EXPECT_EQ(server().nvram()[kFtwWorkingBlock + 16 + i], crc[i]);
    EXPECT_EQ(server().nvram()[kFtwWorkingBlock + 20], 0xFE);
    EXPECT_EQ(server().nvram()[kReadOnly + 0xC6], 1);
  } else {
    // This also covers a reset that keeps the store: kErasedMark at 0x20000 has been wiped while
    // the text planted at 0x60000 is still whole.
    EXPECT_EQ(nvramText(kVariableStore, kOldVariables.size()), kOldVariables);
    EXPECT_EQ(server().nvram()[kReadOnly + 0xC6], storeMarkBefore);
  }

  // Whatever the path, it leaves the hidden and read-only regions locked and
  // the variable store open.
  const sim::RegionProtection& protection = server().asic().protection();
  EXPECT_TRUE(protection.hidden(kHiddenMark));
  EXPECT_FALSE(protection.writable(kReadOnlyMark));
  EXPECT_TRUE(protection.writable(kVariableStore));
}

// Shared by the rows that end in a power cycle after the defaults. It stands before the table so
// that it is initialised by the time the rows copy it.
const std::vector<std::string_view> kDefaultsShown = {kDefaultConfiguring, kPowerCycleNotice};

// Rows that share a path differ in their request. Request 0x60 reports the same error bytes as the
// reset that keeps the store, yet rebuilds it. Request 0x21 is 0x20 with bit 0 added and must end
// as a plain reset: error byte 0x20 and the store kept, where MarkedCorrupted gives 0x04 and a
// rebuilt store.
INSTANTIATE_TEST_SUITE_P(Paths, ConfigurationPathTest,
                         ::testing::Values(PathCase{"Trusted",
                                                    "trusted.toml",
                                                    std::nullopt,
                                                    sim::ConfigurationPath::Trusted,
                                                    sim::BootOutcome::Returned,
                                                    {0x00, 0x00},
                                                    {},
                                                    false,
                                                    false},
                                           PathCase{"ResetKeepingTheStore",
                                                    "configuration-reset.toml",
                                                    std::nullopt,
                                                    sim::ConfigurationPath::ConfigurationReset,
                                                    sim::BootOutcome::PowerCycle,
                                                    {0x20, 0x00},
                                                    kDefaultsShown,
                                                    true,
                                                    false},
                                           PathCase{"ResetRebuildingTheStore",
                                                    "configuration-reset-rebuild.toml",
                                                    std::nullopt,
                                                    sim::ConfigurationPath::ConfigurationReset,
                                                    sim::BootOutcome::PowerCycle,
                                                    {0x00, 0x80},
                                                    kDefaultsShown,
                                                    true,
                                                    true},
                                           PathCase{"ResetBothBits",
                                                    "trusted.toml",
                                                    0x60,
                                                    sim::ConfigurationPath::ConfigurationReset,
                                                    sim::BootOutcome::PowerCycle,
                                                    {0x20, 0x00},
                                                    kDefaultsShown,
                                                    true,
                                                    true},
                                           PathCase{"ResetWinsOverTheCorruptedMark",
                                                    "trusted.toml",
                                                    0x21,
                                                    sim::ConfigurationPath::ConfigurationReset,
                                                    sim::BootOutcome::PowerCycle,
                                                    {0x20, 0x00},
                                                    kDefaultsShown,
                                                    true,
                                                    false},
                                           PathCase{"MarkedCorrupted",
                                                    "marked-corrupted.toml",
                                                    std::nullopt,
                                                    sim::ConfigurationPath::MarkedCorrupted,
                                                    sim::BootOutcome::PowerCycle,
                                                    {0x04, 0x00},
                                                    kDefaultsShown,
                                                    true,
                                                    true},
                                           PathCase{"BadEvChecksum",
                                                    "bad-ev-checksum.toml",
                                                    std::nullopt,
                                                    sim::ConfigurationPath::BadEvChecksum,
                                                    sim::BootOutcome::PowerCycle,
                                                    {0x08, 0x00},
                                                    kDefaultsShown,
                                                    true,
                                                    true},
                                           PathCase{"SignatureBogus",
                                                    "signature-bogus.toml",
                                                    std::nullopt,
                                                    sim::ConfigurationPath::SignatureBogus,
                                                    sim::BootOutcome::PowerCycle,
                                                    {0x04, 0x00},
                                                    kDefaultsShown,
                                                    true,
                                                    true},
                                           PathCase{"MaintenanceSwitch6",
                                                    "maintenance-switch.toml",
                                                    std::nullopt,
                                                    sim::ConfigurationPath::MaintenanceSwitch,
                                                    sim::BootOutcome::Halted,
                                                    {0x20, 0x00},
                                                    {kSwitchOn, kDefaultConfiguring, kSwitchOff},
                                                    true,
                                                    true},
                                           PathCase{"ColdBootRequest",
                                                    "cold-boot-request.toml",
                                                    std::nullopt,
                                                    sim::ConfigurationPath::ColdBootRequest,
                                                    sim::BootOutcome::PowerCycle,
                                                    {0x00, 0x00},
                                                    {},
                                                    false,
                                                    false},
                                           PathCase{"PowerLostInTheCriticalSection",
                                                    "critical-section-interrupted.toml",
                                                    std::nullopt,
                                                    sim::ConfigurationPath::Trusted,
                                                    sim::BootOutcome::Returned,
                                                    {0x00, 0x00},
                                                    {},
                                                    false,
                                                    false}),
                         CaseName{});

// The two requests that leave a mark of their own: the cold-boot byte keeps
// its other bits, the critical-section flag is cleared after the warning.
TEST(ConfigurationRequestMarksTest, TheColdBootBitAndTheCriticalSectionFlagAreCleared) {
  struct Mark {
    const char* scenario;
    uint32_t offset;
    // The whole byte is expected, not just the cleared bit: 0x02 at offset 0x39 shows bit 0 gone
    // and bit 1 kept, so clearing the entire byte would fail.
    uint8_t after;
    std::vector<std::string> log;
  };
  for (const Mark& mark :
       {Mark{"cold-boot-request.toml",
             0x39,
             0x02,
             {"CheckDupcfgColdReboot: DUPCFG_COLD_BOOT bit 0 is set. Initiating cold boot."}},
        Mark{"critical-section-interrupted.toml",
             0x373,
             0x00,
             {"WARNING: A power cycle occurred while the BIOS was executing a critical code section!",
              "         This may cause configuration data corruption!"}}}) {
    // A new session for each scenario keeps the NVRAM and log of the first boot out of the second.
    sim::BootSession session(repositoryScenario(mark.scenario));
    const sim::BootRecord record = session.boot(_ModuleEntryPoint);
    EXPECT_EQ(session.server().nvram()[mark.offset], mark.after) << mark.scenario;
    for (const std::string& line : mark.log) EXPECT_TRUE(logHas(record, line)) << line;
  }
}

}  // namespace
}  // namespace tvx::test

// The tvx tool as a user runs it: what `tvx boot` prints and writes, its
// exit statuses, its help and usage errors, and how it shows names.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

#include "tests/cli/support/RunTvx.h"

namespace tvx::testing {
namespace {

namespace fs = std::filesystem;

// Runs the built tvx tool through runTvx and checks its exit status, standard output and standard
// error. Tests that need files put scenarios in a TestDirectory and read reports back as JSON.
// They hold the tool to one convention: status 0 when the simulation ran, whatever the simulated
// firmware returned, and status 2 for bad input or usage, with a single "tvx: " line on standard
// error and nothing on standard output.
std::size_t lineCount(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// The default server's configuration was never set up: its first boot loads
// the defaults and has it power-cycled, the second trusts them.
TEST(BootCommandTest, BootsTheDefaultServerAndShowsWhatHappened) {
  TvxRun run = runTvx({"boot"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Boot 1: power-cycle"), std::string::npos);
  EXPECT_NE(run.out.find("  FirstTimeSystem: NVRAM signature bogus!  Default configuration required.\n"),
            std::string::npos);
  EXPECT_NE(run.out.find("Boot 2: returned with Success (0x00000000)"), std::string::npos);
  // The run has to end with the boot that returned; a third boot would mean that the second did
  // not trust what the first one stored.
  EXPECT_EQ(run.out.find("Boot 3:"), std::string::npos);
  EXPECT_NE(run.out.find("  FindandEnumerateTarvex: Tarvex Found and Initialized.\n"), std::string::npos);
  EXPECT_NE(run.out.find("Assertions: none"), std::string::npos);
  // Matches the whole entry (GUID, token, name, value, type and space), so a change to either the
  // format or the assigned I/O base fails here.
  EXPECT_NE(run.out.find("51719025-0DC6-4AE7-A999-5D4E82901520/0x10000008 PcdTarvexFn0IoBase = 0x2000 (UINT16, asic)"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("F54DB1EE-4684-4F5B-9BB2-4A75E4D7576A  Fn0Ppi"), std::string::npos);
  EXPECT_TRUE(run.err.empty()) << run.err;
}

TEST(BootCommandTest, JsonOnStandardOutputReplacesTheText) {
  TvxRun run = runTvx({"boot", "--json", "-"});
  // ASSERT stops the test at once, so that the parse below does not throw on incomplete output and
  // hide the tool's own error text.
  ASSERT_EQ(run.status, 0) << run.err;
  const nlohmann::json report = nlohmann::json::parse(run.out);  // nothing but the JSON
  ASSERT_EQ(report.at("boots").size(), 2u);
  EXPECT_EQ(report.at("boots").at(0).at("outcome"), "power-cycle");
  EXPECT_EQ(report.at("boots").at(0).at("path"), "signature-bogus");
  EXPECT_EQ(report.at("boots").at(1).at("path"), "trusted");
  const nlohmann::json& boot = report.at("boots").at(1);
  EXPECT_EQ(boot.at("outcome"), "returned");
  EXPECT_EQ(boot.at("status"), "0x00000000");
  EXPECT_TRUE(boot.at("asserts").empty());
  const auto& log = boot.at("log");
  EXPECT_NE(std::find(log.begin(), log.end(), "FindandEnumerateTarvex: Tarvex Found and Initialized."), log.end());
  EXPECT_EQ(boot.at("status_codes").at(0).at("type"), "0x00000003");
  EXPECT_EQ(boot.at("status_codes").at(0).at("value"), "0x03050000");
  const nlohmann::json& fn2Base = boot.at("pcds").at("51719025-0DC6-4AE7-A999-5D4E82901520/0x10000009");
  // Function 0's I/O BAR starts at 0x2000 and is 0x100 bytes long, so function 2's base comes
  // directly after it, at 0x2100.
  EXPECT_EQ(fn2Base.at("value"), "0x2100");
  EXPECT_EQ(fn2Base.at("name"), "PcdTarvexFn2IoBase");
  EXPECT_EQ(boot.at("ppis").at(0), "F54DB1EE-4684-4F5B-9BB2-4A75E4D7576A");
  // The exact count and time depend on the simulated work and its cost figures, so only a count
  // above zero and a numeric time are required.
  EXPECT_GT(boot.at("accesses").get<uint64_t>(), 0u);
  EXPECT_TRUE(boot.at("time_us").is_number());
}

TEST(BootCommandTest, JsonToAFileAlongsideTheText) {
  TestDirectory directory;
  const fs::path json = directory / "report.json";
  TvxRun run = runTvx({"boot", "--json", json.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Boot 1:"), std::string::npos);
  EXPECT_EQ(nlohmann::json::parse(slurp(json)).at("boots").size(), 2u);
  EXPECT_EQ(directory.listing().size(), 1u);  // no temporary left beside it
}

TEST(BootCommandTest, AScenarioFileChangesTheServer) {
  TestDirectory directory;
  const fs::path scenario = directory.write("no-topology.toml",
                                            "[server]\nname = \"bare\"\n[ppis]\nplatform_topology = false\n"
                                            "[nvram]\nwrite = [{offset = 0x275, bytes = [2]}]\n");
  TvxRun run = runTvx({"boot", scenario.string(), "--json", "-"});
  ASSERT_EQ(run.status, 0) << run.err;  // simulated, whatever the outcome
  const nlohmann::json boot = nlohmann::json::parse(run.out).at("boots").at(0);
  // In the 32-bit UEFI status coding the top bit marks an error, and error 6 is EFI_NOT_READY.
  // This is the firmware's result, not the tool's, which is why the exit status above is still 0.
  EXPECT_EQ(boot.at("status"), "0x80000006");
  EXPECT_EQ(boot.at("asserts").at(0).at("text"), "!EFI_ERROR (Status)");
}

TEST(BootCommandTest, PcdsWithoutANameShowOnlyGuidAndToken) {
  TestDirectory directory;
  // The default server's PCD defined again, without a name.
  const fs::path scenario = directory.write(
      "unnamed.toml",
      "[server]\nbase = \"default\"\n[[pcd]]\nspace = \"asic\"\ntoken = 0x10000008\ntype = \"UINT16\"\n");
  TvxRun text = runTvx({"boot", scenario.string()});
  ASSERT_EQ(text.status, 0) << text.err;
  // The "=" follows the token directly, which shows that no placeholder stands in for the missing
  // name. The value is still 0x2000, as for the named PCD.
  EXPECT_NE(text.out.find("  51719025-0DC6-4AE7-A999-5D4E82901520/0x10000008 = 0x2000 (UINT16, asic)\n"),
            std::string::npos)
      << text.out;
  TvxRun json = runTvx({"boot", scenario.string(), "--json", "-"});
  ASSERT_EQ(json.status, 0) << json.err;
  const nlohmann::json pcd = nlohmann::json::parse(json.out).at("boots").at(0).at("pcds").at(
      "51719025-0DC6-4AE7-A999-5D4E82901520/0x10000008");
  // The key is left out altogether, not set to null or to an empty string.
  EXPECT_FALSE(pcd.contains("name"));
}

TEST(BootCommandTest, EachBootNamesItsResetCauseAndItsEarlyPostErrors) {
  TestDirectory directory;
  const std::string text =
      trustedVariant("[asic]\nreset_cause = 0x0002\n[[nvram.write]]\noffset = 0\nbytes = [0x08, 0x20]\n");
  const fs::path scenario = directory.write("warm.toml", text);

  TvxRun json = runTvx({"boot", scenario.string(), "--json", "-"});
  ASSERT_EQ(json.status, 0) << json.err;
  const nlohmann::json boot = nlohmann::json::parse(json.out).at("boots").at(0);
  EXPECT_EQ(boot.at("reset_cause"), (nlohmann::json{{"name", "qel-warm"}, {"word", "0x0002"}}));
  // The bytes 0x08 and 0x20 stored from NVRAM offset 0 are printed in that order; read as a
  // little-endian word they would show as "2008".
  EXPECT_EQ(boot.at("early_post_errors"), "0820");

  // The new key goes into the existing [asic] table because TOML does not allow a table to be
  // defined twice.
  TvxRun later = runTvx(
      {"boot", directory.write("later.toml", replaced(text, "[asic]\n", "[asic]\nreset_sequence = 0x01\n")).string(),
       "--json", "-"});
  ASSERT_EQ(later.status, 0) << later.err;
  // Here the key must be present and null: at() throws if it is missing, which also fails the
  // test.
  EXPECT_TRUE(nlohmann::json::parse(later.out).at("boots").at(0).at("reset_cause").is_null())
      << "a later pass reports no cause";

  TvxRun plain = runTvx({"boot", scenario.string()});
  EXPECT_NE(plain.out.find("  reset cause qel-warm (word 0x0002), early POST errors 0820\n"), std::string::npos)
      << plain.out;
}

TEST(BootCommandTest, ABadValueIsBadInputNamingTheFileAndTheKey) {
  TestDirectory directory;
  // 2 is a power of two but lies below the minimum of 4, so this exercises the lower bound of the
  // size and not the power-of-two rule.
  const fs::path scenario =
      directory.write("bar.toml", "[asic.function.0]\nbars = [{index = 0, kind = \"io\", size = 2}]\n");
  TvxRun run = runTvx({"boot", scenario.string()});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "tvx: " + scenario.string() +
                         ": 'asic.function.0.bars[0].size' must be a power of two from 0x4 to 0x10000\n");
  EXPECT_TRUE(run.out.empty());
}

TEST(BootCommandTest, BadInputGivesOneLineAndStatusTwoAndWritesNothing) {
  TestDirectory directory;
  // The key is misspelt on purpose: an unknown key has to be an error, or a typing mistake would
  // silently leave the default in force.
  const fs::path scenario = directory.write("bad.toml", "[asic]\nfunctons = [0]\n");
  const fs::path json = directory / "report.json";
  const fs::path machine = directory / "machine";
  // Both outputs are asked for, so that the listing below can show that neither was created.
  TvxRun run = runTvx({"boot", scenario.string(), "--json", json.string(), "--machine", machine.string()});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "tvx: " + scenario.string() + ": unknown key 'asic.functons'\n");
  EXPECT_TRUE(run.out.empty());
  // Each listing entry is a name and a size. The scenario is 7 + 15 = 22 bytes, counting the
  // newlines, so only the input is left, at its original length.
  EXPECT_EQ(directory.listing(), std::vector<std::string>{"bad.toml 22"});
}

// Names and error texts come from files and the command line: control
// characters in them are shown escaped, so that each error is one line and
// nothing raw reaches the terminal.
TEST(BootCommandTest, ControlCharactersAreEscaped) {
  TestDirectory directory;
  // The doubled backslashes put TOML escapes, not raw control characters, into the file; the TOML
  // parser then produces the real ESC, newline and BEL that the tool has to escape again.
  const fs::path named = directory.write("named.toml",
                                         "[server]\nbase = \"default\"\nname = \"evil\\u001b[2J\\nname\"\n"
                                         "[[pcd]]\nspace = \"asic\"\ntoken = 0x10000008\ntype = \"UINT16\"\n"
                                         "name = \"Pcd\\u0007Bell\"\n");
  TvxRun run = runTvx({"boot", named.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Scenario evil\\x1B[2J\\nname ("), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("/0x10000008 Pcd\\x07Bell = 0x2000"), std::string::npos) << run.out;
  // Searches for the raw bytes as well, since an escaped copy in one place does not rule out an
  // unescaped one elsewhere in the output.
  EXPECT_EQ(run.out.find('\x1B'), std::string::npos);
  EXPECT_EQ(run.out.find('\x07'), std::string::npos);

  // The key is quoted because a bare TOML key cannot contain an escape.
  const fs::path key = directory.write("key.toml", "\"a\\u001bb\" = 1\n");
  TvxRun badKey = runTvx({"boot", key.string()});
  EXPECT_EQ(badKey.status, 2);
  EXPECT_EQ(badKey.err, "tvx: " + key.string() + ": unknown key 'a\\x1Bb'\n");

  // The file does not exist, so the error has to quote the path itself, with its newline and
  // carriage return escaped to keep the message on one line.
  TvxRun badPath = runTvx({"boot", (directory / "no\nsuch\r.toml").string()});
  EXPECT_EQ(badPath.status, 2);
  EXPECT_EQ(badPath.err,
            "tvx: " + (directory / "no\\nsuch\\r.toml").string() + ": cannot be read (No such file or directory)\n");
}

// A file name that is not UTF-8 still gives a report: JSON shows the bytes
// it cannot carry as U+FFFD.
TEST(BootCommandTest, AScenarioPathThatIsNotUtf8StillGivesJson) {
  TestDirectory directory;
  // The byte 0xFF cannot occur anywhere in valid UTF-8, so this name cannot go into JSON
  // unchanged.
  const fs::path scenario = directory.write("bad\xFF.toml", "[server]\nname = \"plain\"\n");
  TvxRun run = runTvx({"boot", scenario.string(), "--json", "-"});
  ASSERT_EQ(run.status, 0) << run.err;
  // EF BF BD is the UTF-8 form of U+FFFD: the one bad byte becomes these three, and the rest of
  // the path is kept.
  EXPECT_EQ(nlohmann::json::parse(run.out).at("scenario").at("source"), (directory / "bad\xEF\xBF\xBD.toml").string());
}

TEST(BootCommandTest, HelpNamesTheToolAndItsArguments) {
  TvxRun top = runTvx({"--help"});
  EXPECT_EQ(top.status, 0);
  EXPECT_NE(top.out.find("Usage: tvx [OPTIONS] SUBCOMMAND"), std::string::npos) << top.out;
  TvxRun boot = runTvx({"boot", "--help"});
  EXPECT_EQ(boot.status, 0);
  EXPECT_NE(boot.out.find("Usage: tvx boot [OPTIONS] [SCENARIO]"), std::string::npos) << boot.out;
  EXPECT_NE(boot.out.find("SCENARIO FILE"), std::string::npos) << boot.out;
  EXPECT_NE(boot.out.find("--json FILE"), std::string::npos) << boot.out;
  EXPECT_NE(boot.out.find("--machine DIR"), std::string::npos) << boot.out;
  // The help must call the tool "tvx" and not show the path by which the test started it.
  EXPECT_EQ((top.out + boot.out).find(tvxBinary()), std::string::npos);
}

TEST(BootCommandTest, UsageErrorsAreOneLineWithStatusTwo) {
  // The cases are a missing subcommand, an unknown option, an unknown subcommand, a second
  // scenario and an option without its value.
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {}, {"boot", "--frobnicate"}, {"reboot"}, {"boot", "a.toml", "b.toml"}, {"boot", "--json"}}) {
    TvxRun run = runTvx(arguments);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(lineCount(run.err), 1u) << run.err;
    // rfind with position 0 can match only at the very start, so this is a prefix test; find would
    // also accept the text further along.
    EXPECT_EQ(run.err.rfind("tvx: ", 0), 0u) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
  }
}

}  // namespace
}  // namespace tvx::testing

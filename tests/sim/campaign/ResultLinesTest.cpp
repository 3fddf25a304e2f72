// Result lines: what a run writes reads back the same, and a line that is
// not one is refused with the reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "sim/campaign/ResultLines.h"
#include "tests/support/UniqueTempDirectory.h"

namespace tvx::sim {
namespace {

// Turns shard and case records into text and parses them back, feeds the parser malformed lines,
// and checks the digest that identifies a scenario. The parser returns one variant for both record
// types, so std::get throws, and the test fails, if a line comes back as the wrong type. The
// digest tests start from literal texts, from files in a temporary directory and from the embedded
// default server, and compare digests, not contents. Each test builds its own data, so their order
// does not matter.
TEST(ResultLinesTest, LinesReadBackAsWritten) {
  const ShardLine shard{{"faults", "0123456789abcdef"}, "default", {2, 3}, 257};
  // Kept in a named variable because readShard is a reference into it; std::get on a temporary
  // would leave that reference dangling.
  const ResultLine shardBack = parseResultLine(formatResultLine(shard));
  const auto& readShard = std::get<ShardLine>(shardBack);
  EXPECT_EQ(readShard.key.campaign, "faults");
  EXPECT_EQ(readShard.key.digest, "0123456789abcdef");
  EXPECT_EQ(readShard.scenario, "default");
  EXPECT_EQ(readShard.shard, (Shard{2, 3}));
  EXPECT_EQ(readShard.cases, 257u);

  // A detail with a newline and a quote stays on its one line.
  const CaseLine entry{{"faults", "0123456789abcdef"},
                       17,
                       {"AllocatePool#3", "AllocatePool"},
                       {Verdict::Fail, "returned Success", "no assertion\n\"reports\" it", 1}};
  const std::string text = formatResultLine(entry);
  // Looks for a raw newline character. The one in the detail has to be written as an escape, or
  // the record would spread over two lines.
  EXPECT_EQ(text.find('\n'), std::string::npos);
  const auto readCase = std::get<CaseLine>(parseResultLine(text));
  EXPECT_EQ(readCase.index, 17u);
  EXPECT_EQ(readCase.name.id, "AllocatePool#3");
  EXPECT_EQ(readCase.name.group, "AllocatePool");
  EXPECT_EQ(readCase.result.verdict, Verdict::Fail);
  EXPECT_EQ(readCase.result.outcome, "returned Success");
  EXPECT_EQ(readCase.result.detail, "no assertion\n\"reports\" it");
  EXPECT_EQ(readCase.result.executions, 1u);
}

TEST(ResultLinesTest, RefusesWhatIsNotAResultLine) {
  // The valid fields shared by most cases, so that the field a case adds or spoils is its only
  // fault. The tvx-campaign/2 case goes without them: it also lacks campaign and digest, yet the
  // format is the reason expected.
  const std::string key = R"("format":"tvx-campaign/1","campaign":"faults","digest":"d")";
  const struct {
    std::string line;
    std::string reason;
  } cases[] = {
      {"not json", "not a JSON object"},
      {"[1,2]", "not a JSON object"},
      {R"({"format":"tvx-campaign/2","record":"case"})", "is not tvx-campaign/1"},
      {"{" + key + R"(,"record":"summary"})", "neither shard nor case"},
      {"{" + key + R"(,"record":"shard","scenario":"s","shard":"0/2","cases":3})", "\"shard\" is not K/N"},
      {"{" + key + R"(,"record":"shard","scenario":"s","shard":"1/2","cases":-3})", "\"cases\" is not a count"},
      {"{" + key +
           R"(,"record":"case","index":1,"id":"a","group":"g","verdict":"maybe","outcome":"","detail":"","executions":1})",
       "\"verdict\" is not pass, fail or error"},
      {"{" + key +
           R"(,"record":"case","index":"1","id":"a","group":"g","verdict":"pass","outcome":"","detail":"","executions":1})",
       "\"index\" is not a count"},
      {"{" + key +
           R"(,"record":"case","index":1,"group":"g","verdict":"pass","outcome":"","detail":"","executions":1})",
       "no \"id\""},
      {R"({"format":"tvx-campaign/1","campaign":"","digest":"d","record":"shard","scenario":"s","shard":"1/1","cases":1})",
       "\"campaign\" is empty"},
  };
  for (const auto& c : cases) {
    try {
      parseResultLine(c.line);
      // Reached only when the parser did not throw. It records the failure without leaving the
      // loop, so the remaining lines are still tried.
      ADD_FAILURE() << "accepted: " << c.line;
    } catch (const ResultLineError& error) {
      // The reason is matched as a substring, so the message may say more around it.
      EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << c.line << " -> " << error.what();
    }
  }
}

TEST(ResultLinesTest, TheDigestNamesTheText) {
  EXPECT_EQ(scenarioDigest(""), "cbf29ce484222325");  // the FNV-1a offset basis
  // One step of 64-bit FNV-1a: the basis XOR 0x61 ends in 2344, and multiplying by the prime
  // 0x100000001b3 modulo 2^64 gives this value.
  EXPECT_EQ(scenarioDigest("a"), "af63dc4c8601ec8c");
  EXPECT_NE(scenarioDigest("[server]\nname = \"a\"\n"), scenarioDigest("[server]\nname = \"b\"\n"));
}

// A scenario built on a base and naming its flash defaults: a change in any
// of the three files changes the digest, and the same files under another
// directory give the same one.
TEST(ResultLinesTest, TheDigestOfAScenarioCoversEveryFileItReads) {
  const std::filesystem::path directory = tvx::test::makeUniqueTempDirectory("tvx-digest");
  const std::string original[] = {
      "[server]\nbase = \"base.toml\"\n[[flash_image]]\narea = \"default_binary\"\ndefaults = \"defaults.toml\"\n",
      "[server]\nname = \"base\"\n",
      "area = \"default_binary\"\n[[nvram]]\noffset = 0x275\nbytes = [0x02]\n",
  };
  const char* const names[] = {"top.toml", "base.toml", "defaults.toml"};
  // Opening truncates, so a rewrite replaces the whole file, and the temporary stream closes at
  // the end of the statement, before a digest reads the file. Binary mode keeps newlines as given.
  auto write = [&](const std::filesystem::path& where, std::size_t file, const std::string& text) {
    std::ofstream(where / names[file], std::ios::binary) << text;
  };
  for (std::size_t file = 0; file < 3; ++file) write(directory, file, original[file]);
  // Names only top.toml; the other two files can reach the digest only through the references in
  // it.
  auto digest = [](const std::filesystem::path& where) { return scenarioDigest(loadScenarioFile(where / "top.toml")); };
  const std::string before = digest(directory);

  const struct {
    const char* what;
    std::size_t file;
    std::string changed;
  } cases[] = {
      {"its own text", 0, original[0] + "[cmos]\ndebug_mode = 2\n"},
      {"its base", 1, "[server]\nname = \"base2\"\n"},
      {"the flash defaults it names", 2, "area = \"default_binary\"\n[[nvram]]\noffset = 0x275\nbytes = [0x03]\n"},
  };
  for (const auto& c : cases) {
    write(directory, c.file, c.changed);
    EXPECT_NE(digest(directory), before) << c.what;
    // Puts the original back so that the next case differs from before in one file only.
    write(directory, c.file, original[c.file]);
  }

  // Lies inside the first directory, so the single remove_all at the end clears both copies.
  const std::filesystem::path moved = directory / "elsewhere";
  std::filesystem::create_directory(moved);
  for (std::size_t file = 0; file < 3; ++file) write(moved, file, original[file]);
  EXPECT_EQ(digest(moved), before);
  std::filesystem::remove_all(directory);
}

// The embedded default server and scenarios/default.toml read the same
// texts: one campaign, one digest.
TEST(ResultLinesTest, TheDefaultServerHasItsFileDigest) {
  EXPECT_EQ(scenarioDigest(defaultScenario()),
            scenarioDigest(loadScenarioFile(std::filesystem::path(TVX_SOURCE_DIR) / "scenarios/default.toml")));
}

}  // namespace
}  // namespace tvx::sim

// Password records planted in the NVRAM's hidden region never show in what
// the tool gives a user: the text report, the JSON report (its logs, serial
// transcripts and screen), the saved machine's report of later boots, or the
// access trace apart from the lines it marks as reaching the hidden region.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/support/RunTvx.h"

namespace tvx::testing {
namespace {

namespace fs = std::filesystem;

// The server set up, so that the first pass validates the records it finds.
// The two records' 32 data bytes (power-on at 0x10000, administrator at
// 0x10020), text a leak would show plainly.
const std::string kPowerOn = "Qz7#Wq9!Kv2$Jx5%Pm8&Lr4*Hs6^Gt3~";
const std::string kAdmin = "Zb1]Yc0[Xd9}We8{Vf7|Ug6;Th5:Si4?";

std::string byteList(const std::string& text) {
  std::string list;
  for (unsigned char c : text) list += (list.empty() ? "" : ", ") + std::to_string(c);
  return list;
}

std::string hex(const std::string& bytes, bool reversed) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[reversed ? bytes.size() - 1 - i : i]);
    out += digits[c >> 4];
    out += digits[c & 0xF];
  }
  return out;
}

std::string lowered(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// No four bytes of either secret in `text`, as they are or as hex in either
// byte order (a dword in a trace line, in either case of digits).
void expectNoLeak(const std::string& where, const std::string& text) {
  const std::string lower = lowered(text);
  for (const std::string& secret : {kPowerOn, kAdmin}) {
    for (std::size_t i = 0; i + 4 <= secret.size(); ++i) {
      const std::string window = secret.substr(i, 4);
      EXPECT_EQ(text.find(window), std::string::npos) << where << " shows \"" << window << "\"";
      for (const bool reversed : {false, true}) {
        EXPECT_EQ(lower.find(hex(window, reversed)), std::string::npos) << where << " shows " << hex(window, reversed);
      }
    }
  }
}

TEST(SecretsTest, PlantedPasswordRecordsShowNowhereButInTheTraceLinesMarkedHidden) {
  TestDirectory directory;
  const fs::path scenario =
      directory.write("secrets.toml", trustedVariant("[[nvram.write]]\noffset = 0x10000\nbytes = [" +
                                                     byteList(kPowerOn) + ", " + byteList(kAdmin) + "]\n"));
  const fs::path json = directory / "report.json";
  const fs::path trace = directory / "trace.txt";
  const fs::path machine = directory / "machine";
  const TvxRun run = runTvx(
      {"boot", scenario.string(), "--json", json.string(), "--trace", trace.string(), "--machine", machine.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  expectNoLeak("the text report", run.out + run.err);
  expectNoLeak("the JSON report", slurp(json));

  // A later boot of the saved machine, with its JSON on standard output.
  const TvxRun again = runTvx({"boot", scenario.string(), "--machine", machine.string(), "--json", "-"});
  ASSERT_EQ(again.status, 0) << again.err;
  expectNoLeak("the later boot's report", again.out + again.err);

  std::istringstream lines(slurp(trace));
  std::string kept;
  for (std::string line; std::getline(lines, line);) {
    if (!line.ends_with(",hidden")) kept += line + "\n";
  }
  expectNoLeak("the trace without its hidden-region lines", kept);
}

}  // namespace
}  // namespace tvx::testing

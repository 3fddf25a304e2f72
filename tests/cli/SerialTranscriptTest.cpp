// The default server's serial transcript as `tvx boot` reports it: byte for
// byte the golden transcript, the same splash header as the screen of the
// same boot, the UART that NVRAM chooses, and a boot that sends nothing.
//
// The golden transcript (tests/cli/data/default-serial.txt) changes only on
// purpose. After a change that is meant to alter what the default server
// sends, read the new transcript and regenerate the reference with
//
// clang-format off
//     ./tvx boot --json - | python3 -c 'import json, sys; sys.stdout.buffer.write(json.load(sys.stdin)["boots"][-1]["serial"].encode("latin-1"))' > tests/cli/data/default-serial.txt
// clang-format on
//
// (the report gives each byte as the code point of its value; Latin-1 turns
// them back into the bytes).
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/cli/support/RunTvx.h"

namespace tvx::testing {
namespace {

namespace fs = std::filesystem;

// The report's serial text back as the bytes the UART sent; nullopt when a
// character is not a byte's code point.
std::optional<std::string> serialBytes(const std::string& utf8) {
  std::string bytes;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    if (lead < 0x80) {
      bytes.push_back(static_cast<char>(lead));
    } else if ((lead == 0xC2 || lead == 0xC3) && i + 1 < utf8.size()) {
      bytes.push_back(static_cast<char>((lead & 0x03) << 6 | (static_cast<unsigned char>(utf8[++i]) & 0x3F)));
    } else {
      return std::nullopt;
    }
  }
  return bytes;
}

// Control bytes and bytes above 0x7E as \xNN, for failure messages.
std::string escaped(const std::string& bytes) {
  std::string text;
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      text.push_back(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      text += hex;
    }
  }
  return text;
}

std::vector<std::string> splitLines(const std::string& text, const std::string& end) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t found; (found = text.find(end, start)) != std::string::npos; start = found + end.size()) {
    lines.push_back(text.substr(start, found - start));
  }
  lines.push_back(text.substr(start));
  return lines;
}

std::string trimmedRight(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// The last boot of the default server: its transcript and its screen rows.
struct DefaultBoot {
  std::string serial;
  std::vector<std::string> screen;
};

DefaultBoot bootServer(const std::vector<std::string>& scenario = {}) {
  std::vector<std::string> arguments = {"boot"};
  arguments.insert(arguments.end(), scenario.begin(), scenario.end());
  arguments.insert(arguments.end(), {"--json", "-"});
  TvxRun run = runTvx(arguments);
  EXPECT_EQ(run.status, 0) << run.err;
  const nlohmann::json boot = nlohmann::json::parse(run.out).at("boots").back();
  std::optional<std::string> serial = serialBytes(boot.at("serial").get<std::string>());
  EXPECT_TRUE(serial.has_value()) << "the report's serial text holds a character that is no byte";
  return {serial.value_or(""), boot.at("screen").get<std::vector<std::string>>()};
}

std::string goldenTranscript() {
  return slurp(fs::path(TVX_SOURCE_DIR) / "tests/cli/data/default-serial.txt");
}

// The set-up default server with NVRAM byte 0x274 (the UART: 0 none,
// 1 0x3F8, 2 0x2F8) set to `uart`, written into `directory`.
fs::path serverWithUart(const TestDirectory& directory, const std::string& uart) {
  return directory.write("server.toml", trustedVariant("[[nvram.write]]\noffset = 0x274\nbytes = [" + uart + "]\n"));
}

TEST(SerialTranscriptTest, TheDefaultServerSendsTheGoldenTranscriptByteForByte) {
  const fs::path goldenPath = fs::path(TVX_SOURCE_DIR) / "tests/cli/data/default-serial.txt";
  ASSERT_TRUE(fs::is_regular_file(goldenPath)) << goldenPath << " is missing";
  const std::string golden = goldenTranscript();
  const std::string serial = bootServer().serial;

  const auto [sent, expected] = std::mismatch(serial.begin(), serial.end(), golden.begin(), golden.end());
  EXPECT_TRUE(sent == serial.end() && expected == golden.end())
      << "the transcript departs from the golden one at byte " << (sent - serial.begin()) << "\n"
      << "  sent:   " << escaped(serial) << "\n"
      << "  golden: " << escaped(golden);
}

// The header rows up to the wait line, and the address lines, read on the
// screen of the same boot: the serial port gets what the screen shows (the
// wait line with its trailing blank), without the progress label.
TEST(SerialTranscriptTest, TheTranscriptHoldsTheHeaderTheScreenShows) {
  const DefaultBoot boot = bootServer();
  ASSERT_EQ(boot.screen.size(), 25u);
  const std::vector<std::string> lines = splitLines(boot.serial, "\r\n");
  ASSERT_GE(lines.size(), 5u) << escaped(boot.serial);

  EXPECT_EQ(lines[0], trimmedRight(boot.screen[0]));
  EXPECT_EQ(lines[1], trimmedRight(boot.screen[1]));
  EXPECT_EQ(lines[2], "Early system initialization, please wait... ");
  EXPECT_EQ(trimmedRight(lines[2]), trimmedRight(boot.screen[2]));

  EXPECT_EQ(boot.screen[3].substr(0, 10), "Progress: ");
  EXPECT_EQ(boot.serial.find("Progress"), std::string::npos);
  // The address lines start where the screen's address block starts; the
  // IPv4 line is preceded by a lone line feed.
  const std::size_t block = boot.screen[3].find("Qel 4 IPv4: ");
  ASSERT_NE(block, std::string::npos) << boot.screen[3];
  EXPECT_EQ(lines[3], "\n" + trimmedRight(boot.screen[3].substr(block)));
  EXPECT_EQ(lines[4], trimmedRight(boot.screen[4].substr(block)));
  EXPECT_EQ(boot.screen[4].substr(0, block), std::string(block, ' '));
}

TEST(SerialTranscriptTest, TheSecondUartGetsTheSameTranscriptWhenNvramChoosesIt) {
  TestDirectory directory;
  const fs::path scenario = serverWithUart(directory, "0x02");

  EXPECT_EQ(bootServer({scenario.string()}).serial, goldenTranscript());
  TvxRun run = runTvx({"boot", scenario.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("\nSerial transcript (0x2F8, " + std::to_string(goldenTranscript().size()) + " bytes):\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find("Serial transcript (0x3F8"), std::string::npos);
}

// A boot whose serial port is switched off says so, instead of leaving the
// transcript out of the report.
TEST(SerialTranscriptTest, ABootThatSendsNothingSaysSo) {
  TestDirectory directory;
  const fs::path scenario = serverWithUart(directory, "0x00");

  EXPECT_EQ(bootServer({scenario.string()}).serial, "");
  TvxRun run = runTvx({"boot", scenario.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("\nSerial transcript: none\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("  |Vantor VX380 Gen9 System BIOS"), std::string::npos) << "the screen still has the header";
}

}  // namespace
}  // namespace tvx::testing

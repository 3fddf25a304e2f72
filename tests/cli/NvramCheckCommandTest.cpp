// `tvx nvram check` on the nvram.bin of a set-up machine, changed as each
// path of the configuration flow needs: the path it names is the one the
// next boot takes (boots[].path), the file is never changed, and the
// password records are judged without their bytes being shown.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/cli/support/RunTvx.h"

namespace tvx::testing {
namespace {

namespace fs = std::filesystem;

void patch(const fs::path& path, uint32_t offset, const std::vector<uint8_t>& bytes) {
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(offset);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string scenarioFile(const std::string& name) {
  return (fs::path(TVX_SOURCE_DIR) / "scenarios" / name).string();
}

// A machine directory holding the set-up server's state after a trusted
// boot.
fs::path setUpMachine(const TestDirectory& directory, const std::string& name) {
  const fs::path machine = directory / name;
  const TvxRun run = runTvx({"boot", scenarioFile("trusted.toml"), "--machine", machine.string()});
  EXPECT_EQ(run.status, 0) << run.err;
  return machine;
}

struct Patch {
  uint32_t offset;
  std::vector<uint8_t> bytes;
};

struct CheckCase {
  const char* name;
  const char* scenario;  // the server under scenarios/
  std::vector<Patch> patches;
  const char* path;
};

TEST(NvramCheckCommandTest, NamesThePathTheNextBootTakesAndLeavesTheFileAsItWas) {
  TestDirectory directory;
  const fs::path base = setUpMachine(directory, "base");
  const std::vector<CheckCase> cases = {
      {"trusted", "trusted.toml", {}, "trusted"},
      {"reset", "trusted.toml", {{0x02, {0x20}}}, "configuration-reset"},
      {"rebuild", "trusted.toml", {{0x02, {0x40}}}, "configuration-reset"},
      {"corrupted", "trusted.toml", {{0x02, {0x11}}}, "marked-corrupted"},
      {"ev-checksum", "trusted.toml", {{0x1000, {0x5A, 0xA5}}}, "bad-ev-checksum"},
      {"signature", "trusted.toml", {{0x4C, {0x4B, 0x56, 0x51}}}, "signature-bogus"},
      {"switch", "maintenance-switch.toml", {}, "maintenance-switch"},
      {"cold-boot", "trusted.toml", {{0x39, {0x03}}}, "cold-boot-request"},
      {"critical-section", "trusted.toml", {{0x373, {0x01}}}, "trusted"},
  };
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path machine = directory / c.name;
    fs::create_directory(machine);
    for (const char* file : {"nvram.bin", "cmos.bin"}) fs::copy_file(base / file, machine / file);
    for (const Patch& p : c.patches) patch(machine / "nvram.bin", p.offset, p.bytes);
    const std::string before = slurp(machine / "nvram.bin");

    const TvxRun check =
        runTvx({"nvram", "check", (machine / "nvram.bin").string(), "--scenario", scenarioFile(c.scenario), "--json"});
    ASSERT_EQ(check.status, 0) << check.err;
    EXPECT_EQ(nlohmann::json::parse(check.out).at("path"), c.path);
    EXPECT_EQ(slurp(machine / "nvram.bin"), before);

    const TvxRun boot =
        runTvx({"boot", scenarioFile(c.scenario), "--machine", machine.string(), "--boots", "1", "--json", "-"});
    ASSERT_EQ(boot.status, 0) << boot.err;
    EXPECT_EQ(nlohmann::json::parse(boot.out).at("boots").at(0).at("path"), c.path);
  }
}

TEST(NvramCheckCommandTest, JudgesThePasswordRecordsWithoutShowingThem) {
  TestDirectory directory;
  const fs::path machine = setUpMachine(directory, "machine");
  const fs::path image = machine / "nvram.bin";
  // Power-on: "Sesame" with its checksum byte and no CRC-32. Administrator:
  // a checksum byte that does not match.
  const std::vector<uint8_t> secret = {'S', 'e', 's', 'a', 'm', 'e'};
  uint8_t sum = 0;
  for (uint8_t byte : secret) sum = static_cast<uint8_t>(sum + byte);
  patch(image, 0x10000, secret);
  patch(image, 0x10040, {static_cast<uint8_t>(0x100 - sum)});
  patch(image, 0x10020, secret);
  patch(image, 0x10041, {0x00});

  auto states = [&] {
    const TvxRun run = runTvx({"nvram", "check", image.string(), "--json"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.find("Sesame"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("53 65 73"), std::string::npos) << run.out;
    std::map<std::string, std::string> found;
    const nlohmann::json report = nlohmann::json::parse(run.out);
    for (const auto& field : report.at("fields")) found[field.at("name")] = field.at("state");
    return std::make_pair(found["power-on password"], found["administrator password"]);
  };
  EXPECT_EQ(states(), std::make_pair(std::string("CRC missing"), std::string("corrupt")));

  // The next boot gives the sound record its CRC-32 and clears the corrupt
  // one, as the check said it would be judged.
  ASSERT_EQ(runTvx({"boot", scenarioFile("trusted.toml"), "--machine", machine.string(), "--boots", "1"}).status, 0);
  EXPECT_EQ(states(), std::make_pair(std::string("valid"), std::string("none")));
}

}  // namespace
}  // namespace tvx::testing

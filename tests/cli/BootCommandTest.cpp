// The tvx tool as a user runs it: what `tvx boot` prints and writes, its
// exit statuses, and the machine state it keeps across runs.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/TvxCliTest.h"

namespace {

namespace fs = std::filesystem;
using tvx::test::Outcome;
using tvx::test::slurp;

class BootCommandTest : public tvx::test::TvxCliTest {
 protected:
  fs::path write(const std::string& name, const std::string& text) {
    std::ofstream(directory / name) << text;
    return directory / name;
  }
};

TEST_F(BootCommandTest, BootsTheDefaultServerAndShowsWhatHappened) {
  Outcome run = tvx("boot");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Boot 1: returned with Success (0x00000000)"), std::string::npos);
  EXPECT_NE(run.out.find("  FindandEnumerateTarvex: Tarvex Found and Initialized.\n"), std::string::npos);
  EXPECT_NE(run.out.find("Assertions: none"), std::string::npos);
  EXPECT_NE(run.out.find("51719025-0DC6-4AE7-A999-5D4E82901520/0x10000008 = 0x2000 (UINT16, asic)"), std::string::npos);
  EXPECT_NE(run.out.find("F54DB1EE-4684-4F5B-9BB2-4A75E4D7576A  Fn0Ppi"), std::string::npos);
  EXPECT_TRUE(run.err.empty()) << run.err;
}

TEST_F(BootCommandTest, JsonOnStandardOutputCarriesTheReport) {
  Outcome run = tvx("boot --json -");
  ASSERT_EQ(run.status, 0) << run.err;
  const nlohmann::json report = nlohmann::json::parse(run.out);
  const nlohmann::json& boot = report.at("boots").at(0);
  EXPECT_EQ(boot.at("outcome"), "returned");
  EXPECT_EQ(boot.at("status"), "0x00000000");
  EXPECT_TRUE(boot.at("asserts").empty());
  const auto& log = boot.at("log");
  EXPECT_NE(std::find(log.begin(), log.end(), "FindandEnumerateTarvex: Tarvex Found and Initialized."), log.end());
  EXPECT_EQ(boot.at("status_codes").at(0).at("type"), "0x00000003");
  EXPECT_EQ(boot.at("status_codes").at(0).at("value"), "0x03050000");
  EXPECT_EQ(boot.at("pcds").at("51719025-0DC6-4AE7-A999-5D4E82901520/0x10000009").at("value"), "0x2100");
  EXPECT_EQ(boot.at("ppis").at(0), "F54DB1EE-4684-4F5B-9BB2-4A75E4D7576A");
  EXPECT_GT(boot.at("accesses").get<uint64_t>(), 0u);
  EXPECT_TRUE(boot.at("time_us").is_number());
}

TEST_F(BootCommandTest, JsonToAFileAlongsideTheText) {
  const fs::path json = directory / "report.json";
  Outcome run = tvx("boot --json " + json.string());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Boot 1:"), std::string::npos);
  EXPECT_EQ(nlohmann::json::parse(slurp(json)).at("boots").size(), 1u);
}

TEST_F(BootCommandTest, AScenarioFileChangesTheServer) {
  const fs::path scenario =
      write("no-topology.toml", std::string("[server]\nname = \"bare\"\n[ppis]\nplatform_topology = false\n") +
                                    "[nvram]\nwrite = [{offset = 0x275, bytes = [2]}]\n");
  Outcome run = tvx("boot " + scenario.string() + " --json -");
  ASSERT_EQ(run.status, 0) << run.err;  // simulated, whatever the outcome
  const nlohmann::json boot = nlohmann::json::parse(run.out).at("boots").at(0);
  EXPECT_EQ(boot.at("status"), "0x80000006");
  EXPECT_EQ(boot.at("asserts").at(0).at("text"), "!EFI_ERROR (Status)");
}

TEST_F(BootCommandTest, BadInputGivesOneLineAndStatusTwoAndWritesNothing) {
  const fs::path scenario = write("bad.toml", "[asic]\nfunctons = [0]\n");
  const fs::path json = directory / "report.json";
  const fs::path machine = directory / "machine";
  Outcome run = tvx("boot " + scenario.string() + " --json " + json.string() + " --machine " + machine.string());
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "tvx: " + scenario.string() + ": unknown key 'asic.functons'\n");
  EXPECT_TRUE(run.out.empty());
  EXPECT_FALSE(fs::exists(json));
  EXPECT_FALSE(fs::exists(machine));

  EXPECT_EQ(tvx("boot " + (directory / "missing.toml").string()).status, 2);
  EXPECT_EQ(tvx("boot --json " + (directory / "no/such/dir/report.json").string()).status, 2);
  EXPECT_EQ(tvx("").status, 2);
  EXPECT_EQ(tvx("boot --frobnicate").status, 2);
}

TEST_F(BootCommandTest, MachineStateIsCreatedThenLoadedOnLaterRuns) {
  const fs::path machine = directory / "machine";
  Outcome first = tvx("boot --machine " + machine.string());
  ASSERT_EQ(first.status, 0) << first.err;
  ASSERT_EQ(fs::file_size(machine / "nvram.bin"), 0xC0000u);
  ASSERT_EQ(fs::file_size(machine / "cmos.bin"), 256u);
  std::string nvram = slurp(machine / "nvram.bin");
  // The enumeration's window probe left its mark in the saved NVRAM.
  EXPECT_EQ(nvram.substr(0x2D, 4), std::string("\xEF\xBE\xAD\xDE"));

  // An operator silences the debug output in the saved NVRAM: the next run
  // boots with it.
  nvram[0x275] = 0;
  std::ofstream(machine / "nvram.bin", std::ios::binary | std::ios::trunc) << nvram;
  Outcome second = tvx("boot --machine " + machine.string() + " --json -");
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_TRUE(nlohmann::json::parse(second.out).at("boots").at(0).at("log").empty());
}

TEST_F(BootCommandTest, AMachineStateThatDoesNotFitIsBadInput) {
  const fs::path machine = directory / "machine";
  fs::create_directories(machine);
  std::ofstream(machine / "nvram.bin", std::ios::binary) << std::string(100, '\0');
  std::ofstream(machine / "cmos.bin", std::ios::binary) << std::string(256, '\0');
  Outcome run = tvx("boot --machine " + machine.string());
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("nvram.bin: has 100 bytes, expected 786432"), std::string::npos);
  EXPECT_EQ(fs::file_size(machine / "nvram.bin"), 100u);
}

}  // namespace

// The persistent machine state: saved atomically, loaded back exactly, and
// refused when a file does not fit.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "sim/boot/MachineState.h"
#include "sim/boot/Scenario.h"

namespace tvx::sim {
namespace {

class MachineStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    directory = std::filesystem::temp_directory_path() /
                ("tvx-state-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(directory);
  }
  void TearDown() override { std::filesystem::remove_all(directory); }

  void writeFile(const char* name, std::size_t size) {
    std::filesystem::create_directories(directory);
    std::ofstream(directory / name, std::ios::binary) << std::string(size, '\0');
  }

  std::filesystem::path directory;
};

TEST_F(MachineStateTest, AnEmptyDirectoryHoldsNoStateYet) {
  EXPECT_FALSE(loadMachineState(directory).has_value());
  std::filesystem::create_directories(directory);
  EXPECT_FALSE(loadMachineState(directory).has_value());
}

TEST_F(MachineStateTest, SavedStateComesBackExactlyAndLeavesNoTemporaryFiles) {
  std::vector<uint8_t> nvram(kNvramSize);
  for (std::size_t i = 0; i < nvram.size(); ++i) nvram[i] = uint8_t(i ^ (i >> 8));
  std::array<uint8_t, kCmosSize> cmos{};
  cmos[0] = 0x11;
  cmos[kCmosBankSize] = 0x02;
  saveMachineState(directory, nvram, cmos);
  saveMachineState(directory, nvram, cmos);  // over an existing state

  std::optional<MachineState> state = loadMachineState(directory);
  ASSERT_TRUE(state.has_value());
  EXPECT_EQ(state->nvram, nvram);
  EXPECT_EQ(state->cmos, cmos);
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) files.push_back(entry.path().filename());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"cmos.bin", "nvram.bin"}));
}

TEST_F(MachineStateTest, FilesThatDoNotFitAreBadInput) {
  writeFile("nvram.bin", kNvramSize - 1);
  writeFile("cmos.bin", kCmosSize);
  EXPECT_THROW(loadMachineState(directory), ScenarioError);
  writeFile("nvram.bin", kNvramSize);
  writeFile("cmos.bin", 128);
  EXPECT_THROW(loadMachineState(directory), ScenarioError);
  std::filesystem::remove(directory / "cmos.bin");
  EXPECT_THROW(loadMachineState(directory), ScenarioError);
}

}  // namespace
}  // namespace tvx::sim

// The machine state the tool keeps with --machine DIR, as users of a disk
// image rely on it: created on first use, loaded afterwards, refused when it
// does not fit; runs on one directory take turns; a reader never sees a
// partial image, and a run killed at any moment leaves a pair that the next
// run loads.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "tests/cli/support/RunTvx.h"

namespace tvx::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t kNvramBytes = 0xC0000;
constexpr std::uintmax_t kCmosBytes = 256;

// What a run leaves in the directory when it is done: the pair and the lock.
std::vector<std::string> settledListing() {
  return {"machine -1", "machine/cmos.bin 256", "machine/nvram.bin 786432", "machine/tvx.lock 0"};
}

TEST(MachineDirectoryTest, StateIsCreatedThenLoadedOnLaterRuns) {
  TestDirectory directory;
  const fs::path machine = directory / "machine";
  TvxRun first = runTvx({"boot", "--machine", machine.string()});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(directory.listing(), settledListing());
  std::string nvram = slurp(machine / "nvram.bin");
  // The enumeration's window probe left its mark in the saved NVRAM.
  EXPECT_EQ(nvram.substr(0x2D, 4), std::string("\xEF\xBE\xAD\xDE"));

  // An operator silences the debug output in the saved NVRAM: the next run
  // boots with it.
  nvram[0x275] = 0;
  std::ofstream(machine / "nvram.bin", std::ios::binary | std::ios::trunc) << nvram;
  TvxRun second = runTvx({"boot", "--machine", machine.string(), "--json", "-"});
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_TRUE(nlohmann::json::parse(second.out).at("boots").at(0).at("log").empty());
}

TEST(MachineDirectoryTest, AStateThatDoesNotFitIsBadInput) {
  TestDirectory directory;
  const fs::path machine = directory / "machine";
  fs::create_directories(machine);
  directory.write("machine/nvram.bin", std::string(100, '\0'));
  directory.write("machine/cmos.bin", std::string(256, '\0'));
  TvxRun run = runTvx({"boot", "--machine", machine.string()});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "tvx: " + (machine / "nvram.bin").string() + ": has 100 bytes, expected 786432\n");
  EXPECT_EQ(fs::file_size(machine / "nvram.bin"), 100u);

  fs::remove(machine / "nvram.bin");
  fs::create_directory(machine / "nvram.bin");
  run = runTvx({"boot", "--machine", machine.string()});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "tvx: " + (machine / "nvram.bin").string() + ": is a directory\n");
}

// Watches a machine directory while runs save into it: every time nvram.bin
// or cmos.bin is there, it has its whole size.
class PartialImageWatcher {
 public:
  explicit PartialImageWatcher(fs::path machine) : machine_(std::move(machine)), thread_([this] { watch(); }) {}
  ~PartialImageWatcher() { stop(); }
  void stop() {
    done_ = true;
    if (thread_.joinable()) thread_.join();
  }
  int partialSightings() const { return partial_; }
  int wholeSightings() const { return whole_; }

 private:
  void watch() {
    while (!done_) {
      for (const auto& [name, size] : {std::pair{"nvram.bin", kNvramBytes}, std::pair{"cmos.bin", kCmosBytes}}) {
        struct stat status {};
        if (::stat((machine_ / name).c_str(), &status) != 0) continue;
        (static_cast<std::uintmax_t>(status.st_size) == size ? whole_ : partial_)++;
      }
    }
  }

  fs::path machine_;
  std::atomic<bool> done_{false};
  std::atomic<int> partial_{0};
  std::atomic<int> whole_{0};
  std::thread thread_;
};

TEST(MachineDirectoryTest, ConcurrentRunsTakeTurnsAndNoReaderSeesAPartialImage) {
  TestDirectory directory;
  const fs::path machine = directory / "machine";
  PartialImageWatcher watcher(machine);
  const int rounds = campaignRounds(30);
  for (int round = 0; round < rounds; ++round) {
    std::vector<TvxProcess> runs;
    for (int i = 0; i < 3; ++i) runs.push_back(startTvx({"boot", "--machine", machine.string()}));
    for (TvxProcess& process : runs) {
      TvxRun run = waitTvx(process);
      EXPECT_EQ(run.status, 0) << "round " << round << ": " << run.err;
      // A run that had to wait says so on one line.
      if (!run.err.empty()) {
        EXPECT_EQ(run.err, "tvx: " + machine.string() + ": waiting for another tvx run to finish with it\n");
      }
    }
  }
  watcher.stop();
  EXPECT_EQ(watcher.partialSightings(), 0);
  EXPECT_GT(watcher.wholeSightings(), 0);
  EXPECT_EQ(directory.listing(), settledListing());
}

// Runs are killed with SIGKILL at random moments, also while another run on
// the same directory is saving. The next run must load a whole pair.
TEST(MachineDirectoryTest, RunsKilledAtRandomMomentsLeaveAPairTheNextRunLoads) {
  TestDirectory directory;
  const fs::path machine = directory / "machine";
  ASSERT_EQ(runTvx({"boot", "--machine", machine.string()}).status, 0);
  // How long a run takes here, so that kills land all over it.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(runTvx({"boot", "--machine", machine.string()}).status, 0);
  const auto runTime = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);

  std::mt19937 random(20240601);
  const int rounds = campaignRounds(10);
  for (int round = 0; round < rounds; ++round) {
    TvxProcess victim = startTvx({"boot", "--machine", machine.string()});
    TvxProcess bystander = startTvx({"boot", "--machine", machine.string()});
    std::uniform_int_distribution<long> delay(0, runTime.count() * 3 / 2);
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    ::kill(victim.pid, SIGKILL);
    TvxRun killed = waitTvx(victim);
    EXPECT_TRUE(killed.signal == SIGKILL || killed.status == 0) << killed.err;
    TvxRun other = waitTvx(bystander);
    EXPECT_EQ(other.status, 0) << "round " << round << ": " << other.err;

    TvxRun next = runTvx({"boot", "--machine", machine.string(), "--json", "-"});
    ASSERT_EQ(next.status, 0) << "round " << round << ": " << next.err;
    EXPECT_EQ(directory.listing(), settledListing()) << "round " << round;
  }
}

}  // namespace
}  // namespace tvx::testing

// The persistent machine state: saved as one unit, loaded back exactly,
// refused when a file does not fit, and whole after a process dies or a step
// fails anywhere in a save or in the finishing of an interrupted one.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <thread>

#include "sim/boot/MachineState.h"
#include "sim/boot/Scenario.h"

namespace tvx::sim {
namespace {

namespace fs = std::filesystem;

// A pair whose every byte depends on its generation, so that a load shows
// whether both files are whole and of the same save.
struct Generation {
  std::vector<uint8_t> nvram = std::vector<uint8_t>(kNvramSize);
  std::array<uint8_t, kCmosSize> cmos{};

  explicit Generation(uint32_t number) {
    for (std::size_t i = 0; i < nvram.size(); ++i) nvram[i] = static_cast<uint8_t>(number * 131 + i * 7 + (i >> 9));
    for (std::size_t i = 0; i < cmos.size(); ++i) cmos[i] = static_cast<uint8_t>(number * 29 + i * 3);
    for (std::size_t i = 0; i < 4; ++i) nvram[i] = cmos[i] = static_cast<uint8_t>(number >> (8 * i));
  }
};

// The generation of a loaded pair, or -1 when it is not one whole pair.
long generationOf(const MachineState& state) {
  const uint32_t number = static_cast<uint32_t>(state.nvram[0] | state.nvram[1] << 8 | state.nvram[2] << 16 |
                                                static_cast<uint32_t>(state.nvram[3]) << 24);
  const Generation expected(number);
  return state.nvram == expected.nvram && state.cmos == expected.cmos ? number : -1;
}

std::string slurp(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void save(MachineStateStore& store, uint32_t number) {
  const Generation generation(number);
  store.save(generation.nvram, generation.cmos);
}

// Runs body in a child process that never returns into the test runner: it
// exits 0 when body returns and 2 when body throws.
pid_t startChild(const std::function<void()>& body) {
  const pid_t child = ::fork();
  if (child == 0) {
    try {
      body();
    } catch (...) {
      ::_exit(2);
    }
    ::_exit(0);
  }
  return child;
}

class MachineStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The state directory does not exist yet; it lies in a unique parent,
    // so that two test runs on one machine never share one.
    std::string pattern =
        (fs::temp_directory_path() /
         ("tvx-state-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-XXXXXX"))
            .string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root = pattern;
    directory = root / "state";
  }
  void TearDown() override { fs::remove_all(root); }

  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  static std::vector<std::string> settled() { return {"cmos.bin", "nvram.bin", "tvx.lock"}; }

  // The generation the directory holds now, as the next run loads it.
  long loadedGeneration() const {
    std::optional<MachineState> state = MachineStateStore(directory).load();
    return state ? generationOf(*state) : -2;
  }

  // The names of the steps of one save (and of finishing one), in order.
  std::vector<std::string> stepsOfASave() {
    std::vector<std::string> steps;
    {
      MachineStateStore store(directory, {}, [&](std::string_view step) { steps.emplace_back(step); });
      save(store, 1);
    }
    fs::remove_all(directory);
    return steps;
  }

  // Runs body in a child process and waits for it; returns its exit status.
  static int inChild(const std::function<void()>& body) {
    const pid_t child = startChild(body);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  fs::path root;
  fs::path directory;
};

TEST_F(MachineStateTest, AnEmptyDirectoryHoldsNoStateYet) {
  EXPECT_FALSE(loadMachineState(directory).has_value());
  EXPECT_FALSE(fs::exists(directory));  // a load does not create it
  fs::create_directories(directory);
  EXPECT_FALSE(loadMachineState(directory).has_value());
}

TEST_F(MachineStateTest, SavedStateComesBackExactlyAndLeavesNoTemporaryFiles) {
  {
    MachineStateStore store(directory);
    save(store, 7);
    save(store, 8);  // over an existing state
  }
  EXPECT_EQ(loadedGeneration(), 8);
  EXPECT_EQ(files(), settled());
}

TEST_F(MachineStateTest, FilesThatDoNotFitAreBadInput) {
  const auto writeFile = [&](const char* name, std::size_t size) {
    fs::create_directories(directory);
    std::ofstream(directory / name, std::ios::binary | std::ios::trunc) << std::string(size, '\0');
  };
  writeFile("nvram.bin", kNvramSize - 1);
  writeFile("cmos.bin", kCmosSize);
  EXPECT_THROW(loadMachineState(directory), ScenarioError);
  writeFile("nvram.bin", kNvramSize + 1);
  EXPECT_THROW(loadMachineState(directory), ScenarioError);
  writeFile("nvram.bin", kNvramSize);
  writeFile("cmos.bin", 128);
  EXPECT_THROW(loadMachineState(directory), ScenarioError);
  fs::remove(directory / "cmos.bin");
  EXPECT_THROW(loadMachineState(directory), ScenarioError);
  // A FIFO in place of an image is refused at once, not waited on.
  ASSERT_EQ(::mkfifo((directory / "cmos.bin").c_str(), 0644), 0);
  EXPECT_THROW(loadMachineState(directory), ScenarioError);
}

// The process ends (as with kill -9) right after each step of a save: the
// next open sees the old pair up to the commit and the new one from it on.
// Then the same for each step of the finishing that open does.
TEST_F(MachineStateTest, APairIsWholeAfterTheProcessEndsAtAnyStep) {
  std::vector<std::string> saveSteps, finishSteps;
  for (const std::string& step : stepsOfASave()) {
    (step.rfind("finish: ", 0) == 0 ? finishSteps : saveSteps).push_back(step);
  }
  const auto committed = std::find(saveSteps.begin(), saveSteps.end(), "committed");
  ASSERT_NE(committed, saveSteps.end());

  for (std::size_t crash = 0; crash < saveSteps.size(); ++crash) {
    SCOPED_TRACE("the process ends after '" + saveSteps[crash] + "'");
    fs::remove_all(directory);
    {
      MachineStateStore store(directory);
      save(store, 1);
    }
    EXPECT_EQ(inChild([&] {
                MachineStateStore store(directory, {}, [&](std::string_view step) {
                  if (step == saveSteps[crash]) ::_exit(0);
                });
                save(store, 2);
                ::_exit(3);
              }),
              0);
    const long expected = crash >= static_cast<std::size_t>(committed - saveSteps.begin()) ? 2 : 1;

    // The open that finds the remains ends too, after each of its steps.
    for (const std::string& finishCrash : finishSteps) {
      inChild([&] {
        MachineStateStore store(directory, {}, [&](std::string_view step) {
          if (step == finishCrash) ::_exit(0);
        });
      });
    }
    EXPECT_EQ(loadedGeneration(), expected);
    EXPECT_EQ(files(), settled());
  }
}

// A step fails with an error: before the commit the save reports it and the
// old pair stays with nothing left behind; from the commit on the new pair
// is saved and the next open puts it in place.
TEST_F(MachineStateTest, AStepThatFailsLeavesAWholePair) {
  const std::vector<std::string> steps = stepsOfASave();
  bool afterCommit = false;
  for (const std::string& failing : steps) {
    if (failing.rfind("finish: ", 0) == 0) continue;
    afterCommit = afterCommit || failing == "committed";
    SCOPED_TRACE("'" + failing + "' fails");
    fs::remove_all(directory);
    {
      MachineStateStore store(directory);
      save(store, 1);
    }
    {
      MachineStateStore store(directory, {}, [&](std::string_view step) {
        if (step == failing) throw OutputError("injected fault");
      });
      try {
        save(store, 2);
        ADD_FAILURE() << "the save reported success";
      } catch (const OutputError& error) {
        const bool saysSaved = std::string(error.what()).find("the new state is saved") != std::string::npos;
        EXPECT_EQ(saysSaved, afterCommit) << error.what();
      }
      if (!afterCommit) {
        EXPECT_EQ(files(), settled());
      }
    }
    EXPECT_EQ(loadedGeneration(), afterCommit ? 2 : 1);
    EXPECT_EQ(files(), settled());
  }
}

TEST_F(MachineStateTest, ADamagedCommitRecordIsBadInputAndChangesNothing) {
  {
    MachineStateStore store(directory);
    save(store, 5);
  }
  // An image the record names that is not whole.
  std::ofstream(directory / "nvram.bin.tmp-abcdefgh") << "short";
  const std::string bad[] = {
      "something else\n",
      "tvx machine state commit 1\nnvram.bin ../../etc/passwd\ncmos.bin cmos.bin.tmp-abcdefgh\n",
      "tvx machine state commit 1\nnvram.bin nvram.bin.tmp-abcdefgh\ncmos.bin cmos.bin.tmp-abcdefgh\n",
      "tvx machine state commit 1\ncmos.bin cmos.bin.tmp-abcdefgh\nnvram.bin nvram.bin.tmp-abcdefgh\n",
  };
  for (const std::string& record : bad) {
    std::ofstream(directory / "state.commit", std::ios::trunc) << record;
    EXPECT_THROW(MachineStateStore store(directory), ScenarioError) << record;
    EXPECT_EQ(slurp(directory / "state.commit"), record);
    EXPECT_TRUE(fs::exists(directory / "nvram.bin.tmp-abcdefgh"));
  }
  fs::remove(directory / "state.commit");
  EXPECT_EQ(loadedGeneration(), 5);
}

// Processes that each load the pair and save the next generation, all at
// once: they take turns, so no generation is lost and none is torn.
TEST_F(MachineStateTest, ConcurrentSavesTakeTurnsAndLoseNoUpdate) {
  {
    MachineStateStore store(directory);
    save(store, 0);
  }
  constexpr int kProcesses = 6;
  constexpr int kIncrements = 5;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    children.push_back(startChild([&] {
      for (int i = 0; i < kIncrements; ++i) {
        MachineStateStore store(directory);
        const long current = generationOf(*store.load());
        if (current < 0) ::_exit(1);
        save(store, static_cast<uint32_t>(current + 1));
      }
    }));
  }
  for (pid_t child : children) {
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(loadedGeneration(), kProcesses * kIncrements);
  EXPECT_EQ(files(), settled());
}

// Processes save generation after generation while others are killed at
// random moments. Every load in between and at the end is one whole pair.
TEST_F(MachineStateTest, RandomKillsNeverTearAPair) {
  {
    MachineStateStore store(directory);
    save(store, 0);
  }
  const char* rounds = std::getenv("TVX_STATE_CAMPAIGN_ROUNDS");
  const int kRounds = rounds != nullptr && std::atoi(rounds) > 0 ? std::atoi(rounds) : 20;
  std::mt19937 random(1234);
  for (int round = 0; round < kRounds; ++round) {
    std::vector<pid_t> children;
    for (int p = 0; p < 3; ++p) {
      children.push_back(startChild([&] {
        for (;;) {
          MachineStateStore store(directory);
          const long current = generationOf(*store.load());
          if (current < 0) ::_exit(1);
          save(store, static_cast<uint32_t>(current + 1));
        }
      }));
    }
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(100, 20000)(random)));
    for (pid_t child : children) {
      ::kill(child, SIGKILL);
      int status = 0;
      ::waitpid(child, &status, 0);
      EXPECT_TRUE(WIFSIGNALED(status)) << "a saver found a torn pair in round " << round;
    }
    ASSERT_GE(loadedGeneration(), 0) << "round " << round;
    EXPECT_EQ(files(), settled()) << "round " << round;
  }
}

}  // namespace
}  // namespace tvx::sim

// ./tvx boot as a user runs it, when the build is current: the whole
// process through the wrapper, start-up, the source check and the report
// included, output to /dev/null. A first call outside the timing builds
// what is missing.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

extern char** environ;

namespace {

// Runs ./tvx with args, its output discarded; the exit status, or -1 when
// it did not run or did not exit.
int runTvx(const std::vector<std::string>& args) {
  std::vector<std::string> words{std::string(TVX_SOURCE_DIR) + "/tvx"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

void BM_TvxBootWhenCurrent(benchmark::State& state, const std::vector<std::string>& args) {
  if (runTvx(args) != 0) {
    state.SkipWithError("./tvx boot did not succeed");
    return;
  }
  for (auto _ : state) {
    if (runTvx(args) != 0) {
      state.SkipWithError("./tvx boot did not succeed");
      break;
    }
  }
}
BENCHMARK_CAPTURE(BM_TvxBootWhenCurrent, default_server, std::vector<std::string>{"boot"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_TvxBootWhenCurrent, trusted,
                  std::vector<std::string>{"boot", std::string(TVX_SOURCE_DIR) + "/scenarios/trusted.toml"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

// Running the tvx binary as a user does, from tests: arguments passed as
// they are (no shell), standard output and error captured, a time limit, and
// the conditions a user can be in (an unprivileged account, a file-size
// limit, a standard output that fails).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tvx::testing {

struct TvxOptions {
  // Runs as the unprivileged user "nobody" when the tests run as root, so
  // that permissions are enforced as they are for a user.
  bool unprivileged = false;
  // RLIMIT_FSIZE in bytes (SIGXFSZ ignored): writes past it fail with EFBIG.
  std::optional<unsigned long> fileSizeLimit;
  // Standard output goes to this descriptor instead of being captured.
  int stdoutFd = -1;
  // Standard output is closed.
  bool closedStdout = false;
  std::chrono::milliseconds timeout{60000};

  static TvxOptions asUser() {
    TvxOptions options;
    options.unprivileged = true;
    return options;
  }
  static TvxOptions limitedTo(unsigned long bytes) {
    TvxOptions options;
    options.fileSizeLimit = bytes;
    return options;
  }
  static TvxOptions writingTo(int fd) {
    TvxOptions options;
    options.stdoutFd = fd;
    return options;
  }
  static TvxOptions withClosedStdout() {
    TvxOptions options;
    options.closedStdout = true;
    return options;
  }
  static TvxOptions within(std::chrono::milliseconds limit) {
    TvxOptions options;
    options.timeout = limit;
    return options;
  }
};

struct TvxRun {
  int status = -1;        // the exit status, when the tool exited
  int signal = 0;         // the signal that ended it, when one did
  bool timedOut = false;  // killed at the time limit
  std::string out;
  std::string err;
};

// The binary under test: $TVX_BINARY, or the one this build made.
std::string tvxBinary();

// Starts tvx with arguments; the caller waits with waitTvx.
struct TvxProcess {
  pid_t pid = -1;
  int outFd = -1;
  int errFd = -1;
};
TvxProcess startTvx(const std::vector<std::string>& arguments, const TvxOptions& options = {});
TvxRun waitTvx(TvxProcess process, std::chrono::milliseconds timeout = std::chrono::milliseconds(60000));

TvxRun runTvx(const std::vector<std::string>& arguments, const TvxOptions& options = {});

// A fresh directory for one test, writable by the user runTvx runs as;
// removed on destruction.
class TestDirectory {
 public:
  TestDirectory();
  ~TestDirectory();
  TestDirectory(const TestDirectory&) = delete;
  TestDirectory& operator=(const TestDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  // Writes a file (and hands it to the unprivileged user).
  std::filesystem::path write(const std::string& name, const std::string& content) const;
  // Every path below the directory with its size (-1 for directories, -2
  // for anything else), for checking that a run wrote nothing.
  std::vector<std::string> listing() const;

 private:
  std::filesystem::path path_;
};

// Hands path to the unprivileged user when the tests run as root.
void giveToUnprivileged(const std::filesystem::path& path);

std::string slurp(const std::filesystem::path& path);

// A scenario built on scenarios/trusted.toml (the default server once set
// up) with `tables` over it, for tests that boot a variant of that server.
std::string trustedVariant(const std::string& tables);

// text with every occurrence of from replaced by to.
std::string replaced(std::string text, const std::string& from, const std::string& to);

// How many rounds a campaign test runs: $TVX_STATE_CAMPAIGN_ROUNDS, or
// fallback (scripts/state-campaign runs the long campaign).
int campaignRounds(int fallback);

}  // namespace tvx::testing

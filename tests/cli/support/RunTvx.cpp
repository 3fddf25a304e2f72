// fork and exec of the tvx binary with captured output.
#include "tests/cli/support/RunTvx.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/support/UniqueTempDirectory.h"

namespace tvx::testing {

namespace {

// Runs the tvx binary in a forked child and collects its result, and provides the scratch files
// and text helpers used around such runs. startTvx points the child's output at in-memory files
// and returns at once; waitTvx polls for the end, then reads those files, so each started process
// needs one waitTvx call. runTvx chains the two. Run as root, the tests hand files to the same
// unprivileged ids the child can switch to, so both sides agree on ownership.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

std::string readAll(int fd) {
  std::string text;
  if (fd < 0) return text;
  ::lseek(fd, 0, SEEK_SET);
  // The child wrote through a duplicate of this descriptor and so shares its offset, which now
  // stands at the end; without the rewind nothing would be read. The descriptor is closed
  // afterwards, so it can be read only once.
  char buffer[65536];
  for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(got));
  ::close(fd);
  return text;
}

}  // namespace

std::string tvxBinary() {
  const char* override = std::getenv("TVX_BINARY");
  // A variable that is set but empty counts as unset.
  return override != nullptr && *override != '\0' ? override : TVX_BINARY;
}

TvxProcess startTvx(const std::vector<std::string>& arguments, const TvxOptions& options) {
  TvxProcess process;
  // Memory files, unlike pipes, never fill up and block the child, so the output can wait until it
  // has ended. With a caller's descriptor outFd stays -1 and readAll gives "".
  process.outFd = options.stdoutFd >= 0 ? -1 : ::memfd_create("tvx-out", MFD_CLOEXEC);
  process.errFd = ::memfd_create("tvx-err", MFD_CLOEXEC);
  const std::string binary = tvxBinary();
  std::vector<std::string> argv = {"tvx"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<char*> pointers;
  // These pointers borrow the strings of argv, which must stay unchanged until execv.
  for (std::string& argument : argv) pointers.push_back(argument.data());
  pointers.push_back(nullptr);

  process.pid = ::fork();
  if (process.pid == 0) {
    ::dup2(options.stdoutFd >= 0 ? options.stdoutFd : process.outFd, STDOUT_FILENO);
    if (options.closedStdout) ::close(STDOUT_FILENO);
    ::dup2(process.errFd, STDERR_FILENO);
    const int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, STDIN_FILENO);
    ::signal(SIGPIPE, SIG_DFL);
    if (options.fileSizeLimit) {
      ::signal(SIGXFSZ, SIG_IGN);
      // The hard limit is set as well as the soft one, and both survive execv.
      const rlimit limit{*options.fileSizeLimit, *options.fileSizeLimit};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (options.unprivileged && ::geteuid() == 0) {
      // The groups go first, because after setuid the process may no longer change them. _exit
      // skips the exit handlers and stream buffers copied from the test process.
      if (::setgroups(0, nullptr) != 0 || ::setgid(kNogroup) != 0 || ::setuid(kNobody) != 0) ::_exit(125);
    }
    ::execv(binary.c_str(), pointers.data());
    ::_exit(127);
  }
  return process;
}

TvxRun waitTvx(TvxProcess process, std::chrono::milliseconds timeout) {
  TvxRun run;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  int raw = 0;
  for (;;) {
    const pid_t done = ::waitpid(process.pid, &raw, WNOHANG);
    if (done == process.pid) break;
    // Checked after waitpid, so a child that has already ended is not counted as late. The
    // blocking wait after SIGKILL reaps the child and fills raw.
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(process.pid, SIGKILL);
      ::waitpid(process.pid, &raw, 0);
      run.timedOut = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (WIFEXITED(raw)) run.status = WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) run.signal = WTERMSIG(raw);
  run.out = readAll(process.outFd);
  run.err = readAll(process.errFd);
  return run;
}

TvxRun runTvx(const std::vector<std::string>& arguments, const TvxOptions& options) {
  return waitTvx(startTvx(arguments, options), options.timeout);
}

void giveToUnprivileged(const std::filesystem::path& path) {
  if (::geteuid() == 0) {
    EXPECT_EQ(::lchown(path.c_str(), kNobody, kNogroup), 0) << path;
  }
}

TestDirectory::TestDirectory() {
  // Needs a running test, as current_test_info is null outside one.
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  path_ = tvx::test::makeUniqueTempDirectory(std::string("tvx-") + test->test_suite_name() + "-" + test->name());
  giveToUnprivileged(path_);
}

TestDirectory::~TestDirectory() {
  // Give every directory back its permissions so that it can be removed.
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(
           path_, std::filesystem::directory_options::skip_permission_denied, error);
       it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    // Runs before the iterator advances into the directory, so one left with mode 0 can still be
    // entered. Links are skipped because chmod would change their target.
    if (it->is_directory(error) && !it->is_symlink(error)) ::chmod(it->path().c_str(), 0755);
  }
  ::chmod(path_.c_str(), 0755);
  std::filesystem::remove_all(path_, error);
}

std::filesystem::path TestDirectory::write(const std::string& name, const std::string& content) const {
  const std::filesystem::path file = path_ / name;
  // The temporary stream is closed at the end of this statement, so the content is written before
  // the file changes owner.
  std::ofstream(file, std::ios::binary) << content;
  giveToUnprivileged(file);
  return file;
}

namespace {

// Lists below directory without following symbolic links (a link loop is an
// entry like any other).
void listInto(const std::filesystem::path& root, const std::filesystem::path& directory,
              std::vector<std::string>& entries) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
    // symlink_status looks at the link itself, so a link to a directory is listed as -2 and not
    // entered.
    const auto status = std::filesystem::symlink_status(entry.path(), error);
    const std::string name = entry.path().lexically_relative(root).string();
    if (std::filesystem::is_directory(status)) {
      entries.push_back(name + " -1");
      listInto(root, entry.path(), entries);
    } else if (std::filesystem::is_regular_file(status)) {
      entries.push_back(name + " " + std::to_string(std::filesystem::file_size(entry.path(), error)));
    } else {
      entries.push_back(name + " -2");
    }
  }
}

}  // namespace

std::vector<std::string> TestDirectory::listing() const {
  std::vector<std::string> entries;
  listInto(path_, path_, entries);
  // Directory order is unspecified; sorting makes two listings comparable.
  std::sort(entries.begin(), entries.end());
  return entries;
}

std::string slurp(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

std::string trustedVariant(const std::string& tables) {
  const std::filesystem::path base = std::filesystem::path(TVX_SOURCE_DIR) / "scenarios/trusted.toml";
  // tables follows the [server] keys directly, so any keys before its first header join that
  // table.
  return "[server]\nbase = \"" + base.string() + "\"\n" + tables;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  // The search resumes after the inserted text, so "aa" with "a" replaced by "ab" gives "abab" and
  // does not loop.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

int campaignRounds(int fallback) {
  const char* rounds = std::getenv("TVX_STATE_CAMPAIGN_ROUNDS");
  if (rounds == nullptr || *rounds == '\0') return fallback;
  // Text that is not a number parses as 0 and, like a negative count, becomes 1 round.
  return std::max(1, std::atoi(rounds));
}

}  // namespace tvx::testing

// The machine-state directory: its lock, the save of the NVRAM and CMOS pair
// as one unit, and the finishing of a save that was interrupted.
#include "sim/boot/MachineState.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <sstream>
#include <stdexcept>

#include "sim/boot/InputFile.h"
#include "sim/boot/Scenario.h"

namespace tvx::sim {

namespace {

namespace fs = std::filesystem;

constexpr const char* kNvramFile = "nvram.bin";
constexpr const char* kCmosFile = "cmos.bin";
constexpr const char* kLockFile = "tvx.lock";
constexpr const char* kCommitFile = "state.commit";
constexpr std::string_view kCommitHeader = "tvx machine state commit 1";
constexpr std::size_t kCommitLimit = 4096;
// A lock file removed and made anew between our open and our lock (by a run
// that cleaned up a directory it had created) is retried; this bounds it.
constexpr int kLockAttempts = 64;

struct Image {
  const char* name;
  std::size_t size;
};
constexpr Image kImages[] = {{kNvramFile, kNvramSize}, {kCmosFile, kCmosSize}};

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether name exists in the directory (following a symbolic link); other
// errors count as present so that reading it reports them.
bool present(int directoryFd, const char* name) {
  struct stat status {};
  return ::fstatat(directoryFd, name, &status, 0) == 0 || errno != ENOENT;
}

// Creates the missing directories on the way to directory and returns those
// it made, outermost first.
std::vector<fs::path> createDirectories(const fs::path& directory) {
  std::vector<fs::path> made;
  fs::path prefix;
  for (const fs::path& part : directory) {
    prefix /= part;
    if (part.empty()) continue;
    struct stat status {};
    if (::stat(prefix.c_str(), &status) == 0) {
      if (!S_ISDIR(status.st_mode)) throwBadPath(prefix.string(), "is not a directory");
      continue;
    }
    if (errno != ENOENT) throwBadPath(prefix.string(), "cannot be reached", errno);
    if (::mkdir(prefix.c_str(), 0777) == 0) {
      made.push_back(prefix);
    } else if (errno != EEXIST) {
      throwBadPath(prefix.string(), "cannot be created", errno);
    }
  }
  return made;
}

// The names a commit record puts in place: temporary -> target.
struct CommitEntry {
  std::string target;
  std::string temporary;
};

std::string commitRecord(const std::vector<CommitEntry>& entries) {
  std::string text = std::string(kCommitHeader) + "\n";
  for (const CommitEntry& entry : entries) text += entry.target + " " + entry.temporary + "\n";
  return text;
}

std::vector<CommitEntry> parseCommitRecord(const std::string& text, const fs::path& path) {
  std::istringstream lines(text);
  std::string line;
  if (!std::getline(lines, line) || line != kCommitHeader) throwBadPath(path.string(), "is damaged (unknown header)");
  std::vector<CommitEntry> entries;
  for (const Image& image : kImages) {
    CommitEntry entry;
    if (!std::getline(lines, line)) throwBadPath(path.string(), "is damaged (too short)");
    std::istringstream fields(line);
    std::string rest;
    if (!(fields >> entry.target >> entry.temporary) || (fields >> rest) || entry.target != image.name ||
        !ReplacementFile::isTemporaryOf(entry.temporary, entry.target)) {
      throwBadPath(path.string(), "is damaged (bad entry for " + std::string(image.name) + ")");
    }
    entries.push_back(entry);
  }
  if (std::getline(lines, line)) throwBadPath(path.string(), "is damaged (trailing text)");
  return entries;
}

std::vector<std::string> directoryNames(int directoryFd, const fs::path& directory) {
  DIR* listing = ::fdopendir(::dup(directoryFd));
  if (listing == nullptr) throwOutputError(directory.string(), "cannot be listed", errno);
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(listing)) names.emplace_back(entry->d_name);
  ::closedir(listing);
  return names;
}

}  // namespace

MachineStateStore::MachineStateStore(const fs::path& directory, const WaitNotice& onWait, StepHook hook)
    : directory_(directory), hook_(std::move(hook)) {
  if (directory_.empty()) throw ScenarioError("the machine directory name is empty");
  try {
    open(onWait);
    finishInterruptedSave();
  } catch (...) {
    // The destructor does not run for a constructor that throws.
    release();
    throw;
  }
}

MachineStateStore::~MachineStateStore() {
  release();
}

void MachineStateStore::release() {
  if (!saved_ && !created_.empty() && directoryFd_.valid()) {
    // Unlink the lock before releasing it: a run waiting on it then sees
    // that it is gone and starts over.
    ::unlinkat(directoryFd_.get(), kLockFile, 0);
    for (auto made = created_.rbegin(); made != created_.rend(); ++made) ::rmdir(made->c_str());
    created_.clear();
  }
  lockFd_ = FileDescriptor();
  directoryFd_ = FileDescriptor();
}

void MachineStateStore::open(const WaitNotice& onWait) {
  bool noticed = false;
  for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
    for (fs::path& made : createDirectories(directory_)) created_.push_back(std::move(made));
    directoryFd_ = openDirectory(directory_);
    if (!directoryFd_.valid()) {
      if (errno == ENOTDIR) throwBadPath(directory_.string(), "is not a directory");
      throwBadPath(directory_.string(), "cannot be opened", errno);
    }
    if (const int error = probeWritable(directoryFd_.get()))
      throwBadPath(directory_.string(), "cannot be written", error);
    lockFd_ = FileDescriptor(::openat(directoryFd_.get(), kLockFile, O_RDWR | O_CREAT | O_CLOEXEC, 0666));
    if (!lockFd_.valid()) throwBadPath((directory_ / kLockFile).string(), "cannot be opened", errno);

    if (::flock(lockFd_.get(), LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK) throwBadPath((directory_ / kLockFile).string(), "cannot be locked", errno);
      if (onWait && !noticed) onWait();
      noticed = true;
      while (::flock(lockFd_.get(), LOCK_EX) != 0) {
        if (errno != EINTR) throwBadPath((directory_ / kLockFile).string(), "cannot be locked", errno);
      }
    }
    // The lock counts only if the file locked is still the directory's lock
    // file and the directory is still the one named.
    struct stat locked {
    }, named{}, opened{}, path{};
    if (::fstat(lockFd_.get(), &locked) == 0 &&
        ::fstatat(directoryFd_.get(), kLockFile, &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(locked, named) &&
        ::fstat(directoryFd_.get(), &opened) == 0 && ::stat(directory_.c_str(), &path) == 0 && sameFile(opened, path)) {
      return;
    }
    lockFd_ = FileDescriptor();
    directoryFd_ = FileDescriptor();
  }
  throw std::runtime_error(directory_.string() + ": cannot be locked: its lock file keeps being replaced");
}

void MachineStateStore::step(std::string_view name) const {
  if (hook_) hook_(name);
}

void MachineStateStore::finishInterruptedSave() {
  const int dir = directoryFd_.get();
  if (present(dir, kCommitFile)) {
    const fs::path recordPath = directory_ / kCommitFile;
    const std::vector<uint8_t> record = readInputFile(recordPath, kCommitLimit);
    const std::vector<CommitEntry> entries = parseCommitRecord(std::string(record.begin(), record.end()), recordPath);
    // Check every image first, so that a damaged record changes nothing.
    for (std::size_t i = 0; i < entries.size(); ++i) {
      struct stat status {};
      if (::fstatat(dir, entries[i].temporary.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISREG(status.st_mode) || static_cast<std::size_t>(status.st_size) != kImages[i].size) {
          throwBadPath((directory_ / entries[i].temporary).string(),
                       "does not fit the commit record " + recordPath.string());
        }
      } else if (errno != ENOENT || !present(dir, entries[i].target.c_str())) {
        throwBadPath(recordPath.string(), "names " + entries[i].temporary + ", which is missing");
      }
    }
    for (const CommitEntry& entry : entries) {
      if (::renameat(dir, entry.temporary.c_str(), dir, entry.target.c_str()) != 0 && errno != ENOENT) {
        throwOutputError((directory_ / entry.target).string(), "cannot be replaced", errno);
      }
      step("finish: " + entry.target + " replaced");
    }
    syncDirectory(dir, directory_.string());
    if (::unlinkat(dir, kCommitFile, 0) != 0) throwOutputError(recordPath.string(), "cannot be removed", errno);
    syncDirectory(dir, directory_.string());
    step("finish: commit record removed");
  }
  // Temporaries no commit record names are what a save interrupted before
  // its commit left behind, like the named probe of a run killed while it
  // checked the directory.
  for (const std::string& name : directoryNames(dir, directory_)) {
    const bool leftover = ReplacementFile::isTemporaryOf(name, kNvramFile) ||
                          ReplacementFile::isTemporaryOf(name, kCmosFile) ||
                          ReplacementFile::isTemporaryOf(name, kCommitFile) || isProbeLeftover(name);
    if (leftover) ::unlinkat(dir, name.c_str(), 0);
  }
  step("finish: leftovers removed");
}

std::optional<MachineState> MachineStateStore::load() const {
  const int dir = directoryFd_.get();
  const bool haveNvram = present(dir, kNvramFile);
  const bool haveCmos = present(dir, kCmosFile);
  if (!haveNvram && !haveCmos) return std::nullopt;
  if (haveNvram != haveCmos) {
    throwBadPath(directory_.string(), std::string("holds ") + (haveNvram ? kNvramFile : kCmosFile) + " without " +
                                          (haveNvram ? kCmosFile : kNvramFile));
  }
  const auto read = [&](const Image& image) {
    const fs::path path = directory_ / image.name;
    std::vector<uint8_t> bytes = readInputFile(path, image.size);
    if (bytes.size() != image.size) {
      throwBadPath(path.string(),
                   "has " + std::to_string(bytes.size()) + " bytes, expected " + std::to_string(image.size));
    }
    return bytes;
  };
  MachineState state;
  state.nvram = read(kImages[0]);
  const std::vector<uint8_t> cmos = read(kImages[1]);
  std::copy(cmos.begin(), cmos.end(), state.cmos.begin());
  return state;
}

void MachineStateStore::save(std::span<const uint8_t> nvram, std::span<const uint8_t> cmos) {
  if (nvram.size() != kNvramSize || cmos.size() != kCmosSize)
    throw std::invalid_argument("machine state of the wrong size");
  const int dir = directoryFd_.get();
  const std::string label = directory_.string();
  const auto pathOf = [&](const char* name) { return (directory_ / name).string(); };

  ReplacementFile nvramFile(dir, kNvramFile, pathOf(kNvramFile));
  nvramFile.write(nvram);
  nvramFile.sync();
  step("nvram written");
  ReplacementFile cmosFile(dir, kCmosFile, pathOf(kCmosFile));
  cmosFile.write(cmos);
  cmosFile.sync();
  step("cmos written");
  syncDirectory(dir, label);
  step("temporaries synced");

  ReplacementFile record(dir, kCommitFile, pathOf(kCommitFile));
  record.write(commitRecord({{kNvramFile, nvramFile.temporaryName()}, {kCmosFile, cmosFile.temporaryName()}}));
  record.sync();
  step("commit record written");
  record.replace();
  // From here the record names the images: they must stay for a later open
  // to put in place, whatever happens next.
  nvramFile.keep();
  cmosFile.keep();
  saved_ = true;
  try {
    syncDirectory(dir, label);
    step("committed");
    nvramFile.replace();
    step("nvram replaced");
    cmosFile.replace();
    syncDirectory(dir, label);
    step("cmos replaced");
    // Not synced: a record that comes back after a crash names images that
    // are already in place, and the next open only removes it.
    if (::unlinkat(dir, kCommitFile, 0) != 0) throwOutputError(pathOf(kCommitFile), "cannot be removed", errno);
    step("commit record removed");
  } catch (const std::exception& error) {
    throw OutputError(label + ": the new state is saved but not yet in place (" + error.what() +
                      "); the next run on it puts it in place");
  }
}

std::optional<MachineState> loadMachineState(const fs::path& directory) {
  struct stat status {};
  if (::stat(directory.c_str(), &status) != 0 && errno == ENOENT) return std::nullopt;
  return MachineStateStore(directory).load();
}

void saveMachineState(const fs::path& directory, std::span<const uint8_t> nvram, std::span<const uint8_t> cmos) {
  MachineStateStore(directory).save(nvram, cmos);
}

}  // namespace tvx::sim

// Opening NVRAM images, in a machine directory or on their own, and
// replacing them.
#include "cli/NvramFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "cli/BootCommand.h"
#include "sim/boot/InputFile.h"
#include "sim/boot/Scenario.h"
#include "sim/server/ServerLayout.h"

namespace tvx::cli {

namespace fs = std::filesystem;

namespace {

// nvram.bin beside cmos.bin (or beside a save's commit record): one half of
// a machine directory.
bool inMachineDirectory(const fs::path& path) {
  std::error_code error;
  const fs::path directory = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  return path.filename() == "nvram.bin" &&
         (fs::exists(directory / "cmos.bin", error) || fs::exists(directory / "state.commit", error));
}

void checkSize(const std::string& label, std::size_t size) {
  if (size != sim::kNvramSize) {
    sim::throwBadPath(label, "has " + std::to_string(size) + " bytes, an NVRAM image has " +
                                 std::to_string(sim::kNvramSize) + " (0xC0000)");
  }
}

}  // namespace

NvramImage::NvramImage(const fs::path& path, bool forWrite) : label_(path.string()) {
  if (inMachineDirectory(path)) {
    const fs::path directory = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    store_ = std::make_unique<sim::MachineStateStore>(
        directory, [&] { printError(directory.string() + ": waiting for another tvx run to finish with it"); });
    std::optional<sim::MachineState> state = store_->load();
    if (!state) sim::throwBadPath(label_, "cannot be read (the machine directory holds no state)");
    state_ = std::move(*state);
    nvram_ = state_.nvram;
    return;
  }
  openFile(forWrite);
}

NvramImage::~NvramImage() = default;

void NvramImage::openFile(bool forWrite) {
  if (!forWrite) {
    nvram_ = sim::readInputFile(label_, sim::kNvramSize);
    checkSize(label_, nvram_.size());
    return;
  }
  // The replacement goes where the file itself lies, so that a symbolic link
  // keeps pointing at the new image.
  std::error_code error;
  image_ = fs::canonical(label_, error);
  if (error) sim::throwBadPath(label_, "cannot be read (" + error.message() + ")");
  directory_ = sim::openDirectory(image_.parent_path());
  if (!directory_.valid()) sim::throwBadPath(image_.parent_path().string(), "cannot be opened", errno);
  if (const int writable = sim::probeWritable(directory_.get())) {
    sim::throwBadPath(image_.parent_path().string(), "cannot be written", writable);
  }

  // Lock the file, then make sure it is still the one at the path: a writer
  // that held the lock before may have renamed a new image over it.
  bool noticed = false;
  for (;;) {
    lock_ = sim::FileDescriptor(::open(image_.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!lock_.valid()) sim::throwBadPath(label_, "cannot be read", errno);
    struct stat locked {};
    if (::fstat(lock_.get(), &locked) != 0) sim::throwBadPath(label_, "cannot be read", errno);
    if (S_ISDIR(locked.st_mode)) sim::throwBadPath(label_, "is a directory");
    if (!S_ISREG(locked.st_mode)) sim::throwBadPath(label_, "is not a regular file");
    if (::flock(lock_.get(), LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK) sim::throwBadPath(label_, "cannot be locked", errno);
      if (!noticed) printError(label_ + ": waiting for another tvx run to finish with it");
      noticed = true;
      if (::flock(lock_.get(), LOCK_EX) != 0) sim::throwBadPath(label_, "cannot be locked", errno);
    }
    struct stat current {};
    if (::stat(image_.c_str(), &current) == 0 && current.st_dev == locked.st_dev && current.st_ino == locked.st_ino) {
      break;
    }
  }
  nvram_ = sim::readInputFile(image_, sim::kNvramSize);
  checkSize(label_, nvram_.size());
}

void NvramImage::replace(std::span<const uint8_t> nvram) {
  if (store_) {
    store_->save(nvram, state_.cmos);
    return;
  }
  sim::ReplacementFile file(directory_.get(), image_.filename().string(), label_);
  file.write(nvram);
  file.sync();
  file.replace();
  sim::syncDirectory(directory_.get(), image_.parent_path().string());
}

}  // namespace tvx::cli

// The persistent state of a simulated server kept in a directory between
// invocations: nvram.bin (the NVRAM, 0xC0000 bytes) and cmos.bin (both CMOS
// banks, 256 bytes), two plain image files that change together as one unit.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sim/boot/OutputFile.h"
#include "sim/server/ServerLayout.h"

namespace tvx::sim {

struct MachineState {
  std::vector<uint8_t> nvram;
  std::array<uint8_t, kCmosSize> cmos{};
};

// A machine-state directory held exclusively from construction to
// destruction, through flock on DIR/tvx.lock (the kernel drops the lock when
// its holder dies, so a killed run never leaves a stale one). Every tool
// that reads or writes the pair takes this lock.
//
// A save writes both images under unique temporary names and syncs them,
// then renames a small commit record (DIR/state.commit) naming them into
// place: that rename is the moment the new pair exists. It then renames the
// images over nvram.bin and cmos.bin and removes the record. Opening the
// directory finishes a save interrupted after its commit record and removes
// what one interrupted before it left, so a load always sees both files old
// or both new, and each file alone is always whole.
class MachineStateStore {
 public:
  // Called once when another run holds the lock, before waiting for it.
  using WaitNotice = std::function<void()>;
  // Called after each step of a save or of finishing one ("committed", ...):
  // tests inject faults there by throwing or by ending the process.
  using StepHook = std::function<void(std::string_view step)>;

  // Creates the directory (and its missing parents) when absent, checks that
  // files can be created in it, takes the lock (waiting while another run
  // holds it) and finishes or undoes an interrupted save. Throws
  // ScenarioError (bad input) when the directory cannot be created, searched
  // or written, or holds a damaged commit record.
  explicit MachineStateStore(const std::filesystem::path& directory, const WaitNotice& onWait = {}, StepHook hook = {});
  MachineStateStore(const MachineStateStore&) = delete;
  MachineStateStore& operator=(const MachineStateStore&) = delete;
  // Releases the lock. A directory this store created is removed again when
  // nothing was saved in it.
  ~MachineStateStore();

  // The saved pair, or nullopt when the directory holds none yet. Throws
  // ScenarioError when a file does not fit, cannot be read, or only one of
  // the two exists.
  std::optional<MachineState> load() const;

  // Saves the pair as one unit. Throws OutputError when a step fails: before
  // the commit the old pair stays and nothing is left behind; after it the
  // new pair is saved, the message says so, and the next open puts it in
  // place.
  void save(std::span<const uint8_t> nvram, std::span<const uint8_t> cmos);

  const std::filesystem::path& directory() const { return directory_; }

 private:
  void open(const WaitNotice& onWait);
  void finishInterruptedSave();
  void step(std::string_view name) const;
  void release();

  std::filesystem::path directory_;
  StepHook hook_;
  FileDescriptor directoryFd_;
  FileDescriptor lockFd_;
  std::vector<std::filesystem::path> created_;  // directories this store made, innermost last
  bool saved_ = false;
};

// One-shot forms, each holding the lock for the one call.
// The state saved in directory, or nullopt when it holds none yet (an absent
// directory is not created).
std::optional<MachineState> loadMachineState(const std::filesystem::path& directory);
void saveMachineState(const std::filesystem::path& directory, std::span<const uint8_t> nvram,
                      std::span<const uint8_t> cmos);

}  // namespace tvx::sim

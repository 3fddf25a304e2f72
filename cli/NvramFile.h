// NVRAM.bin as `tvx nvram` reads and replaces it: the 0xC0000-byte image
// that `tvx boot --machine DIR` keeps as DIR/nvram.bin, or a copy of one
// anywhere else.
//
// In a machine directory (nvram.bin beside cmos.bin) the image is one half
// of the machine state: it is opened through the directory's store, which
// takes the directory's lock (waiting while another tvx run holds it),
// finishes an interrupted save, and saves the pair as one unit. Any other
// file is locked with flock for a write (the kernel drops the lock when its
// holder dies, so a killed run leaves none), and replaced through a unique
// temporary that is synced and renamed over it. Either way a failure or a
// kill leaves the old image or the new one, never half of one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/boot/MachineState.h"
#include "sim/boot/OutputFile.h"

namespace tvx::cli {

class NvramImage {
 public:
  // Opens the image at `path`; `forWrite` takes the lock and checks that the
  // image can be replaced before anything runs. Throws sim::ScenarioError
  // (bad input, one line) for a path that cannot be used or an image of
  // another size.
  NvramImage(const std::filesystem::path& path, bool forWrite);
  NvramImage(const NvramImage&) = delete;
  NvramImage& operator=(const NvramImage&) = delete;
  ~NvramImage();

  const std::vector<uint8_t>& bytes() const { return nvram_; }

  // Replaces the image with `nvram` (0xC0000 bytes). Throws sim::OutputError
  // when it cannot be written; the old image stays.
  void replace(std::span<const uint8_t> nvram);

 private:
  void openFile(bool forWrite);

  std::string label_;  // the path as the user gave it, for messages
  std::filesystem::path image_;
  std::vector<uint8_t> nvram_;
  // A machine directory's store and the CMOS half of its pair.
  std::unique_ptr<sim::MachineStateStore> store_;
  sim::MachineState state_;
  // A plain file: its lock and its directory.
  sim::FileDescriptor lock_;
  sim::FileDescriptor directory_;
};

}  // namespace tvx::cli

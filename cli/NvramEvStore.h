// An NVRAM image on a simulated server of its own, reached only through the
// module's own EV code (EvGet, ZtEvWrite, the record walk and the area's
// lower bound), so that the tool and the firmware can never disagree about the
// store's format. The ASIC is brought up by the module's own bus set-up and
// enumeration; nothing else of the boot runs.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "sim/boot/BootReport.h"
#include "sim/boot/BootSession.h"

namespace tvx::cli {

class ModuleEvStore {
 public:
  // A default server whose NVRAM is `nvram` (0xC0000 bytes; a shorter image
  // is filled up with zeros). Throws std::runtime_error when the module
  // cannot bring the ASIC up.
  explicit ModuleEvStore(std::span<const uint8_t> nvram);
  // The same over a paged image, whose pages the server shares until it
  // writes one: the image itself never changes.
  explicit ModuleEvStore(const sim::PagedImage& nvram);

  // Every EV in store order, read with EvGet, and whether the checksum word
  // is the one EvUpdateChecksum writes (the area read through the linear
  // window, as one block; nothing is written).
  sim::EvStoreListing list();

  // EvGet of `name` into `value`; returns the status (32-bit form).
  uint32_t get(const std::string& name, std::vector<uint8_t>& value);
  // ZtEvWrite of `name` with `value`; an empty value deletes the EV.
  uint32_t write(const std::string& name, const std::vector<uint8_t>& value);

  // The NVRAM as it stands now.
  std::vector<uint8_t> nvram();

 private:
  std::unique_ptr<sim::BootSession> session_;
};

// The store that `nvram` holds, as list() gives it.
sim::EvStoreListing listEvStore(std::span<const uint8_t> nvram);
sim::EvStoreListing listEvStore(const sim::PagedImage& nvram);

}  // namespace tvx::cli

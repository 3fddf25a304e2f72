// The management ASIC's PCI side: device 0 with up to eight type 0 functions,
// function 0's configuration register window (with the GPI bank and the scan
// chain behind it) and I/O block (with the NVRAM region protection),
// function 2's I/O block and its linear NVRAM window (BAR5). The NVRAM store
// itself belongs to the server and is shared with the configuration port;
// the ASIC's region protection guards it on every host path.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "sim/devices/AsicIoBlock.h"
#include "sim/devices/AsicRegisterWindow.h"
#include "sim/devices/AsicResetCause.h"
#include "sim/devices/GpiBank.h"
#include "sim/devices/Nvram.h"
#include "sim/devices/PciType0Function.h"
#include "sim/devices/RegionProtection.h"
#include "sim/devices/ScanChain.h"
#include "sim/machine/PciBus.h"
#include "sim/server/ServerLayout.h"

namespace tvx::sim {

class Asic {
 public:
  static constexpr uint8_t kDevice = 0;
  static constexpr uint16_t kFn0IoSize = 0x100;
  static constexpr uint16_t kFn2IoSize = 0x80;
  static constexpr unsigned kFn2NvramBar = 5;

  // The functions `hardware` marks present, wired to their register blocks;
  // `nvram` is put under the ASIC's region protection. `clock` is the
  // machine's (the scan chain becomes ready after a time).
  Asic(const AsicLayout& hardware, Nvram& nvram, const Machine& clock);
  Asic(const Asic&) = delete;
  Asic& operator=(const Asic&) = delete;

  // Puts the present functions on `bus` as device 0; none when function 0
  // is absent, for a device without function 0 does not answer at all.
  void attach(PciBus& bus);

  // Power-on state of every function and register block.
  void reset();

  // The function, or null when it is absent.
  PciType0Function* function(unsigned index);
  // Register blocks, for inspection without bus accesses.
  AsicIoBlock& fn0Io() { return fn0Io_; }
  AsicIoBlock& fn2Io() { return fn2Io_; }
  AsicRegisterWindow& fn0Window() { return fn0Window_; }
  const AsicRegisterWindow& fn0Window() const { return fn0Window_; }
  RegionProtection& protection() { return protection_; }
  ScanChain& scanChain() { return scanChain_; }
  GpiBank& gpi() { return gpi_; }
  AsicResetCause& resetCause() { return resetCause_; }

 private:
  Nvram& nvram_;
  RegionProtection protection_;
  ScanChain scanChain_;
  GpiBank gpi_;
  AsicIoBlock fn0Io_;
  AsicIoBlock fn2Io_;
  AsicResetCause resetCause_;
  AsicRegisterWindow fn0Window_;
  std::array<std::unique_ptr<PciType0Function>, kAsicFunctionCount> functions_;
};

}  // namespace tvx::sim

// Building and wiring the ASIC's functions.
#include "sim/devices/Asic.h"

namespace tvx::sim {

namespace {

// A multi-function device is one with more than function 0; its function 0
// says so in the header type.
bool isMultiFunction(const AsicLayout& hardware) {
  for (std::size_t i = 1; i < kAsicFunctionCount; ++i) {
    if (hardware.functions[i].present) return true;
  }
  return false;
}

}  // namespace

Asic::Asic(const AsicLayout& hardware, Nvram& nvram, const Machine& clock)
    : nvram_(nvram),
      protection_(hardware.protection),
      scanChain_(hardware.scanChain, clock),
      gpi_(hardware.gpiLevels),
      fn0Io_(hardware.functions[0].identifier, kFn0IoSize),
      fn2Io_(hardware.functions[2].identifier, kFn2IoSize),
      resetCause_(hardware.resetCause, fn0Io_),
      fn0Window_(nvram, gpi_, resetCause_, scanChain_, protection_) {
  nvram_.setProtection(protection_);
  const uint8_t southBridge = hardware.southBridgeWarmReset ? AsicResetCause::kSouthBridgeWarm : 0;
  fn0Io_.setPowerOnValue(AsicIoBlock::kResetSequence, static_cast<uint8_t>(hardware.resetSequence | southBridge));
  fn0Io_.claim(RegionProtection::kDescriptor, RegionProtection::kSelect, protection_);
  fn0Io_.claim(RegionProtection::kFreeze, RegionProtection::kFreeze, protection_);
  for (std::size_t i = 0; i < kAsicFunctionCount; ++i) {
    if (!hardware.functions[i].present) continue;
    functions_[i] = std::make_unique<PciType0Function>(hardware.functions[i], i == 0 && isMultiFunction(hardware));
  }
  if (PciType0Function* fn0 = functions_[0].get()) {
    fn0->setBarHandler(0, static_cast<IoDevice&>(fn0Io_));
    fn0->setConfigBlock(AsicRegisterWindow::kFirstRegister,
                        AsicRegisterWindow::kFirstRegister + AsicRegisterWindow::kSize - 1, fn0Window_);
  }
  if (PciType0Function* fn2 = functions_[2].get()) {
    fn2->setBarHandler(0, static_cast<IoDevice&>(fn2Io_));
    fn2->setBarHandler(kFn2NvramBar, static_cast<MemoryDevice&>(nvram_));
  }
}

void Asic::attach(PciBus& bus) {
  // A device without function 0 does not answer at all: configuration
  // software never looks past a missing function 0, and neither does the
  // ASIC's decoder.
  if (!functions_[0]) return;
  for (std::size_t i = 0; i < kAsicFunctionCount; ++i) {
    if (functions_[i]) bus.attach(kDevice, static_cast<uint8_t>(i), *functions_[i]);
  }
}

void Asic::reset() {
  protection_.reset();
  scanChain_.reset();
  gpi_.reset();
  fn0Io_.reset();
  fn2Io_.reset();
  resetCause_.reset();
  fn0Window_.reset();
  for (auto& fn : functions_) {
    if (fn) fn->reset();
  }
}

PciType0Function* Asic::function(unsigned index) {
  return index < kAsicFunctionCount ? functions_[index].get() : nullptr;
}

}  // namespace tvx::sim

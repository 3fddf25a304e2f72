// Wiring a server from its description.
#include "sim/server/Server.h"

namespace tvx::sim {

// Builds the devices and then connects them: power cut to NVRAM, functions to the PCI buses,
// register blocks to their owners, and address ranges to the machine. Members are initialised in
// the order the class declares them, so a device must be declared after those its constructor
// uses. dynamicTargets_ keeps a reference to its layout and is therefore given the member
// asicLayout_, not the caller's argument. The methods below swap the power cut, write
// configuration registers by the back door and name functions.
Server::Server(const ServerLayout& layout)
    : machine_(layout.limits, layout.cost),
      ownCut_(machine_),
      nvram_(layout.nvram),
      hostBridge_(pci_),
      ecam_(pci_),
      rootPort_(layout.rootPort, kAsicWiredBus),
      asic_(layout.asic, nvram_, machine_),
      managementProcessor_(layout.managementProcessor, nvram_),
      vga_(layout.keptVideo ? Vga(*layout.keptVideo) : Vga()),
      videoFunction_(layout.vga),
      configPort_(nvram_),
      cmos_(layout.cmos, layout.rtc, machine_),
      com1_(Uart16550::kCom1Base, layout.com1, serialTranscript_),
      com2_(Uart16550::kCom2Base, layout.com2, serialTranscript_),
      flash_(layout.flash),
      asicLayout_(layout.asic),
      dynamicTargets_(asicLayout_, asic_) {
  // The server's own power cut counts the NVRAM writes, and fails the power
  // before the one the layout names.
  ownCut_.arm(layout.powerLossBeforeNvramWrite, CutVariant::Lost);
  nvram_.setPowerCut(&ownCut_);
  pci_.rootBus().attach(layout.rootPort.device, layout.rootPort.function, static_cast<PciBridge&>(rootPort_));
  pci_.rootBus().attach(LpcBridge::kDevice, LpcBridge::kFunction, lpc_);
  asic_.attach(rootPort_.secondaryBus());
  // Lets the map see configuration writes, so that it is read again after a BAR or command
  // register changes.
  pci_.addObserver(dynamicTargets_);
  // These two registers lie inside function 0's I/O block but are answered by the management
  // processor.
  asic_.fn0Io().claim(ManagementProcessor::kBusy, ManagementProcessor::kBusy, managementProcessor_);
  asic_.fn0Io().claim(ManagementProcessor::kMailbox, ManagementProcessor::kMailbox, managementProcessor_);
  // The layout may leave the video function out; the VGA core then gets no decoder.
  if (PciType0Function* video = asic_.function(kVideoFunction)) {
    video->setConfigBlock(VgaFunctionRegisters::kFirstRegister, VgaFunctionRegisters::kLastRegister, videoFunction_);
    video->setLegacyDecoder(vga_);
  }

  // Each range names its device and the path that prices its accesses.
  machine_.mapIo(HostBridge::kConfigAddressPort, HostBridge::kConfigDataPort - 1, hostBridge_,
                 {"host-bridge", CostClass::ConfigAddress, HostBridge::kConfigAddressPort});
  // The data ports are mapped apart from the address ports so that they carry their own cost
  // class, although one device serves both.
  machine_.mapIo(HostBridge::kConfigDataPort, HostBridge::kLastPort, hostBridge_,
                 {"host-bridge", CostClass::ConfigData, HostBridge::kConfigDataPort});
  machine_.mapIo(ConfigPort::kIndexPort, ConfigPort::kDataPort, configPort_,
                 {"config-port", CostClass::PortIo, ConfigPort::kIndexPort});
  machine_.mapIo(CmosRtc::kLowerIndex, CmosRtc::kLastPort, cmos_, {"cmos", CostClass::PortIo, CmosRtc::kLowerIndex});
  machine_.mapIo(Uart16550::kCom1Base, Uart16550::kCom1Base + Uart16550::kPortCount - 1, com1_,
                 {"uart-3f8", CostClass::PortIo, Uart16550::kCom1Base});
  machine_.mapIo(Uart16550::kCom2Base, Uart16550::kCom2Base + Uart16550::kPortCount - 1, com2_,
                 {"uart-2f8", CostClass::PortIo, Uart16550::kCom2Base});
  machine_.mapConfigWindow(PciExpressWindow::kBase, PciExpressWindow::kLast, ecam_,
                           {"pcie-window", CostClass::PciExpressConfig, PciExpressWindow::kBase});
  machine_.mapMemory(Flash::kBase, Flash::kLast, flash_, {"flash", CostClass::FlashRead, Flash::kBase});
  machine_.addDynamicDecoder(pci_, &dynamicTargets_);
}

void Server::setPowerCut(PowerCut* cut) {
  // The old cut is detached before the pointer is overwritten, so it must still be alive at this
  // call, even when the new one is null.
  if (powerCut_ != nullptr) machine_.removeObserver(*powerCut_);
  powerCut_ = cut;
  // Only the NVRAM falls back to ownCut_; the CMOS is handed the null itself.
  nvram_.setPowerCut(cut != nullptr ? cut : &ownCut_);
  cmos_.setPowerCut(cut);
  if (cut != nullptr) machine_.addObserver(*cut);
}

void Server::pokeConfig(const PciAddress& address, unsigned size, uint32_t value) {
  pci_.poke(address, size, value);
  // A poke reaches no observer, so the map has to be marked stale by hand or it would go on naming
  // the old ranges.
  dynamicTargets_.invalidate();
}

// Matches by object identity, not by bus address, so the name holds however the buses are
// numbered. An absent ASIC function is null and cannot match, because null was turned away first.
std::string_view Server::pciFunctionName(const PciFunction* function) {
  if (function == nullptr) return {};
  if (function == &rootPort_) return "root-port";
  if (function == &lpc_) return "lpc-bridge";
  static constexpr std::string_view kAsicNames[kAsicFunctionCount] = {
      "tarvex.fn0", "tarvex.fn1", "tarvex.fn2", "tarvex.fn3", "tarvex.fn4", "tarvex.fn5", "tarvex.fn6", "tarvex.fn7"};
  for (unsigned index = 0; index < kAsicFunctionCount; ++index) {
    if (function == asic_.function(index)) return kAsicNames[index];
  }
  return {};
}

uint16_t Server::fn0NvramPage() const {
  return asic_.fn0Window().page();
}

void Server::setFn0NvramPage(uint16_t page) {
  asic_.fn0Window().setPage(page);
}

}  // namespace tvx::sim

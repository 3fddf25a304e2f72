// Wiring a server from its description.
#include "sim/server/Server.h"

namespace tvx::sim {

Server::Server(const ServerLayout& layout)
    : machine_(layout.limits),
      nvram_(layout.nvram),
      hostBridge_(pci_),
      ecam_(pci_),
      rootPort_(layout.rootPort, kAsicWiredBus),
      asic_(layout.asic, nvram_, machine_),
      managementProcessor_(layout.managementProcessor, nvram_),
      videoFunction_(layout.vga),
      configPort_(nvram_),
      cmos_(layout.cmos, layout.rtc, machine_),
      com1_(Uart16550::kCom1Base, layout.com1, serialTranscript_),
      com2_(Uart16550::kCom2Base, layout.com2, serialTranscript_),
      flash_(layout.flash) {
  pci_.rootBus().attach(layout.rootPort.device, layout.rootPort.function, static_cast<PciBridge&>(rootPort_));
  pci_.rootBus().attach(LpcBridge::kDevice, LpcBridge::kFunction, lpc_);
  asic_.attach(rootPort_.secondaryBus());
  asic_.fn0Io().claim(ManagementProcessor::kBusy, ManagementProcessor::kBusy, managementProcessor_);
  asic_.fn0Io().claim(ManagementProcessor::kMailbox, ManagementProcessor::kMailbox, managementProcessor_);
  if (PciType0Function* video = asic_.function(kVideoFunction)) {
    video->setConfigBlock(VgaFunctionRegisters::kFirstRegister, VgaFunctionRegisters::kLastRegister, videoFunction_);
    video->setLegacyDecoder(vga_);
  }

  machine_.mapIo(HostBridge::kConfigAddressPort, HostBridge::kLastPort, hostBridge_);
  machine_.mapIo(ConfigPort::kIndexPort, ConfigPort::kDataPort, configPort_);
  machine_.mapIo(CmosRtc::kLowerIndex, CmosRtc::kLastPort, cmos_);
  machine_.mapIo(Uart16550::kCom1Base, Uart16550::kCom1Base + Uart16550::kPortCount - 1, com1_);
  machine_.mapIo(Uart16550::kCom2Base, Uart16550::kCom2Base + Uart16550::kPortCount - 1, com2_);
  machine_.mapMemory(PciExpressWindow::kBase, PciExpressWindow::kLast, ecam_);
  machine_.mapMemory(Flash::kBase, Flash::kLast, flash_);
  machine_.addDynamicDecoder(pci_);
}

uint16_t Server::fn0NvramPage() const {
  return asic_.fn0Window().page();
}

void Server::setFn0NvramPage(uint16_t page) {
  asic_.fn0Window().setPage(page);
}

}  // namespace tvx::sim

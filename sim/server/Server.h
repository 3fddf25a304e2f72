// One simulated server: the machine and every device on it, wired from a
// ServerLayout. Fixed ranges: the host bridge (I/O 0xCF8-0xCFF), the PCI
// Express window (0x80000000-0x8FFFFFFF), the ASIC's configuration port
// (I/O 0x2E-0x2F), CMOS and the RTC (I/O 0x70-0x75), the two UARTs (I/O
// 0x3F8-0x3FF and 0x2F8-0x2FF) and the flash (0xFF800000-0xFFFFFFFF);
// behind them the PCI hierarchy decodes BARs: the root port and the LPC
// bridge (0:31.0) on bus 0 and the ASIC on the root port's secondary bus.
// The management processor owns its registers in function 0's I/O block
// and shares the NVRAM. The ASIC's video function (when present) adds its
// configuration registers and the legacy VGA ports and memory, which reach
// it through the root port's VGA Enable.
//
// A Server owns all its state, so several can run at once (one per thread).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "sim/devices/Asic.h"
#include "sim/devices/CmosRtc.h"
#include "sim/devices/ConfigPort.h"
#include "sim/devices/Flash.h"
#include "sim/devices/HostBridge.h"
#include "sim/devices/LpcBridge.h"
#include "sim/devices/ManagementProcessor.h"
#include "sim/devices/Nvram.h"
#include "sim/devices/PciExpressWindow.h"
#include "sim/devices/RootPort.h"
#include "sim/devices/Uart16550.h"
#include "sim/devices/Vga.h"
#include "sim/devices/VgaFunctionRegisters.h"
#include "sim/machine/Machine.h"
#include "sim/machine/PciHierarchy.h"
#include "sim/server/DynamicTargets.h"
#include "sim/server/ServerLayout.h"

namespace tvx::sim {

class Server {
 public:
  // The bus number the backdoor (peekConfig/pokeConfig) names the root
  // port's secondary bus by, whatever the root port is programmed to.
  static constexpr uint8_t kAsicWiredBus = 1;
  // The ASIC's video function.
  static constexpr unsigned kVideoFunction = 1;

  // Builds the machine (with layout.limits) and every device; the NVRAM,
  // CMOS and flash start from layout's contents. Throws std::invalid_argument
  // for hardware that cannot be built (a BAR size that is not a power of
  // two, a root port slot that is out of range).
  explicit Server(const ServerLayout& layout);
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // The processor's view: every bus access goes through it.
  Machine& machine() { return machine_; }
  const Machine& machine() const { return machine_; }

  // The live 0xC0000-byte NVRAM store (server.nvram()[offset] reads and
  // writes a byte without a bus access; a copy of the view stays live).
  PagedImageView nvram() { return PagedImageView(nvram_.bytes()); }
  const PagedImage& nvram() const { return nvram_.bytes(); }
  // The NVRAM store itself (host writes counted, power loss before one).
  Nvram& nvramDevice() { return nvram_; }
  // The flash contents (read-only to the processor).
  const PagedImage& flash() const { return flash_.image(); }
  // The live 256 CMOS bytes: lower bank, then upper bank (the clock's
  // fields brought up to now).
  std::span<uint8_t> cmos() { return cmos_.bytes(); }
  // The same bytes as they read now, without touching the device.
  std::array<uint8_t, kCmosSize> cmosSnapshot() const { return cmos_.snapshot(); }

  // Host writes to the NVRAM and the CMOS RAM go through `cut` from now on
  // (null: the server's own again, which counts NVRAM writes and fails the
  // power before the layout's powerLossBeforeNvramWrite): it counts them
  // and may end the boot at one. It must outlive the server while set.
  void setPowerCut(PowerCut* cut);
  // What the UARTs sent, in order.
  const SerialTranscript& serialTranscript() const { return serialTranscript_; }
  // Where the configuration port has placed logical device `device` (the
  // ASIC's serial devices are 2 and 8).
  ConfigPort::Placement logicalDevice(uint8_t device) const { return configPort_.placement(device); }

  // Observers of every configuration cycle either mechanism issues.
  void addConfigObserver(PciConfigObserver& observer) { pci_.addObserver(observer); }
  void removeConfigObserver(PciConfigObserver& observer) { pci_.removeObserver(observer); }

  // Backdoor access to a configuration register (size 1, 2 or 4) that
  // bypasses routing and is neither counted nor observed. Bus 0 is the root
  // bus, bus kAsicWiredBus the ASIC's. An absent function reads all ones.
  uint32_t peekConfig(const PciAddress& address, unsigned size = 4) { return pci_.peek(address, size); }
  void pokeConfig(const PciAddress& address, unsigned size, uint32_t value);

  // Function 0's I/O register block by offset (0-0xFF), without a bus access.
  // The management processor's registers answer as it does (a read of its
  // busy register counts as a poll).
  uint8_t fn0IoRegister(uint8_t offset) { return asic_.fn0Io().readByte(offset); }
  void setFn0IoRegister(uint8_t offset, uint8_t value) { asic_.fn0Io().writeByte(offset, value); }

  // The configuration port's NVRAM page number (logical device 0x0B) and
  // function 0's, without a bus access.
  uint16_t configPortNvramPage() const { return configPort_.nvramPage(); }
  const ConfigPort& configPort() const { return configPort_; }
  void setConfigPortNvramPage(uint16_t page) { configPort_.setNvramPage(page); }
  uint16_t fn0NvramPage() const;
  void setFn0NvramPage(uint16_t page);

  // The name a trace gives a PCI function ("root-port", "lpc-bridge",
  // "tarvex.fn2"), or
  // empty for one the server does not name.
  std::string_view pciFunctionName(const PciFunction* function);

  // The devices themselves, for inspection.
  PciHierarchy& pci() { return pci_; }
  HostBridge& hostBridge() { return hostBridge_; }
  RootPort& rootPort() { return rootPort_; }
  Asic& asic() { return asic_; }
  CmosRtc& rtc() { return cmos_; }
  const CmosRtc& rtc() const { return cmos_; }
  Uart16550& com1() { return com1_; }
  Uart16550& com2() { return com2_; }
  LpcBridge& lpcBridge() { return lpc_; }
  ManagementProcessor& managementProcessor() { return managementProcessor_; }
  // The video function's VGA core and its own configuration registers.
  Vga& vga() { return vga_; }
  const Vga& vga() const { return vga_; }
  VgaFunctionRegisters& videoFunction() { return videoFunction_; }

 private:
  PowerCut* powerCut_ = nullptr;  // a campaign's or a test's, when set
  Machine machine_;
  PowerCut ownCut_;
  Nvram nvram_;
  PciHierarchy pci_;
  HostBridge hostBridge_;
  PciExpressWindow ecam_;
  RootPort rootPort_;
  Asic asic_;
  ManagementProcessor managementProcessor_;
  Vga vga_;
  VgaFunctionRegisters videoFunction_;
  ConfigPort configPort_;
  CmosRtc cmos_;
  SerialTranscript serialTranscript_;
  Uart16550 com1_;
  Uart16550 com2_;
  LpcBridge lpc_;
  Flash flash_;
  AsicLayout asicLayout_;
  DynamicTargets dynamicTargets_;
};

}  // namespace tvx::sim

// The platform's configuration-port writer.
#include "sim/pei/DeviceConfigPpi.h"

#include <cstdio>
#include <stdexcept>

#include "sim/common/BootContext.h"
#include "sim/machine/Machine.h"
#include "sim/pei/PlatformEvent.h"

namespace tvx::sim {

namespace {

// Implements the write call of the configuration PPI and supplies the constant interface and
// descriptor that publish it. A call is checked, recorded as a platform event and then turned into
// four one-byte port writes on the current boot's machine; a refused call is recorded too but
// touches no port.
EFI_STATUS EFIAPI WriteConfig(const DEVICE_CONFIG_PPI*, UINT8 device, UINT8 reg, UINT8 access, VOID* value) {
  char text[112];
  if (access != DEVICE_CONFIG_WRITE_BYTE || value == nullptr) {
    std::snprintf(text, sizeof text, "DeviceConfig WriteConfig device 0x%02X register 0x%02X refused: %s", device, reg,
                  value == nullptr ? "null value" : "access is not a byte write");
    recordPlatformEvent(text);
    return EFI_INVALID_PARAMETER;
  }
  BootContext& boot = currentBoot();
  if (boot.machine == nullptr) throw std::logic_error("the current boot has no machine");
  const UINT8 byte = *static_cast<const UINT8*>(value);
  std::snprintf(text, sizeof text, "DeviceConfig WriteConfig device 0x%02X register 0x%02X value 0x%02X", device, reg,
                byte);
  recordPlatformEvent(text);
  Machine& machine = *boot.machine;
  // The order matters: the index port selects which register the next data write reaches, and the
  // device must be selected before its register is written.
  machine.ioWrite(kDeviceConfigIndexPort, 1, kDeviceConfigSelectRegister);
  machine.ioWrite(kDeviceConfigDataPort, 1, device);
  machine.ioWrite(kDeviceConfigIndexPort, 1, reg);
  machine.ioWrite(kDeviceConfigDataPort, 1, byte);
  return EFI_SUCCESS;
}

constexpr DEVICE_CONFIG_PPI kDeviceConfigPpi = {&WriteConfig};
// The terminate flag makes this single descriptor a complete PPI list.
constexpr EFI_PEI_PPI_DESCRIPTOR kDescriptor = {EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST,
                                                &gDeviceConfigPpiGuid, &kDeviceConfigPpi};

}  // namespace

const DEVICE_CONFIG_PPI& deviceConfigPpi() {
  return kDeviceConfigPpi;
}
const EFI_PEI_PPI_DESCRIPTOR& deviceConfigPpiDescriptor() {
  return kDescriptor;
}

}  // namespace tvx::sim

// The emulated processor's memory as the status-code listener reads it: the
// strings and bytes that debug records point at, through 4-byte guest
// addresses, from RAM, the image and the platform area only, so that no
// read reaches a device.
#pragma once

#include "sim/pei/GuestMemory.h"

namespace tvx::sim {

class EmulatedCpu;

class EmulatedGuestMemory final : public GuestMemory {
 public:
  // Reads nothing until a processor is attached (the listener is built with
  // the session, before the processor that runs on it).
  void attach(const EmulatedCpu* cpu) { cpu_ = cpu; }

  std::optional<std::string> readAscii(uint64_t address, std::size_t maxLength) const override;
  std::optional<std::u16string> readUtf16(uint64_t address, std::size_t maxLength) const override;
  std::optional<std::vector<uint8_t>> readBytes(uint64_t address, std::size_t size) const override;

 private:
  const EmulatedCpu* cpu_ = nullptr;
};

}  // namespace tvx::sim

// An I/O device whose registers are bytes on consecutive ports. A 2- or
// 4-byte access is carried out as byte accesses on port, port + 1, ... low
// byte first, the way an 8-bit peripheral sees a wide access: a 16-bit write
// to an index port puts the low byte on the index and the high byte on the
// port above it.
#pragma once

#include <cstdint>

#include "sim/machine/Machine.h"

namespace tvx::sim {

class ByteIoDevice : public IoDevice {
 public:
  // Reads size bytes (1, 2 or 4) from port upwards, lowest port in the low byte.
  uint32_t ioRead(uint16_t port, unsigned size) final;
  // Writes size bytes of value to port upwards, low byte first.
  void ioWrite(uint16_t port, unsigned size, uint32_t value) final;

  // One byte register at a port (for a device behind a BAR, the offset into
  // it). Public so that tests and inspection can reach a register directly.
  virtual uint8_t readByte(uint16_t port) = 0;
  virtual void writeByte(uint16_t port, uint8_t value) = 0;
};

}  // namespace tvx::sim

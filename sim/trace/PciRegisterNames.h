// The names of the standard configuration header registers, so that a trace
// line says "bus-numbers" rather than only "0x018".
#pragma once

#include <cstdint>
#include <string_view>

namespace tvx::sim {

// The register of a type 0 (bridge false) or type 1 (bridge true) header
// that holds byte `reg`, or empty for a register past the header
// (device-specific space, 0x40 and up).
std::string_view pciRegisterName(uint16_t reg, bool bridge);

}  // namespace tvx::sim

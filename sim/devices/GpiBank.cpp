// Input levels, enables and the type and mode commands.
#include "sim/devices/GpiBank.h"

namespace tvx::sim {

namespace {

// The byte (0-7) of the inputs that a level or enable register holds, or -1.
int bankByte(uint16_t offset, uint16_t low, uint16_t high) {
  // Offset 0x62 against the level registers gives 0x62 - 0x60 + 4 = 6, the byte of inputs 48-55.
  if (offset >= low && offset < low + 4) return offset - low;
  if (offset >= high && offset < high + 4) return offset - high + 4;
  return -1;
}

}  // namespace

GpiBank::GpiBank(const std::array<uint8_t, kGpiLevelBytes>& levels) : levels_(levels) {}

void GpiBank::reset() {
  enables_.fill(0);
  types_.fill(0);
  modes_.fill(0);
  commands_.fill(0);
}

bool GpiBank::enabled(unsigned input) const {
  // The range test comes first so that the index stays inside enables_. Input 35 is bit 3 of byte
  // 4.
  return input < kInputs && (enables_[input / 8] >> (input % 8) & 1) != 0;
}

uint8_t GpiBank::readByte(uint16_t offset) {
  if (int byte = bankByte(offset, kLevelLow, kLevelHigh); byte >= 0) return levels_[byte];
  if (int byte = bankByte(offset, kEnableLow, kEnableHigh); byte >= 0) return enables_[byte];
  if (offset >= kCommands && offset <= kModeCommand) return commands_[offset - kCommands];
  return 0xFF;
}

void GpiBank::writeByte(uint16_t offset, uint8_t value) {
  if (int byte = bankByte(offset, kEnableLow, kEnableHigh); byte >= 0) {
    enables_[byte] = value;
    return;
  }
  // Level offsets lie on either side of the command range, so this one test drops them.
  if (offset < kCommands || offset > kModeCommand) return;  // levels are inputs
  commands_[offset - kCommands] = value;
  // Writing 0x4C or 0x4E only latches an input number; the byte after it runs the command. A
  // 16-bit write therefore needs its low byte delivered first.
  if (offset != kTypeCommand && offset != kModeCommand) return;
  // The number sits one byte below the command, so 0x4F takes it from 0x4E. It stays latched, and
  // a further write to 0x4F acts on the same input.
  const uint8_t input = commands_[offset - kCommands - 1];
  if (input >= kInputs) return;
  if (offset == kTypeCommand) types_[input] = value;
  if (offset == kModeCommand) modes_[input] = value;
}

}  // namespace tvx::sim

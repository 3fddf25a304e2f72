// The ASIC as manufactured.
#include "sim/server/ServerLayout.h"

namespace tvx::sim {

namespace {

// Builds the default description of the eight-function ASIC as plain data. Small helpers make one
// BAR or one function, and defaultAsicLayout stores the results by function number. A function has
// to be assigned to its slot before its BARs are set, because the assignment replaces the whole
// entry and would put them back to none.
BarLayout io(uint32_t size) {
  return {BarLayout::Kind::Io, size, 0};
}
BarLayout memory(uint32_t size, uint8_t flags = 0) {
  return {BarLayout::Kind::Memory, size, flags};
}

AsicFunctionLayout function(uint32_t identifier, uint32_t classRevision, uint32_t romSize = 0) {
  AsicFunctionLayout fn;
  fn.present = true;
  fn.identifier = identifier;
  fn.classRevision = classRevision;
  fn.romSize = romSize;
  return fn;
}

constexpr uint8_t kPrefetchable = 0x8;
constexpr uint32_t kOtherSystemPeripheral = 0x08800001;

}  // namespace

AsicLayout defaultAsicLayout() {
  AsicLayout asic;
  auto& fn = asic.functions;

  // The identifier is the device id over the vendor id: 0x5C411F9A is device 0x5C41 of vendor
  // 0x1F9A.
  fn[0] = function(0x5C411F9A, kOtherSystemPeripheral);
  fn[0].bars[0] = io(0x100);
  fn[0].bars[1] = memory(0x1000);

  // Video.
  fn[1] = function(0x0533102B, 0x03000001, 0x10000);
  fn[1].bars[0] = memory(0x1000000, kPrefetchable);
  fn[1].bars[1] = memory(0x4000);
  fn[1].bars[2] = memory(0x800000);

  // NVRAM: BAR5 is the linear window. BAR1 is 0x100 bytes, though the
  // firmware treats it as 4 KB.
  fn[2] = function(0x5C421F9A, kOtherSystemPeripheral, 0x10000);
  fn[2].bars[0] = io(0x80);
  fn[2].bars[1] = memory(0x100);
  fn[2].bars[5] = memory(0x100000);

  fn[3] = function(0x5C431F9A, kOtherSystemPeripheral);
  fn[3].bars[0] = memory(0x1000);

  fn[4] = function(0x5C441F9A, 0x0C030001);
  // Class code 0x0C0300 is a UHCI USB controller, which has its I/O registers behind BAR4
  // (register 0x20), so the index must stay 4.
  fn[4].bars[4] = io(0x20);

  fn[5] = function(0x5C451F9A, kOtherSystemPeripheral);
  fn[5].bars[0] = memory(0x1000);

  fn[6] = function(0x5C461F9A, kOtherSystemPeripheral);
  fn[6].bars[0] = memory(0x10000);

  fn[7] = function(0x5C471F9A, kOtherSystemPeripheral);
  fn[7].bars[0] = memory(0x1000);
  return asic;
}

}  // namespace tvx::sim

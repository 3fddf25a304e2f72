// PciExpressWindow: how an address selects a configuration register, and
// how wide accesses become configuration cycles.
#include "sim/devices/PciExpressWindow.h"

#include <gtest/gtest.h>

#include <vector>

#include "sim/devices/PciType0Function.h"

namespace tvx::sim {
namespace {

// Checks the memory-mapped path to configuration space, first as pure address arithmetic and then
// with a function attached behind the window. The recorder observes the hierarchy and keeps a copy
// of each cycle, so a test can check the number, order and width of cycles as well as the
// resulting data.
class Recorder : public PciConfigObserver {
 public:
  void onConfigCycle(const PciConfigCycle& cycle) override { cycles.push_back(cycle); }
  std::vector<PciConfigCycle> cycles;
};

TEST(PciExpressWindow, AnAddressNamesBusDeviceFunctionAndRegister) {
  EXPECT_EQ(PciExpressWindow::decompose(0x80000000 + (9u << 20 | 31u << 15 | 7u << 12 | 0xFFC)),
            (PciAddress{9, 31, 7, 0xFFC}));
  // 0x102806 past the base splits into bus 1, device 0, function 2 and register 0x806.
  EXPECT_EQ(PciExpressWindow::decompose(0x80102806), (PciAddress{1, 0, 2, 0x806}));
}

TEST(PciExpressWindow, EightBytesAreTwoDwordCyclesAndTheFullSpaceIsReachable) {
  AsicFunctionLayout layout;
  layout.present = true;
  layout.identifier = 0x5C461F9A;
  PciType0Function function(layout, false);
  PciHierarchy pci;
  pci.rootBus().attach(0, 6, function);
  PciExpressWindow window(pci);
  Recorder recorder;
  pci.addObserver(recorder);

  window.memWrite(0x80006FF8, 8, 0x1122334455667788);
  EXPECT_EQ(function.configRead(0xFF8, 4), 0x55667788u);
  EXPECT_EQ(function.configRead(0xFFC, 4), 0x11223344u);
  EXPECT_EQ(window.memRead(0x80006000, 2), 0x1F9Au);
  // The direct function.configRead calls bypass the hierarchy, so only the split write and the
  // 2-byte read are recorded.
  ASSERT_EQ(recorder.cycles.size(), 3u);
  EXPECT_EQ(recorder.cycles[0].reg, 0xFF8);
  EXPECT_EQ(recorder.cycles[1].reg, 0xFFC);
  EXPECT_EQ(recorder.cycles[0].size, 4u);
  EXPECT_EQ(recorder.cycles[2].mechanism, PciConfigMechanism::Ecam);
  EXPECT_EQ(recorder.cycles[2].size, 2u);
}

}  // namespace
}  // namespace tvx::sim

// HostBridge: CONFIG_ADDRESS, its enable bit and the data window's byte
// offsets at 0xCFC-0xCFF.
#include "sim/devices/HostBridge.h"

#include <gtest/gtest.h>

#include "sim/devices/PciType0Function.h"

namespace tvx::sim {
namespace {

// Drives the bridge through its I/O ports with one real function attached at bus 0, device 3,
// function 1. A test selects a register with a 32-bit write to 0xCF8, moves data through
// 0xCFC-0xCFF, and can read the function directly to see what arrived. The selection holds until
// the next 32-bit write or a reset.
class HostBridgeTest : public ::testing::Test {
 protected:
  HostBridgeTest() {
    AsicFunctionLayout layout;
    layout.present = true;
    layout.identifier = 0x5C431F9A;
    layout.classRevision = 0x08800001;
    function = std::make_unique<PciType0Function>(layout, false);
    pci.rootBus().attach(3, 1, *function);
  }
  // address(0, 3, 1, 0x08) gives 0x80001908: 3 << 11 is 0x1800 and 1 << 8 is 0x100.
  static uint32_t address(uint8_t bus, uint8_t device, uint8_t fn, uint16_t reg) {
    return HostBridge::kEnable | uint32_t{bus} << 16 | uint32_t{device} << 11 | uint32_t{fn} << 8 | (reg & 0xFCu);
  }

  // Members are initialised in declaration order, so pci has to come before the bridge built on
  // it.
  PciHierarchy pci;
  HostBridge bridge{pci};
  std::unique_ptr<PciType0Function> function;
};

TEST_F(HostBridgeTest, ConfigAddressKeepsItsDefinedBitsOnly) {
  bridge.ioWrite(0xCF8, 4, 0xFF011C0B);
  EXPECT_EQ(bridge.ioRead(0xCF8, 4), 0x80011C08u) << "reserved bits read 0";
  EXPECT_EQ(bridge.configAddress(), 0x80011C08u);
  bridge.ioWrite(0xCF8, 2, 0x1234);  // narrower than 32 bits: not decoded
  EXPECT_EQ(bridge.configAddress(), 0x80011C08u);
  EXPECT_EQ(bridge.ioRead(0xCF8, 2), 0xFFFFu);
  bridge.reset();
  EXPECT_EQ(bridge.configAddress(), 0u);
}

TEST_F(HostBridgeTest, DataPortOffsetsReachTheBytesOfTheSelectedDword) {
  bridge.ioWrite(0xCF8, 4, address(0, 3, 1, 0x08));
  EXPECT_EQ(bridge.ioRead(0xCFC, 4), 0x08800001u);
  EXPECT_EQ(bridge.ioRead(0xCFE, 2), 0x0880u);
  EXPECT_EQ(bridge.ioRead(0xCFF, 1), 0x08u);
  EXPECT_EQ(bridge.ioRead(0xCFE, 4), 0xFFFF0880u) << "bytes past 0xCFF read 0xFF";

  bridge.ioWrite(0xCF8, 4, address(0, 3, 1, 0x3C));
  bridge.ioWrite(0xCFC, 1, 0x0B);
  bridge.ioWrite(0xCFE, 2, 0xBEEF);
  EXPECT_EQ(function->configRead(0x3C, 4), 0xBEEF000Bu);
}

TEST_F(HostBridgeTest, WithoutTheEnableBitNothingIsReachable) {
  // Only the enable bit differs from a working address, so the all-ones read cannot come from a
  // missing function.
  bridge.ioWrite(0xCF8, 4, address(0, 3, 1, 0x04) & ~HostBridge::kEnable);
  EXPECT_EQ(bridge.ioRead(0xCFC, 4), 0xFFFFFFFFu);
  bridge.ioWrite(0xCFC, 2, 0x0006);
  EXPECT_EQ(function->configRead(0x04, 2), 0u);
}

}  // namespace
}  // namespace tvx::sim

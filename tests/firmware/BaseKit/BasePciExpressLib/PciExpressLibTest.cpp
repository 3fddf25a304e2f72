// Tests of the PCI Express window accessors: an address inside the window
// reads the register it names without an assertion, one past the window's
// 256 buses is asserted.
#include <gtest/gtest.h>

#include "tests/firmware/support/ModuleTest.h"

#include <Library/PciExpressLib.h>

namespace tvx::test {
namespace {

constexpr uint64_t kWindowBase = 0x80000000;

class PciExpressLibTest : public ModuleTest {};

TEST_F(PciExpressLibTest, AnAddressInsideTheWindowReadsItsRegister) {
  reachAsic();
  UINT32 value = 0;
  call([&] { value = PciExpressRead32(static_cast<UINTN>(ecamAddress(0, 0) - kWindowBase)); });
  EXPECT_EQ(value, asicConfig(0, 0));
  EXPECT_FALSE(assertedWith(record(), "(Address & ~(UINTN)0xFFFFFFF) == 0"));
}

TEST_F(PciExpressLibTest, AnAddressPastTheWindowIsAsserted) {
  reachAsic();
  callEnding([&] { PciExpressRead8(0x10000000); });
  EXPECT_TRUE(assertedWith(record(), "(Address & ~(UINTN)0xFFFFFFF) == 0"));
}

}  // namespace
}  // namespace tvx::test

// The checks of the base kit's port, memory-mapped and PCI configuration
// accessors: an aligned access of every checked width goes through without
// an assertion, a misaligned one (or a register the mechanism cannot
// reach) is asserted with its condition's text.
#include <gtest/gtest.h>

#include "tests/firmware/support/ModuleTest.h"

#include <Library/IoLib.h>
#include <Library/PciLib.h>

namespace tvx::test {
namespace {

// A port and a RAM address that nothing else uses in these tests, and a
// register of the root port's configuration space.
constexpr UINTN kPort = 0x500;
constexpr UINTN kAddress = 0x20000;
constexpr UINTN kRegister = PCI_LIB_ADDRESS(0, 0x1C, 2, 0x40);

struct CheckedAccess {
  const char* name;
  void (*access)(UINTN Offset);  // the accessor at kPort, kAddress or kRegister + Offset
  UINTN wrong;                   // an offset the accessor asserts
  const char* assertion;
};

const CheckedAccess kAccesses[] = {
    {"IoRead16", [](UINTN Offset) { (void)IoRead16(kPort + Offset); }, 1, "(Port & 1) == 0"},
    {"IoRead32", [](UINTN Offset) { (void)IoRead32(kPort + Offset); }, 2, "(Port & 3) == 0"},
    {"IoWrite16", [](UINTN Offset) { (void)IoWrite16(kPort + Offset, 0x1234); }, 1, "(Port & 1) == 0"},
    {"IoWrite32", [](UINTN Offset) { (void)IoWrite32(kPort + Offset, 0x12345678); }, 3, "(Port & 3) == 0"},
    {"MmioRead16", [](UINTN Offset) { (void)MmioRead16(kAddress + Offset); }, 1, "(Address & 1) == 0"},
    {"MmioRead32", [](UINTN Offset) { (void)MmioRead32(kAddress + Offset); }, 2, "(Address & 3) == 0"},
    {"MmioWrite16", [](UINTN Offset) { (void)MmioWrite16(kAddress + Offset, 0x1234); }, 1, "(Address & 1) == 0"},
    {"MmioWrite32", [](UINTN Offset) { (void)MmioWrite32(kAddress + Offset, 0x12345678); }, 1, "(Address & 3) == 0"},
    {"PciRead16", [](UINTN Offset) { (void)PciRead16(kRegister + Offset); }, 1, "(Address & 1) == 0"},
    {"PciRead32", [](UINTN Offset) { (void)PciRead32(kRegister + Offset); }, 2, "(Address & 3) == 0"},
    {"PciWrite16", [](UINTN Offset) { (void)PciWrite16(kRegister + Offset, 0); }, 3, "(Address & 1) == 0"},
    {"PciWrite32", [](UINTN Offset) { (void)PciWrite32(kRegister + Offset, 0); }, 1, "(Address & 3) == 0"},
    {"PciRead8PastRegisterFF", [](UINTN Offset) { (void)PciRead8(kRegister + Offset); }, 0x100,
     "(Address & 0xF00) == 0"},
};

class AccessAssertionsTest : public ModuleTest, public ::testing::WithParamInterface<CheckedAccess> {};

TEST_P(AccessAssertionsTest, ARightAccessPassesAndAWrongOneIsAsserted) {
  const CheckedAccess& access = GetParam();
  call([&] { access.access(0); });
  EXPECT_TRUE(record().asserts.empty());

  callEnding([&] { access.access(access.wrong); });
  EXPECT_TRUE(assertedWith(record(), access.assertion));
}

INSTANTIATE_TEST_SUITE_P(Accessors, AccessAssertionsTest, ::testing::ValuesIn(kAccesses), CaseName());

}  // namespace
}  // namespace tvx::test

// The lock audit on a server whose region descriptors are set as a boot
// would leave them: it passes only with both regions protected, names each
// descriptor and path that lets a write through, and never changes the
// server it audits.
#include "sim/boot/LockAudit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/boot/Scenario.h"

namespace tvx::sim {
namespace {

// The descriptors the module's lock routines write (granularity code 3,
// one granule each).
constexpr uint32_t kHiddenLocked = 0x60410100;
constexpr uint32_t kReadOnlyLocked = 0x62810140;
constexpr uint32_t kReadOnlyOpen = 0x62010140;

struct Case {
  const char* name;
  std::vector<uint32_t> descriptors;
  std::vector<std::string> failures;
};

TEST(LockAuditTest, PassesOnlyWithBothRegionsProtectedAndChangesNothing) {
  const std::string window = "a write through the linear window landed in the ";
  const std::string pages = "a write through function 0's paged registers landed in the ";
  const std::string port = "a write through the configuration port landed in the ";
  const Case cases[] = {
      {"both locked", {kHiddenLocked, kReadOnlyLocked}, {}},
      {"nothing locked",
       {},
       {"descriptor 0 (hidden region) is 0x00000000, without its protection bit", window + "hidden region at 0x10000",
        pages + "hidden region at 0x10000", port + "hidden region at 0x10000",
        "descriptor 2 (read-only region) is 0x00000000, without its protection bit",
        window + "read-only region at 0x14000", pages + "read-only region at 0x14000",
        port + "read-only region at 0x14000"}},
      {"read-only unlocked again",
       {kHiddenLocked, kReadOnlyOpen},
       {"descriptor 2 (read-only region) is 0x62010140, without its protection bit",
        window + "read-only region at 0x14000", pages + "read-only region at 0x14000",
        port + "read-only region at 0x14000"}},
      // The hidden bit on the read-only region refuses writes, but it is not
      // the region's own protection.
      {"read-only region hidden instead",
       {kHiddenLocked, 0x62410140},
       {"descriptor 2 (read-only region) is 0x62410140, without its protection bit"}},
  };
  for (const Case& c : cases) {
    Server server(defaultScenario().server);
    for (uint32_t descriptor : c.descriptors) server.asic().protection().ioWrite(0xAC, 4, descriptor);
    const std::vector<uint8_t> before = server.nvram().toVector();
    const LockAuditRecord audit = auditLocks(server);
    EXPECT_EQ(audit.failures, c.failures) << c.name;
    EXPECT_EQ(audit.passed(), c.failures.empty()) << c.name;
    EXPECT_EQ(server.nvram().toVector(), before) << c.name << ": the audit wrote into the server's NVRAM";
    EXPECT_EQ(server.asic().protection().descriptor(2), c.descriptors.size() > 1 ? c.descriptors[1] : 0u) << c.name;
  }
}

}  // namespace
}  // namespace tvx::sim

// Test support for the module: a simulated server from a scenario the test
// may edit first, boots of the real module on it, direct calls of module
// routines on the same hardware, and recorders of bus and configuration
// accesses.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "sim/boot/BootSession.h"
#include "sim/boot/Scenario.h"
#include "sim/machine/PciHierarchy.h"

// Firmware headers last: they define IN, OUT and friends.
#include <Init/TvxInitPeim/TvxInitPeim.h>

namespace tvx::test {

// Every processor access, in order, and every wait (delay or stall).
class AccessRecorder : public sim::AccessObserver {
 public:
  void onAccess(const sim::Access& access) override { accesses.push_back(access); }
  void onWait(const sim::Wait& wait) override { waits.push_back(wait); }
  // What the waits add up to: time the processor spent waiting, not accessing.
  uint64_t waitedMicroseconds() const {
    uint64_t total = 0;
    for (const sim::Wait& wait : waits) total += wait.microseconds;
    return total;
  }
  std::vector<sim::Wait> waits;
  // The I/O accesses as (kind, port, value) triples, for order checks.
  std::vector<std::tuple<sim::AccessKind, uint64_t, uint64_t>> io() const;
  std::vector<sim::Access> accesses;
};

// An access to function 0's register window: offset from configuration
// offset 0x800, size, value, write or read.
struct WindowAccess {
  uint16_t reg;
  uint32_t size;
  uint64_t value;
  bool write;
  bool operator==(const WindowAccess&) const = default;
};
std::ostream& operator<<(std::ostream& out, const WindowAccess& access);

// The recorded accesses that reached function 0's register window, in order.
std::vector<WindowAccess> windowAccesses(const AccessRecorder& recorder);

// Every configuration cycle, in order.
class ConfigRecorder : public sim::PciConfigObserver {
 public:
  void onConfigCycle(const sim::PciConfigCycle& cycle) override { cycles.push_back(cycle); }
  // Cycles that wrote to bus/device/function.
  std::vector<sim::PciConfigCycle> writesTo(uint8_t bus, uint8_t device, uint8_t function) const;
  std::vector<sim::PciConfigCycle> cycles;
};

// A scenario of the repository's scenarios/ directory, by file name.
sim::Scenario repositoryScenario(const std::string& name);
// The default server with its configuration set up (scenarios/trusted.toml):
// its first pass trusts the NVRAM and runs the whole sequence.
sim::Scenario trustedScenario();

class ModuleTest : public ::testing::Test {
 protected:
  // The default server, set up; a test edits it before the first session()
  // call.
  sim::Scenario scenario = trustedScenario();

  // The server built from the scenario (on first use).
  sim::BootSession& session();
  sim::Server& server() { return session().server(); }

  // Boots the module on the server; the scenario is also booted on both
  // processors (the host build and the IA32 image), which must agree.
  sim::BootRecord boot();
  // An enumerated server with the NVRAM regions as they were at power-on
  // (open, unless the scenario says otherwise), as the first pass's
  // configuration flow has them before it validates anything: boots a later
  // pass (which validates nothing), then resets the ASIC's region
  // descriptors. Must come before anything else builds the server.
  void bootUnlocked();
  // Erases the flash areas of the default images (the default binary, the
  // user-defined defaults, the built-in fallback), for tests that lay out
  // their own. Before the server is built.
  void eraseDefaultImages();
  // Calls module code with the server bound; fails the test if the call
  // ends the boot.
  void call(const std::function<void()>& step);
  // Runs module code and returns how it ended the boot, if it did.
  std::optional<sim::BootEnded> callEnding(const std::function<void()>& step);
  // What the boot so far produced.
  sim::BootRecord record() const;

  // Gives the root port its bus numbers without bus accesses, so that the
  // ASIC answers on bus 1.
  void reachAsic();
  // The PCD of the ASIC token space, as the module left it.
  uint64_t asicPcd(uint64_t token);

  // Configuration registers through the backdoor (no access counted).
  uint32_t asicConfig(uint8_t function, uint16_t reg, unsigned size = 4);
  uint32_t rootPortConfig(uint16_t reg, unsigned size = 4);

  void observe(AccessRecorder& recorder) { session().machine().addObserver(recorder); }
  void observe(ConfigRecorder& recorder) { session().server().addConfigObserver(recorder); }

 private:
  // The differential check of the scenario as the test set it.
  void expectTheImageBootsAlike() const;

  std::unique_ptr<sim::BootSession> session_;
};

// Names a value-parameterised case after its `name` member.
struct CaseName {
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& test) const {
    return test.param.name;
  }
};

// True when some line of the log equals `line`.
bool logHas(const sim::BootRecord& record, std::string_view line);
// How many lines of the log equal `line`.
std::size_t logCount(const sim::BootRecord& record, std::string_view line);
// True when some assertion's description equals `text`.
bool assertedWith(const sim::BootRecord& record, std::string_view text);

// Physical address of register `reg` of ASIC function `function` in the PCI
// Express window.
uint64_t ecamAddress(uint8_t function, uint16_t reg);

}  // namespace tvx::test

// Test support for the module.
#include "tests/firmware/support/ModuleTest.h"

#include <filesystem>

#include "sim/common/GuidText.h"
#include "sim/cpu/CpuComparison.h"
#include "sim/cpu/Ia32Image.h"

namespace tvx::test {

// Builds a simulated server from a scenario, runs the module's entry point or single routines on
// it, and reads back the results. session() creates the server on first use, and boot(), call()
// and server() all go through it, so scenario edits must come earlier. boot() also compares the
// host build with the IA32 image. The free functions filter recorded accesses, search the boot
// record and load scenarios.
std::vector<std::tuple<sim::AccessKind, uint64_t, uint64_t>> AccessRecorder::io() const {
  std::vector<std::tuple<sim::AccessKind, uint64_t, uint64_t>> io;
  for (const sim::Access& access : accesses) {
    if (access.kind == sim::AccessKind::IoRead || access.kind == sim::AccessKind::IoWrite) {
      io.emplace_back(access.kind, access.address, access.value);
    }
  }
  return io;
}

std::ostream& operator<<(std::ostream& out, const WindowAccess& access) {
  // All three numbers print in hex, as in "write 10/4=1f".
  return out << (access.write ? "write " : "read ") << std::hex << access.reg << "/" << access.size << "="
             << access.value;
}

std::vector<WindowAccess> windowAccesses(const AccessRecorder& recorder) {
  std::vector<WindowAccess> result;
  // The window runs from 0x80100800 up to, but not including, 0x80101000. An access counts by its
  // start address, so one at 0x80100810 gives reg 0x10.
  const uint64_t window = ecamAddress(0, 0x800);
  for (const sim::Access& access : recorder.accesses) {
    if (access.address >= window && access.address < window + 0x800) {
      result.push_back(
          {uint16_t(access.address - window), access.size, access.value, access.kind == sim::AccessKind::MemoryWrite});
    }
  }
  return result;
}

std::vector<sim::PciConfigCycle> ConfigRecorder::writesTo(uint8_t bus, uint8_t device, uint8_t function) const {
  std::vector<sim::PciConfigCycle> writes;
  for (const sim::PciConfigCycle& cycle : cycles) {
    if (cycle.isWrite && cycle.bus == bus && cycle.device == device && cycle.function == function)
      writes.push_back(cycle);
  }
  return writes;
}

sim::Scenario repositoryScenario(const std::string& name) {
  return sim::loadScenarioFile(std::filesystem::path(TVX_SOURCE_DIR) / "scenarios" / name);
}

sim::Scenario trustedScenario() {
  // The file is loaded once per process; returning a copy keeps one test's edits out of the next
  // test's scenario.
  static const sim::Scenario trusted = repositoryScenario("trusted.toml");
  return trusted;
}

sim::BootSession& ModuleTest::session() {
  if (!session_) session_ = std::make_unique<sim::BootSession>(scenario);
  return *session_;
}

sim::BootRecord ModuleTest::boot() {
  sim::BootRecord record = session().boot(_ModuleEntryPoint);
  expectTheImageBootsAlike();
  return record;
}

void ModuleTest::expectTheImageBootsAlike() const {
  // The image built from these sources, read once per test program.
  static const sim::Ia32Image image = sim::loadIa32Image(TVX_IA32_IMAGE_FILE);
  // The comparison starts from the scenario, not from the live session, so changes a test made
  // directly to its server play no part in it.
  const sim::CpuComparison comparison = sim::compareCpus(scenario, _ModuleEntryPoint, image);
  if (comparison.difference) {
    ADD_FAILURE() << "this test's scenario boots differently on the IA32 image (tvx diff): "
                  << sim::describeDifference(*comparison.difference);
  }
}

void ModuleTest::bootUnlocked() {
  // An existing server was built from the scenario before the edit below, so the new resetSequence
  // could not reach it.
  ASSERT_FALSE(session_) << "bootUnlocked() needs a server that is not built yet";
  scenario.server.asic.resetSequence = 0x01;
  ASSERT_EQ(boot().status, 0u);
  server().asic().protection().reset();
}

void ModuleTest::eraseDefaultImages() {
  struct Area {
    uint64_t base, size;
  };
  for (const Area area : {Area{0xFFD40000, 0x50000}, Area{0xFFDA0000, 0x10000}, Area{0xFF801000, 0xF000}}) {
    // The bases are physical addresses; subtracting kFlashBase turns them into offsets in the
    // flash image.
    std::fill_n(scenario.server.flash.begin() + static_cast<std::ptrdiff_t>(area.base - sim::kFlashBase), area.size,
                0xFF);
  }
}

void ModuleTest::call(const std::function<void()>& step) {
  std::optional<sim::BootEnded> ended = session().run(step);
  // ASSERT_FALSE returns from call() alone. The calling test or helper carries on, so results set
  // inside the step need a sensible starting value.
  ASSERT_FALSE(ended.has_value()) << "the call ended the boot: " << ended->what();
}

std::optional<sim::BootEnded> ModuleTest::callEnding(const std::function<void()>& step) {
  return session().run(step);
}

sim::BootRecord ModuleTest::record() const {
  // Unlike session(), this const method cannot build the server, so something must have called
  // session() first.
  return session_->record(sim::BootOutcome::Returned, "", std::nullopt);
}

void ModuleTest::reachAsic() {
  // Register 0x18 of a PCI bridge holds, from the low byte up, the primary, secondary and
  // subordinate bus numbers: here 0, 1 and 1.
  server().pokeConfig({0, scenario.server.rootPort.device, scenario.server.rootPort.function, 0x18}, 4, 0x00010100);
}

uint64_t ModuleTest::asicPcd(uint64_t token) {
  const EFI_GUID space = *sim::parseGuid("51719025-0DC6-4AE7-A999-5D4E82901520");
  // A PCD without a value reads as all ones, which keeps it distinct from one set to 0.
  return session().pcds().value(space, token).value_or(~uint64_t{0});
}

uint32_t ModuleTest::asicConfig(uint8_t function, uint16_t reg, unsigned size) {
  return server().peekConfig({sim::Server::kAsicWiredBus, 0, function, reg}, size);
}

uint32_t ModuleTest::rootPortConfig(uint16_t reg, unsigned size) {
  return server().peekConfig({0, scenario.server.rootPort.device, scenario.server.rootPort.function, reg}, size);
}

bool logHas(const sim::BootRecord& record, std::string_view line) {
  return logCount(record, line) != 0;
}

std::size_t logCount(const sim::BootRecord& record, std::string_view line) {
  // Lines must match in full; a substring does not count.
  return static_cast<std::size_t>(std::count(record.log.begin(), record.log.end(), line));
}

bool assertedWith(const sim::BootRecord& record, std::string_view text) {
  return std::any_of(record.asserts.begin(), record.asserts.end(),
                     [&](const sim::LoggedAssertion& assertion) { return assertion.description == text; });
}

uint64_t ecamAddress(uint8_t function, uint16_t reg) {
  // Bus 1, device 0: function 2, register 0x10 gives 0x80102010. reg must stay below 0x1000, or it
  // runs into the next function.
  return 0x80000000ull + (uint64_t{1} << 20) + (uint64_t{function} << 12) + reg;
}

}  // namespace tvx::test

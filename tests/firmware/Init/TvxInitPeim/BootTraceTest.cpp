// The access trace of known steps, in the order their definitions fix:
// the root port's bus numbers in the ASIC bus set-up, the root port's
// window registers in both enumerations, and the page select of one
// Fn0NvramRead; and a whole boot's trace, whose lines follow one another on
// the virtual clock.
#include "tests/firmware/support/ModuleTest.h"

#include <cstdio>
#include <sstream>

#include <Init/TvxInitPeim/NvramServices.h>

namespace tvx::test {
namespace {

struct Line {
  std::string time, kind, address, value, device, decoded;
  uint64_t nanoseconds = 0;  // the time column, in nanoseconds
  uint64_t cost = 0;
  std::size_t columns = 0;
};

std::vector<Line> linesOf(std::FILE* file) {
  std::rewind(file);
  std::vector<Line> lines;
  char text[512];
  while (std::fgets(text, sizeof text, file) != nullptr) {
    if (text[0] == '#') continue;
    std::istringstream in(text);
    std::vector<std::string> fields;
    for (std::string field; in >> field;) fields.push_back(field);
    Line line;
    line.columns = fields.size();
    if (fields.size() == 9) {
      line = {fields[0], fields[2], fields[3], fields[5], fields[7], fields[8], 0, std::stoull(fields[6]), 9};
      const std::size_t dot = line.time.find('.');
      line.nanoseconds = std::stoull(line.time.substr(0, dot)) * 1000 + std::stoull(line.time.substr(dot + 1));
    }
    lines.push_back(line);
  }
  return lines;
}

class BootTraceTest : public ModuleTest {
 protected:
  void SetUp() override {
    file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    sink = std::make_unique<sim::FileTraceSink>(file);
  }
  void TearDown() override { std::fclose(file); }
  void trace(const std::string& terms) {
    if (!terms.empty()) filter.add(terms);
    session().trace(*sink, filter, 1);
  }
  // The whole trace, once it has ended.
  std::vector<Line> traced() {
    session().endTrace();
    return linesOf(file);
  }
  std::FILE* file = nullptr;
  std::unique_ptr<sim::FileTraceSink> sink;
  sim::TraceFilter filter;
};

TEST_F(BootTraceTest, EveryLineOfABootFollowsTheOneBeforeOnTheClock) {
  trace("");
  const sim::BootRecord record = boot();
  const std::vector<Line> lines = traced();
  std::size_t waits = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    ASSERT_EQ(lines[i].columns, 9u) << "line " << i;
    if (lines[i].kind == "delay" || lines[i].kind == "stall") ++waits;
    if (i + 1 < lines.size()) {
      ASSERT_EQ(lines[i].nanoseconds + lines[i].cost, lines[i + 1].nanoseconds) << "line " << i;
    }
  }
  EXPECT_EQ(lines.size() - waits, record.accesses.total());
  EXPECT_EQ(lines.back().nanoseconds + lines.back().cost, record.modelledNanoseconds);
}

TEST_F(BootTraceTest, TheBusSetUpGivesTheRootPortItsBusNumbersOnlyWhenTheAsicIsNotReachable) {
  trace("address=0xCFC");  // the data port: one line per configuration cycle
  boot();
  std::vector<std::string> cycles;
  for (const Line& line : traced()) {
    // The debug library's probe of the NVRAM window (function 2's BAR 5)
    // runs between the steps; it is not part of the set-up.
    if (line.decoded.find("/0x024/") != std::string::npos) continue;
    cycles.push_back(line.kind + " " + line.value + " " + line.decoded);
    if (cycles.size() == 7) break;
  }
  const std::vector<std::string> expected = {
      // InitializeFn0Services: the ASIC does not answer, the root port has no bus numbers yet.
      "io-read32 0xffffffff cfg=01:00.0/none/0x000/vendor-id",
      "io-read32 0x00000000 cfg=00:1c.2/root-port/0x018/bus-numbers",
      "io-write32 0x00010100 cfg=00:1c.2/root-port/0x018/bus-numbers",
      "io-read32 0x5c411f9a cfg=01:00.0/tarvex.fn0/0x000/vendor-id",
      "io-read32 0x5c421f9a cfg=01:00.2/tarvex.fn2/0x000/vendor-id",
      // InitializeFn2Services: reachable already, the root port is not touched.
      "io-read32 0x5c411f9a cfg=01:00.0/tarvex.fn0/0x000/vendor-id",
      "io-read32 0x5c421f9a cfg=01:00.2/tarvex.fn2/0x000/vendor-id",
  };
  EXPECT_EQ(cycles, expected);
}

TEST_F(BootTraceTest, EachEnumerationWritesTheRootPortsWindowsThenItsCommandRegister) {
  trace("device=pcie-window,kind=mmio-write*");
  boot();
  std::vector<std::string> writes;
  for (const Line& line : traced()) {
    if (line.decoded.rfind("cfg=00:1c.2/", 0) == 0) writes.push_back(line.kind + " " + line.decoded);
  }
  const std::vector<std::string> once = {
      "mmio-write16 cfg=00:1c.2/root-port/0x01c/io-base",
      "mmio-write32 cfg=00:1c.2/root-port/0x020/memory-base",
      "mmio-write32 cfg=00:1c.2/root-port/0x024/prefetchable-base",
      "mmio-write16 cfg=00:1c.2/root-port/0x004/command",
  };
  std::vector<std::string> twice = once;
  twice.insert(twice.end(), once.begin(), once.end());  // the entry's enumeration, then the callback's
  EXPECT_EQ(writes, twice);
}

TEST_F(BootTraceTest, Fn0NvramReadSelectsEachPageBeforeReadingItsBytes) {
  ASSERT_EQ(boot().status, 0u);
  trace("address=0x80100800-0x80100FFF");  // function 0's register window
  UINT8 Buffer[40];
  call([&] { ASSERT_EQ(gTvxFn0NvramPpi.Fn0NvramRead(&gTvxFn0NvramPpi, 0x1FF0, sizeof Buffer, Buffer), EFI_SUCCESS); });
  auto read = [](unsigned reg) {
    char text[40];
    std::snprintf(text, sizeof text, "mmio-read8 0x80100%03x", reg);
    return std::string(text);
  };
  // Page 0xFF for 16 bytes (registers 0x90-0x9F), then page 0x100 for 24 (0x80-0x97).
  std::vector<std::string> expected = {"mmio-write16 0x801008a6 0x00ff"};
  for (unsigned reg = 0x890; reg <= 0x89F; ++reg) expected.push_back(read(reg));
  expected.push_back("mmio-write16 0x801008a6 0x0100");
  for (unsigned reg = 0x880; reg <= 0x897; ++reg) expected.push_back(read(reg));
  std::vector<std::string> seen;
  for (const Line& line : traced()) {
    seen.push_back(line.kind + " " + line.address +
                   (line.kind.find("write") != std::string::npos ? " " + line.value : ""));
  }
  EXPECT_EQ(seen, expected);
}

}  // namespace
}  // namespace tvx::test

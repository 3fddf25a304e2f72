// Trace lines as docs/TRACE.md gives them: configuration cycles shown as
// the port or memory accesses they are, with the PCI function and register
// decoded; offsets into the device that answered; a floating bus; waits.
#include "sim/trace/AccessTrace.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "sim/server/Server.h"

namespace tvx::sim {
namespace {

std::vector<std::string> linesOf(std::FILE* file) {
  std::rewind(file);
  std::vector<std::string> lines;
  char line[512];
  while (std::fgets(line, sizeof line, file) != nullptr) {
    std::string text(line);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    lines.push_back(text);
  }
  return lines;
}

TEST(AccessTraceTest, LinesShowConfigurationCyclesDecodedDeviceOffsetsAndWaits) {
  Server server{ServerLayout{}};
  Machine& m = server.machine();
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  TraceFilter everything;
  FileTraceSink sink(out);
  sink.write(AccessTrace::header());
  AccessTrace trace(sink, server, everything, 1);
  m.addObserver(trace);

  m.ioWrite(0xCF8, 4, 0x8000E218);    // CONFIG_ADDRESS: 00:1c.2 register 0x18
  m.ioWrite(0xCFC, 4, 0x00010100);    // the root port's bus numbers
  m.ioWrite(0xCF8, 4, 0x00000000);    // configuration cycles off
  m.memRead(0x80100000, 4);           // ECAM: 01:00.0 register 0, function 0's identifier
  m.memWrite(0x801008A6, 2, 0x0013);  // ECAM: its register window, past the header
  m.memRead(0x80200000, 2);           // ECAM: a bus nobody has
  m.ioRead(0x71, 1);                  // CMOS data
  m.memRead(0xFFFFFFF0, 4);           // flash
  m.ioRead(0x80, 1);                  // nobody
  m.wait(WaitKind::Stall, 500);

  const std::vector<std::string> expected = {
      "# tvx trace 1: time_us boot kind address length value cost_ns device decoded",
      "0.000 1 io-write32 0x0cf8 4 0x8000e218 150 host-bridge cfg-address=00:1c.2/root-port/0x018/bus-numbers",
      "0.150 1 io-write32 0x0cfc 4 0x00010100 1000 host-bridge cfg=00:1c.2/root-port/0x018/bus-numbers",
      "1.150 1 io-write32 0x0cf8 4 0x00000000 150 host-bridge cfg-address=disabled",
      "1.300 1 mmio-read32 0x80100000 4 0x5c411f9a 1000 pcie-window cfg=01:00.0/tarvex.fn0/0x000/vendor-id",
      "2.300 1 mmio-write16 0x801008a6 2 0x0013 150 pcie-window cfg=01:00.0/tarvex.fn0/0x8a6/-",
      "2.450 1 mmio-read16 0x80200000 2 0xffff 1000 pcie-window cfg=02:00.0/none/0x000/vendor-id",
      "3.450 1 io-read8 0x0071 1 0x00 1000 cmos +0x1",
      "4.450 1 mmio-read32 0xfffffff0 4 0xffffffff 200 flash +0x7ffff0",
      "4.650 1 io-read8 0x0080 1 0xff 1000 none -",
      "5.650 1 stall - - - 500000 - -",
  };
  trace.flush();
  EXPECT_EQ(linesOf(out), expected);
  m.removeObserver(trace);
  std::fclose(out);
}

TEST(AccessTraceTest, TheFilterDropsLinesBeforeTheyAreWritten) {
  Server server{ServerLayout{}};
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  TraceFilter cmosWrites;
  cmosWrites.add("device=cmos,kind=io-write*");
  FileTraceSink sink(out);
  AccessTrace trace(sink, server, cmosWrites, 3);
  server.machine().addObserver(trace);
  server.machine().ioWrite(0x70, 1, 0x0F);
  server.machine().ioRead(0x71, 1);
  server.machine().ioWrite(0x2E, 1, 0x07);
  server.machine().wait(WaitKind::Delay, 1);
  trace.flush();
  EXPECT_EQ(linesOf(out), std::vector<std::string>{"0.000 3 io-write8 0x0070 1 0x0f 1000 cmos +0x0"});
  server.machine().removeObserver(trace);
  std::fclose(out);
}

}  // namespace
}  // namespace tvx::sim

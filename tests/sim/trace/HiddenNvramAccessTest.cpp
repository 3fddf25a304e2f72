// The trace marks every access that reaches the NVRAM's hidden region, on
// each host path, and no other: the linear window by its offset, function
// 0's paged registers and the configuration port by the page selected.
#include "sim/trace/HiddenNvramAccess.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "sim/trace/AccessTrace.h"

namespace tvx::sim {
namespace {

TEST(HiddenNvramAccessTest, TheLinearWindowIsMarkedWhereAnAccessOverlapsTheRegion) {
  Server server{ServerLayout{}};
  const BusTarget window{"tarvex.fn2.bar5", CostClass::NvramWindow, 0x92800000};
  struct Case {
    uint64_t offset;
    uint32_t size;
    bool hidden;
  };
  const Case cases[] = {
      {0x0FFFC, 4, false}, {0x0FFFE, 4, true},  // its last two bytes are the region's first
      {0x10000, 1, true},  {0x13FFF, 1, true}, {0x14000, 1, false}, {0x00275, 1, false},
  };
  for (const Case& c : cases) {
    const Access access{AccessKind::MemoryRead, window.base + c.offset, c.size, 0, false, &window};
    EXPECT_EQ(reachesHiddenNvram(server, access), c.hidden) << std::hex << c.offset << " size " << c.size;
  }
}

std::vector<std::string> decodedOf(std::FILE* file) {
  std::rewind(file);
  std::vector<std::string> fields;
  char line[512];
  while (std::fgets(line, sizeof line, file) != nullptr) {
    std::string text(line);
    if (text.front() == '#') continue;
    text.pop_back();
    fields.push_back(text.substr(text.rfind(' ') + 1));
  }
  return fields;
}

TEST(HiddenNvramAccessTest, PagedPathsAreMarkedByThePageSelected) {
  Server server{ServerLayout{}};
  Machine& m = server.machine();
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  TraceFilter everything;
  FileTraceSink sink(out);
  {
    AccessTrace trace(sink, server, everything, 1);
    m.addObserver(trace);
    m.ioWrite(0xCF8, 4, 0x8000E218);  // the root port's bus numbers: the ASIC on bus 1
    m.ioWrite(0xCFC, 4, 0x00010100);
    m.memWrite(0x801008A6, 2, 0x0800);  // function 0's page: NVRAM 0x10000
    m.memRead(0x80100880, 4);           // its first data registers: the hidden region
    m.memWrite(0x801008A6, 2, 0x07FF);  // the page below it
    m.memRead(0x8010089C, 4);
    const auto configPort = [&](uint8_t reg, uint8_t value) {
      m.ioWrite(0x2E, 1, reg);
      m.ioWrite(0x2F, 1, value);
    };
    configPort(0x07, 0x0B);  // logical device 0x0B
    configPort(0xA6, 0xFF);  // page 0x9FF: NVRAM 0x13FE0
    configPort(0xA7, 0x09);
    m.ioWrite(0x2E, 1, 0x9F);
    m.ioRead(0x2F, 1);       // its last byte: 0x13FFF
    configPort(0x07, 0x0A);  // another logical device: the same register is not NVRAM
    m.ioWrite(0x2E, 1, 0x9F);
    m.ioRead(0x2F, 1);
    m.removeObserver(trace);
  }
  const std::vector<std::string> decoded = decodedOf(out);
  std::vector<std::size_t> marked;
  for (std::size_t i = 0; i < decoded.size(); ++i) {
    if (decoded[i].ends_with(",hidden")) marked.push_back(i);
  }
  EXPECT_EQ(marked, (std::vector<std::size_t>{3, 13})) << ::testing::PrintToString(decoded);
  EXPECT_EQ(decoded.at(3), "cfg=01:00.0/tarvex.fn0/0x880/-,hidden");
  std::fclose(out);
}

}  // namespace
}  // namespace tvx::sim

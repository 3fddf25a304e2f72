// InitEVideo on the simulated video function: the order of its accesses on
// the first pass (recorded and compared with the set-up the hardware
// expects), the state it leaves the VGA core and the function in, and the
// later pass that keeps the screen and only rewrites it.
#include <cstdio>

#include "tests/firmware/support/ConsoleTest.h"

#include <Library/EarlyVideoLib.h>
#include <Library/EarlyVideoLib/EVideoFont.h>

namespace tvx::test {
namespace {

std::string hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(value));
  return text;
}

// The console's accesses as the hardware sees them: configuration cycles of
// the root port's bridge control and of the video function, the legacy VGA
// ports, and runs of video-memory writes collapsed into their address range.
std::vector<std::string> consoleTrace(const AccessRecorder& recorder) {
  std::vector<std::string> trace;
  uint32_t configAddress = 0;
  uint64_t runFirst = 0;
  uint64_t runLast = 0;
  bool inRun = false;
  auto endRun = [&] {
    if (inRun) trace.push_back("mem w " + hex(runFirst) + ".." + hex(runLast));
    inRun = false;
  };
  for (const sim::Access& access : recorder.accesses) {
    const bool write = access.kind == sim::AccessKind::IoWrite || access.kind == sim::AccessKind::MemoryWrite;
    const bool io = access.kind == sim::AccessKind::IoRead || access.kind == sim::AccessKind::IoWrite;
    if (!io) {
      if (access.address < 0xA0000 || access.address > 0xBFFFF) continue;
      if (!write) {
        endRun();
        trace.push_back("mem r " + hex(access.address) + "/" + std::to_string(access.size));
        continue;
      }
      const uint64_t last = access.address + access.size - 1;
      if (inRun && access.address == runLast + 1) {
        runLast = last;
      } else {
        endRun();
        runFirst = access.address;
        runLast = last;
        inRun = true;
      }
      continue;
    }
    if (access.address == 0xCF8 && write && access.size == 4) {
      configAddress = static_cast<uint32_t>(access.value);
      continue;
    }
    std::string entry;
    if (access.address >= 0xCFC && access.address <= 0xCFF) {
      const unsigned bus = (configAddress >> 16) & 0xFF;
      const unsigned device = (configAddress >> 11) & 0x1F;
      const unsigned function = (configAddress >> 8) & 0x7;
      const unsigned reg = (configAddress & 0xFC) + unsigned(access.address - 0xCFC);
      const bool bridgeControl = bus == 0 && device == 0x1C && function == 2 && reg == 0x3E;
      const bool video = bus == 1 && device == 0 && function == 1;
      if (!bridgeControl && !video) continue;
      entry = std::string("cfg ") + (write ? "w " : "r ") + (video ? "video." : "bridge.") + hex(reg);
    } else if (access.address >= 0x3B0 && access.address <= 0x3DF) {
      entry = std::string("io ") + (write ? "w " : "r ") + hex(access.address);
    } else {
      continue;
    }
    endRun();
    entry += "/" + std::to_string(access.size);
    if (write) entry += "=" + hex(access.value);
    trace.push_back(entry);
  }
  endRun();
  return trace;
}

// The first-pass set-up as the hardware expects it, step by step.
std::vector<std::string> firstPassSetUp() {
  std::vector<std::string> t;
  auto io = [&](unsigned port, unsigned size, unsigned value) {
    t.push_back("io w " + hex(port) + "/" + std::to_string(size) + "=" + hex(value));
  };
  auto indexed = [&](unsigned port, unsigned index, unsigned value) { io(port, 2, value << 8 | index); };
  auto control8 = [&](unsigned reg, unsigned value) {
    t.push_back("cfg w video.44/4=" + hex(reg & ~3u));
    t.push_back("cfg w video." + hex(0x48 + (reg & 3)) + "/1=" + hex(value));
  };
  auto control32 = [&](unsigned reg, unsigned value) {
    t.push_back("cfg w video.44/4=" + hex(reg));
    t.push_back("cfg w video.48/4=" + hex(value));
  };
  auto dac = [&](unsigned index, unsigned value) {
    control8(0x3C00, index);
    control8(0x3C0A, value);
  };

  t.push_back("cfg r video.94/4");  // the cold-reset mask is already clear
  t.push_back("cfg w bridge.3E/2=8");
  t.push_back("cfg r video.80/2");
  t.push_back("cfg w video.80/2=1");
  // DAC set-up, then the screen off.
  dac(0x4F, 0x00);
  dac(0xB0, 0x0B);
  dac(0xB1, 0x90);
  dac(0xB2, 0x0F);
  dac(0xB3, 0x04);
  dac(0xB4, 0x43);
  dac(0xB5, 0x0F);
  dac(0x1A, 0x0E);
  dac(0x4F, 0x40);
  io(0x3C2, 1, 0x67);
  dac(0x1A, 0x06);
  indexed(0x3C4, 0x01, 0x20);
  // Palette: 64 entries from the colour codes.
  const uint8_t low[8] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07};
  io(0x3C8, 1, 0);
  for (unsigned entry = 0; entry < 64; ++entry) {
    const unsigned code = (entry & 0x10) != 0 ? 0x38 + (entry & 7) : low[entry & 7];
    io(0x3C9, 1, ((code & 0x20) ? 0x15 : 0) + ((code & 0x04) ? 0x2A : 0));
    io(0x3C9, 1, ((code & 0x10) ? 0x15 : 0) + ((code & 0x02) ? 0x2A : 0));
    io(0x3C9, 1, ((code & 0x08) ? 0x15 : 0) + ((code & 0x01) ? 0x2A : 0));
  }
  // Text mode.
  control32(0x1C04, 0x00000002);
  control32(0x1C1C, 0xFFFFFFFF);
  io(0x3DE, 2, 0x0003);
  indexed(0x3C4, 2, 0x03);
  indexed(0x3C4, 3, 0x00);
  indexed(0x3C4, 4, 0x02);
  io(0x3C2, 1, 0x67);
  const uint8_t crtc[25] = {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
                            0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF};
  for (unsigned i = 0; i < 25; ++i) indexed(0x3D4, i, crtc[i]);
  t.push_back("io r 3DA/1");
  const uint8_t attribute[20] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39,
                                 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x0C, 0x00, 0x0F, 0x08};
  for (unsigned i = 0; i < 20; ++i) {
    io(0x3C0, 1, i);
    io(0x3C0, 1, attribute[i]);
  }
  const uint8_t graphics[9] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0xFF};
  for (unsigned i = 0; i < 9; ++i) indexed(0x3CE, i, graphics[i]);
  t.push_back("io r 3DA/1");
  io(0x3C0, 1, 0x20);
  // Font into plane 2, glyph n at 0xA0000 + n x 32, then text routing again.
  indexed(0x3C4, 2, 0x04);
  indexed(0x3C4, 4, 0x07);
  indexed(0x3CE, 4, 0x02);
  indexed(0x3CE, 5, 0x00);
  indexed(0x3CE, 6, 0x00);
  for (unsigned glyph = 0; glyph < 256; ++glyph) {
    t.push_back("mem w " + hex(0xA0000 + glyph * 32) + ".." + hex(0xA0000 + glyph * 32 + 15));
  }
  indexed(0x3C4, 2, 0x03);
  indexed(0x3C4, 4, 0x02);
  indexed(0x3CE, 4, 0x00);
  indexed(0x3CE, 5, 0x10);
  indexed(0x3CE, 6, 0x0E);
  // Blank page and zeroed state block.
  t.push_back("mem w B8000..B8F9F");
  t.push_back("mem w BFFD0..BFFFF");
  // Cursor off, screen on, the function switched on.
  io(0x3D4, 1, 0x0A);
  t.push_back("io r 3D5/1");
  io(0x3D5, 1, 0x2D);
  indexed(0x3C4, 1, 0x00);
  dac(0x1E, 0x10);
  t.push_back("cfg r video.94/4");
  t.push_back("cfg w video.94/4=2");
  return t;
}

using EVideoInitTest = ConsoleTest;

TEST_F(EVideoInitTest, TheFirstPassProgramsTheTextModeInTheHardwaresOrder) {
  enumerate();
  AccessRecorder accesses;
  observe(accesses);

  call([] { InitEVideo(); });

  const std::vector<std::string> trace = consoleTrace(accesses);
  const std::vector<std::string> expected = firstPassSetUp();
  for (std::size_t i = 0; i < std::min(trace.size(), expected.size()); ++i) {
    ASSERT_EQ(trace[i], expected[i]) << "access " << i;
  }
  EXPECT_EQ(trace.size(), expected.size());
}

TEST_F(EVideoInitTest, TheFirstPassLeavesTextModeFontAndABlankPage) {
  startConsole();
  const sim::VgaState& vga = server().vga().state();

  EXPECT_EQ(vga.miscOutput, 0x67);
  EXPECT_EQ(vga.sequencer[1], 0x00);           // screen on
  EXPECT_EQ(vga.crtc[0x0A] & 0x20, 0x20);      // hardware cursor off
  EXPECT_EQ(vga.attributeIndex & 0x20, 0x20);  // the display owns the palette
  // Palette: light grey, blue, yellow, white, through their DAC entries.
  EXPECT_EQ(vga.dac[7], (std::array<uint8_t, 3>{0x2A, 0x2A, 0x2A}));
  EXPECT_EQ(vga.dac[1], (std::array<uint8_t, 3>{0x00, 0x00, 0x2A}));
  EXPECT_EQ(vga.dac[0x3E], (std::array<uint8_t, 3>{0x3F, 0x3F, 0x15}));
  EXPECT_EQ(vga.dac[0x3F], (std::array<uint8_t, 3>{0x3F, 0x3F, 0x3F}));
  // Glyph n fills the first half of slot n in plane 2; the second half is untouched.
  for (unsigned glyph = 0; glyph < 256; ++glyph) {
    for (unsigned line = 0; line < 32; ++line) {
      const uint8_t expected = line < 16 ? gEVideoFont[glyph * 16 + line] : 0;
      ASSERT_EQ(vga.plane(2, glyph * 32 + line), expected) << "glyph " << glyph << " line " << line;
    }
  }
  for (unsigned r = 0; r < 25; ++r) EXPECT_EQ(row(r), "");
  EXPECT_EQ(attribute(12, 40), 0x07);
  EXPECT_EQ(cursorWord(), 0);
  EXPECT_EQ(progressWord(), 0);
  EXPECT_TRUE(screen().displayed);
  EXPECT_FALSE(screen().cursor.has_value());

  sim::VgaFunctionRegisters& video = server().videoFunction();
  EXPECT_EQ(video.configRegister(0x80) & 1, 1u);
  EXPECT_EQ(video.configRegister(0x94) & 3, 2u);
  EXPECT_EQ(video.controlRegister(0x1C04), 0x00000002u);
  EXPECT_EQ(video.controlRegister(0x1C1C), 0xFFFFFFFFu);
  EXPECT_EQ(video.dacRegister(0x4F), 0x40);
  EXPECT_EQ(video.dacRegister(0x1A), 0x06);
  EXPECT_EQ(video.dacRegister(0xB4), 0x43);
  EXPECT_EQ(video.dacRegister(0x1E), 0x10);
  EXPECT_EQ(rootPortConfig(0x3E, 2), 0x0008u);
}

TEST_F(EVideoInitTest, ALaterPassKeepsTheScreenAndTheCursorAndRewritesThePage) {
  startConsole();
  setCursorWord(0);
  call([] { EVideoPrint(FALSE, 0x0E, "Left by the first pass"); });
  const uint16_t cursor = cursorWord();
  const std::vector<uint8_t> planesBefore = server().vga().state().planes.toVector();
  server().setFn0IoRegister(0x73, 0x01);  // the ASIC's reset sequence moves on
  AccessRecorder accesses;
  observe(accesses);

  call([] { InitEVideo(); });
  const std::vector<std::string> trace = consoleTrace(accesses);

  EXPECT_EQ(row(0), "Left by the first pass");
  EXPECT_EQ(attribute(0, 0), 0x0E);
  EXPECT_EQ(cursorWord(), cursor);
  EXPECT_EQ(server().vga().state().planes.toVector(), planesBefore);
  const std::vector<std::string> expected = {
      "cfg w bridge.3E/2=8", "cfg r video.80/2",      "cfg w video.80/2=1",  "io w 3D4/1=A",
      "io r 3D5/1",          "io w 3D5/1=2D",         "io w 3C4/2=1",        "cfg w video.44/4=3C00",
      "cfg w video.48/1=1E", "cfg w video.44/4=3C08", "cfg w video.4A/1=10", "cfg r video.94/4",
      "cfg w video.94/4=2",  "mem r B8000/4000",      "mem w B8000..B8F9F",
  };
  EXPECT_EQ(trace, expected);
  sim::BootRecord record = this->record();
  EXPECT_TRUE(logHas(record, "IrcCrcTableRefresh"));
  EXPECT_EQ(logCount(record, "AuxVideoCheck: Entry"), 1u);  // the first pass's only
}

}  // namespace
}  // namespace tvx::test

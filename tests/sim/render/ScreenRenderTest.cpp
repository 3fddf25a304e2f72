// The screen as a monitor shows it, from a VGA state set up by hand: the
// colour path through the attribute controller and the DAC, the ninth
// column, the cursor, blinking, a display that is off, the CRT start
// address, the screen as text, and PNG encoding.
#include <gtest/gtest.h>

#include <functional>

#include "sim/render/PngImage.h"
#include "sim/render/ScreenPicture.h"
#include "sim/render/ScreenText.h"
#include "sim/render/TextScreen.h"

namespace tvx::sim {
namespace {

// The 80 x 25 text mode with an identity palette and a DAC whose entries all
// differ (entry n: red n & 0x3F, green n / 4, blue n / 64).
VgaState textMode() {
  VgaState vga;
  // Bit 5 of the attribute index keeps the display on; ADisplayThatIsOffShowsBlack clears it to
  // blank the screen.
  vga.attributeIndex = 0x20;
  // The highest scan line of a character is 15, so rows are 16 lines high and 25 rows make 400
  // lines.
  vga.crtc[0x09] = 0x0F;
  vga.crtc[0x0A] = 0x20;  // cursor off
  vga.crtc[0x13] = 0x28;
  vga.crtc[0x17] = 0xA3;
  for (uint8_t i = 0; i < 16; ++i) vga.attribute[i] = i;
  // Bit 2 turns on line graphics and bit 3 blinking. Tests that write 0x04 here keep the first and
  // drop the second.
  vga.attribute[0x10] = 0x0C;
  vga.attribute[0x12] = 0x0F;
  // Red alone repeats every 64 entries, so green and blue tell the rest apart: entries 0x05 and
  // 0xC5 both have red 5, but green 1 and 49.
  for (unsigned n = 0; n < 256; ++n) {
    vga.dac[n] = {static_cast<uint8_t>(n & 0x3F), static_cast<uint8_t>(n / 4), static_cast<uint8_t>(n / 64)};
  }
  return vga;
}

// Planes lie one after another in one array: the code goes into plane 0 and the attribute to the
// same offset in plane 1. Cells use even offsets, so row 3, column 4 is (240 + 4) * 2 = 488. Rows
// count from the start of memory, not from the CRT start address.
void put(VgaState& vga, unsigned row, unsigned column, uint8_t code, uint8_t attribute) {
  const std::size_t address = (row * 80 + column) * 2;
  vga.planes[address] = code;
  vga.planes[VgaState::kPlaneSize + address] = attribute;
}

void glyphLine(VgaState& vga, uint8_t code, unsigned line, uint8_t bits) {
  vga.planes[2 * VgaState::kPlaneSize + code * 32 + line] = bits;
}

// What DAC entry n of textMode() shows: each 6-bit level widened to 8 bits.
Rgb entry(uint8_t n) {
  // Repeating the top two bits at the bottom makes the range reach both ends: 0 stays 0 and 63
  // becomes 252 | 3 = 255. Level 20 becomes 80 | 1 = 81.
  auto widen = [](unsigned level) { return static_cast<uint8_t>((level << 2) | (level >> 4)); };
  return {widen(n & 0x3Fu), widen(n / 4u), widen(n / 64u)};
}

// setUp changes the registers of a fresh textMode() before the character is stored. The two
// colours are what the cell must then report.
struct ColourCase {
  const char* name;
  std::function<void(VgaState&)> setUp;
  uint8_t attribute;
  Rgb foreground;
  Rgb background;
};

// Test listings name a case by its name.
void PrintTo(const ColourCase& c, std::ostream* out) {
  *out << c.name;
}

class ScreenColourTest : public ::testing::TestWithParam<ColourCase> {};

TEST_P(ScreenColourTest, AttributeNibblesGoThroughThePaletteRegistersAndTheDac) {
  VgaState vga = textMode();
  GetParam().setUp(vga);
  put(vga, 3, 4, 'A', GetParam().attribute);
  const TextScreen screen = readTextScreen(vga);
  const TextCell& cell = screen.at(3, 4);
  EXPECT_EQ(cell.foreground, GetParam().foreground);
  EXPECT_EQ(cell.background, GetParam().background);
}

// The low attribute nibble is the foreground, the high one the background. With plane enable 0x07,
// 0x9E gives 0xE & 7 = 6, and 9 loses its blink bit to become 1. Colour select 0x0C supplies DAC
// index bits 7 and 6, so nibble 5 becomes 0xC5. Pixel mask 0x03 turns 7 into 3. For 0xBE the
// background is 3 while blinking is on and 0xB once it is off.
INSTANTIATE_TEST_SUITE_P(
    Path, ScreenColourTest,
    ::testing::Values(ColourCase{"PaletteRegisterAndDacEntry",
                                 [](VgaState& v) {
                                   // Foreground nibble 1 selects palette register 1, whose value
                                   // 0x3A picks the DAC entry. Its levels 10, 20, 30 widen to 40,
                                   // 81, 121.
                                   v.attribute[1] = 0x3A;
                                   v.dac[0x3A] = {10, 20, 30};
                                 },
                                 0x21, Rgb{40, 81, 121}, entry(2)},
                      ColourCase{"ColourPlaneEnableMasksTheNibble", [](VgaState& v) { v.attribute[0x12] = 0x07; }, 0x9E,
                                 entry(6), entry(1)},
                      ColourCase{"ColourSelectGivesTheHighBits", [](VgaState& v) { v.attribute[0x14] = 0x0C; }, 0x05,
                                 entry(0xC5), entry(0xC0)},
                      ColourCase{"Palette54FromColourSelect",
                                 [](VgaState& v) {
                                   // With bit 7 set, index bits 5 and 4 come from colour select
                                   // instead of the palette register: 0x37 keeps its low nibble 7
                                   // and takes 2 from above, giving 0x27. Background 0 likewise
                                   // becomes 0x20.
                                   v.attribute[0x10] |= 0x80;
                                   v.attribute[0x14] = 0x02;
                                   v.attribute[7] = 0x37;
                                 },
                                 0x07, entry(0x27), entry(0x20)},
                      ColourCase{"PixelMask", [](VgaState& v) { v.dacPixelMask = 0x03; }, 0x17, entry(3), entry(1)},
                      ColourCase{"BlinkEnabledLeavesThreeBackgroundBits", [](VgaState&) {}, 0xBE, entry(0xE), entry(3)},
                      ColourCase{"BlinkDisabledGivesSixteenBackgrounds", [](VgaState& v) { v.attribute[0x10] = 0x04; },
                                 0xBE, entry(0xE), entry(0xB)}),
    [](const ::testing::TestParamInfo<ColourCase>& test) { return std::string(test.param.name); });

// lineGraphics is the state of the enable bit in attribute register 0x10; ninthOn says whether the
// ninth dot must show the foreground.
struct NinthColumnCase {
  const char* name;
  uint8_t code;
  bool lineGraphics;
  bool ninthOn;
};

// Test listings name a case by its name.
void PrintTo(const NinthColumnCase& c, std::ostream* out) {
  *out << c.name;
}

class NinthColumnTest : public ::testing::TestWithParam<NinthColumnCase> {};

TEST_P(NinthColumnTest, RepeatsTheEighthOnlyForLineGraphicsCharacters) {
  VgaState vga = textMode();
  if (!GetParam().lineGraphics) vga.attribute[0x10] &= ~0x04;
  put(vga, 0, 1, GetParam().code, 0x1F);
  glyphLine(vga, GetParam().code, 5, 0x81);

  const Picture picture = renderPicture(vga);
  EXPECT_EQ(picture.at(9 + 0, 5), entry(0xF));  // leftmost dot
  EXPECT_EQ(picture.at(9 + 1, 5), entry(0x1));
  EXPECT_EQ(picture.at(9 + 7, 5), entry(0xF));  // eighth dot
  EXPECT_EQ(picture.at(9 + 8, 5), GetParam().ninthOn ? entry(0xF) : entry(0x1));
  EXPECT_EQ(picture.at(9 + 8, 4), entry(0x1));
}

// Both ends of the range 0xC0 to 0xDF are tried along with their outer neighbours. 0xC4 lies
// inside it, so that case fails to repeat because of the cleared bit alone.
INSTANTIATE_TEST_SUITE_P(Characters, NinthColumnTest,
                         ::testing::Values(NinthColumnCase{"LetterA", 0x41, true, false},
                                           NinthColumnCase{"FirstLineGraphic", 0xC0, true, true},
                                           NinthColumnCase{"LastLineGraphic", 0xDF, true, true},
                                           NinthColumnCase{"JustAfterTheRange", 0xE0, true, false},
                                           NinthColumnCase{"JustBeforeTheRange", 0xBF, true, false},
                                           NinthColumnCase{"LineGraphicsDisabled", 0xC4, false, false}),
                         [](const ::testing::TestParamInfo<NinthColumnCase>& test) {
                           return std::string(test.param.name);
                         });

TEST(ScreenRenderTest, TheCursorFillsItsScanLinesAtItsLocation) {
  VgaState vga = textMode();
  put(vga, 1, 1, ' ', 0x1E);
  vga.crtc[0x0A] = 0x0E;
  vga.crtc[0x0B] = 0x0F;
  // The location counts characters: 1 * 80 + 1 = 81 is row 1, column 1. The high byte, register
  // 0x0E, stays 0.
  vga.crtc[0x0F] = 81;
  const Picture picture = renderPicture(vga);
  EXPECT_EQ(picture.at(9 + 4, 16 + 13), entry(0x1));
  EXPECT_EQ(picture.at(9 + 0, 16 + 14), entry(0xE));
  EXPECT_EQ(picture.at(9 + 8, 16 + 15), entry(0xE));

  vga.crtc[0x0A] = 0x2E;  // disabled
  EXPECT_FALSE(readTextScreen(vga).cursor.has_value());
  vga.crtc[0x0A] = 0x0F;
  vga.crtc[0x0B] = 0x0E;  // first scan line below the last: no cursor
  EXPECT_FALSE(readTextScreen(vga).cursor.has_value());
}

// A still picture is the first frame of the blink period: blinking text shows.
TEST(ScreenRenderTest, BlinkingCharactersAreDrawnInTheStillPicture) {
  VgaState vga = textMode();
  put(vga, 0, 0, 'B', 0x9F);
  glyphLine(vga, 'B', 0, 0x80);
  EXPECT_TRUE(readTextScreen(vga).at(0, 0).blinking);
  EXPECT_EQ(renderPicture(vga).at(0, 0), entry(0xF));
  vga.attribute[0x10] = 0x04;
  EXPECT_FALSE(readTextScreen(vga).at(0, 0).blinking);
}

TEST(ScreenRenderTest, ADisplayThatIsOffShowsBlack) {
  for (auto off : std::vector<std::function<void(VgaState&)>>{[](VgaState& v) { v.sequencer[1] = 0x20; },
                                                              [](VgaState& v) { v.attributeIndex = 0x00; }}) {
    VgaState vga = textMode();
    put(vga, 0, 0, 'X', 0x7F);
    glyphLine(vga, 'X', 0, 0xFF);
    off(vga);
    EXPECT_FALSE(readTextScreen(vga).displayed);
    const Picture picture = renderPicture(vga);
    EXPECT_EQ(picture.at(0, 0), (Rgb{0, 0, 0}));
    EXPECT_EQ(picture.at(4, 1), (Rgb{0, 0, 0}));
    EXPECT_EQ(screenLines(readTextScreen(vga))[0], std::string(80, ' '));
  }
}

TEST(ScreenRenderTest, TheStartAddressChoosesTheFirstRowShown) {
  VgaState vga = textMode();
  put(vga, 1, 0, 'S', 0x07);
  // The start address counts characters, so 80 skips exactly one row and the cell put in row 1 is
  // read as row 0.
  vga.crtc[0x0D] = 80;
  EXPECT_EQ(readTextScreen(vga).at(0, 0).code, 'S');
}

TEST(ScreenRenderTest, TheScreenAsTextMapsCodePage437AndShowsColours) {
  VgaState vga = textMode();
  put(vga, 0, 0, 0xC4, 0x1F);
  put(vga, 0, 1, 0x00, 0x1F);
  put(vga, 0, 2, 'A', 0x2E);
  put(vga, 0, 3, 0x01, 0x2E);
  const TextScreen screen = readTextScreen(vga);

  const std::string plain = screenLines(screen)[0];
  // The length counts UTF-8 bytes: 3 for the line, 1 for the blank, 1 for A and 3 for the face
  // make 8.
  EXPECT_EQ(plain.substr(0, 8), "\u2500 A\u263A");  // ─, blank, A, ☺
  EXPECT_EQ(plain.find('\x1b'), std::string::npos);
  const std::string coloured = screenLinesAnsi(screen)[0];
  const Rgb f = entry(0xF);
  const Rgb b = entry(0x1);
  // The first two cells share attribute 0x1F, so a single escape with foreground and background
  // must be followed by both characters.
  const std::string first = "\x1b[38;2;" + std::to_string(f.red) + ";" + std::to_string(f.green) + ";" +
                            std::to_string(f.blue) + ";48;2;" + std::to_string(b.red) + ";" + std::to_string(b.green) +
                            ";" + std::to_string(b.blue) + "m\u2500 ";
  EXPECT_EQ(coloured.substr(0, first.size()), first);
  EXPECT_NE(coloured.find("m"
                          "A\u263A"),
            std::string::npos);  // one escape for the second pair
  EXPECT_EQ(coloured.substr(coloured.size() - 4), "\x1b[0m");
  // Two hex digits stand for each cell. The fifth cell was never written and reads 00; a full row
  // is 80 * 2 = 160 digits.
  EXPECT_EQ(attributeLines(screen)[0].substr(0, 10), "1F1F2E2E00");
  EXPECT_EQ(attributeLines(screen)[24].size(), 160u);
}

TEST(PngTest, APictureComesBackPixelForPixel) {
  VgaState vga = textMode();
  put(vga, 2, 3, 'Q', 0x4E);
  glyphLine(vga, 'Q', 7, 0x3C);
  const Picture picture = renderPicture(vga);

  const std::optional<Picture> decoded = decodePng(encodePng(picture));
  ASSERT_TRUE(decoded.has_value());
  // 80 columns of 9 dots and 25 rows of 16 lines.
  EXPECT_EQ(decoded->width, 720u);
  EXPECT_EQ(decoded->height, 400u);
  EXPECT_EQ(decoded->rgb, picture.rgb);
  EXPECT_FALSE(decodePng(std::vector<uint8_t>{'n', 'o', 't', ' ', 'p', 'n', 'g'}).has_value());
}

}  // namespace
}  // namespace tvx::sim

// The loader: base relocations applied at the flash address, the image's
// symbols read from its map, and images it cannot run refused on one line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "sim/boot/Scenario.h"
#include "sim/cpu/GuestLayout.h"
#include "sim/cpu/Ia32Image.h"
#include "tests/sim/cpu/support/TestImage.h"
#include "tests/support/UniqueTempDirectory.h"

namespace tvx::test {
namespace {

using ::testing::HasSubstr;

uint32_t word(const std::vector<uint8_t>& bytes, uint32_t at) {
  // Assembles the word from its bytes, lowest first, so it works at any alignment, as for the
  // operand at 0x201. The bytes are widened before the shift to keep the top one from reaching a
  // sign bit.
  return uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8 | uint32_t{bytes[at + 2]} << 16 |
         uint32_t{bytes[at + 3]} << 24;
}

void putWord(std::vector<uint8_t>& bytes, uint32_t at, uint32_t value) {
  // Lowest byte first, the order of the PE format: 0x7000 is written as 00 70 00 00.
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

TEST(PeImageTest, RelocationsMoveEveryAbsoluteAddressToTheFlashSlot) {
  // mov eax, [.rdata + 4]; ret, and in .rdata a pointer to the code.
  TestImage test;
  // The opcode takes one byte, so the address after it lies at kCode + 1, where the test looks for
  // the relocated value.
  test.code = {0xA1};
  test.codeAddress(TestImage::kData + 4);
  test.code.push_back(0xC3);
  test.data = {0x11, 0x22, 0x33, 0x44, 0, 0, 0, 0};
  putWord(test.data, 4, TestImage::kCode);
  // codeAddress() registers the fixup for the operand in the code, but a pointer written into the
  // data must be listed by hand or it would stay as linked.
  test.fixups.push_back(TestImage::kData + 4);

  const sim::PeImage image = sim::PeImage::parse(test.file());
  const std::vector<uint8_t> memory = image.layout(sim::guest::kImageBase);
  EXPECT_EQ(word(memory, TestImage::kCode + 1), sim::guest::kImageBase + TestImage::kData + 4);
  EXPECT_EQ(word(memory, TestImage::kData + 4), sim::guest::kImageBase + TestImage::kCode);
  EXPECT_EQ(word(memory, TestImage::kData), 0x44332211u) << "a word without a fixup stays as linked";
  // The laid-out image fills whole pages, although code and data take just a few bytes.
  EXPECT_EQ(memory.size() % sim::guest::kPageSize, 0u);
}

TEST(PeImageTest, TheBuiltImageRelocatesIntoItself) {
  const sim::Ia32Image image = sim::loadIa32Image(TVX_IA32_IMAGE_FILE);
  // Without fixups the loop below would pass without checking anything.
  ASSERT_FALSE(image.pe.fixups().empty());
  // At base 0 the absolute addresses equal offsets from the start of the image, which is what lets
  // them be compared with its size and with the loaded copy.
  const std::vector<uint8_t> linked = image.pe.layout(0);
  const std::vector<uint8_t> loaded = image.pe.layout(sim::guest::kImageBase);
  for (uint32_t at : image.pe.fixups()) {
    // Every absolute address the module holds points into its own image.
    ASSERT_LT(word(linked, at), image.pe.imageSize()) << "fixup at " << at;
    // Stops at the first wrong fixup, as one mistake in the relocation would otherwise be reported
    // for a great many of them.
    ASSERT_EQ(word(loaded, at), word(linked, at) + sim::guest::kImageBase) << "fixup at " << at;
  }
  EXPECT_EQ(image.symbols.find("_ModuleEntryPoint"), image.pe.entryPoint());
  // The board answers these by name: they must stay functions of their own
  // whatever the optimiser inlines.
  for (const char* board : {"CpuDeadLoop", "MicroSecondDelay"})
    EXPECT_TRUE(image.symbols.find(board).has_value()) << board;
}

// One way to damage a good image and the text its refusal must contain. The name also becomes part
// of the test's name, so it must be unique and made of letters and digits.
struct Corruption {
  const char* name;
  std::function<void(std::vector<uint8_t>&)> apply;
  std::string refusal;
};

// Lets a failing test print the case by name; GoogleTest would otherwise dump the bytes of the
// structure.
void PrintTo(const Corruption& corruption, std::ostream* out) {
  *out << corruption.name;
}

// Offsets in a TestImage file: the COFF header at 0x44, the optional header
// at 0x58, the section table (.text, .rdata, .reloc) at 0x138.
constexpr uint32_t kCoffHeader = 0x44;
// The COFF header has 20 bytes, 0x44 + 0x14 = 0x58. The optional header has 96 bytes and 16
// directories of 8, 224 in all, which puts the section table at 0x58 + 0xE0 = 0x138.
constexpr uint32_t kOptionalHeader = 0x58;
constexpr uint32_t kTextSection = 0x138;
// Holds for data of at most 0x20 bytes, as in the test below, which has 4: .reloc then starts at
// 0x1020.
constexpr uint32_t kRelocationTable = TestImage::kData + 0x20;

class RefusedImageTest : public ::testing::TestWithParam<Corruption> {};

TEST_P(RefusedImageTest, NamesWhatIsWrongOnOneLine) {
  // mov eax, [.rdata]; ret: one relocation, at 0x201.
  TestImage test;
  test.code = {0xA1};
  test.codeAddress(TestImage::kData);
  test.code.push_back(0xC3);
  test.data = {0, 0, 0, 0};
  // Each case damages its own fresh copy, so the one edit is the reason for the refusal.
  std::vector<uint8_t> file = test.file();
  GetParam().apply(file);
  try {
    (void)sim::PeImage::parse(file);
    // Reached when parse() accepts the damaged file; an exception of another type would leave the
    // handler aside and fail the test too.
    ADD_FAILURE() << "the image was accepted";
  } catch (const sim::ImageError& error) {
    EXPECT_THAT(error.what(), HasSubstr(GetParam().refusal));
    EXPECT_EQ(std::string(error.what()).find('\n'), std::string::npos);
  }
}

// In the optional header, 16 is the entry point, 56 the image size, and 96 + 8 + 4 the size in the
// second directory, the imports. In a section header, 16 is the size in the file and 20 its
// offset. The relocation block starts with its page and size, 8 bytes; then come 16-bit entries
// with the type in the top four bits. Page 0x7000 plus offset 0x201 gives 0x7201, and a high byte
// of 0xA2 makes type 10 at the same offset.
INSTANTIATE_TEST_SUITE_P(
    Corruptions, RefusedImageTest,
    ::testing::Values(
        Corruption{"Empty", [](std::vector<uint8_t>& f) { f.clear(); },
                   "the file ends inside the DOS header (0 bytes)"},
        Corruption{"Truncated", [](std::vector<uint8_t>& f) { f.resize(0x100); },
                   "headers of 0x200 bytes do not fit the file and the image"},
        Corruption{"NotMz", [](std::vector<uint8_t>& f) { f[0] = 'X'; }, "not a PE image: no MZ signature"},
        Corruption{"NoPeSignature", [](std::vector<uint8_t>& f) { f[0x40] = 'X'; },
                   "not a PE image: no PE signature at 0x40"},
        Corruption{"HeaderPointerOutside", [](std::vector<uint8_t>& f) { putWord(f, 0x3C, 0xFFFFFFF0); },
                   "the file ends inside the PE signature"},
        Corruption{"OtherMachine",
                   [](std::vector<uint8_t>& f) {
                     // Machine 0x8664 is stored low byte first.
                     f[kCoffHeader] = 0x64;
                     f[kCoffHeader + 1] = 0x86;
                   },
                   "machine 0x8664 is not i386 (0x14C)"},
        Corruption{"Pe32Plus", [](std::vector<uint8_t>& f) { f[kOptionalHeader + 1] = 0x02; },
                   "not a PE32 image (optional header)"},
        Corruption{"TooLarge", [](std::vector<uint8_t>& f) { putWord(f, kOptionalHeader + 56, 0x100000); },
                   "image size 0x100000 is not between 1 and 0x80000 bytes (the flash slot)"},
        Corruption{"SectionOutsideTheFile", [](std::vector<uint8_t>& f) { putWord(f, kTextSection + 16, 0x100000); },
                   "section .text lies outside the file"},
        Corruption{"NotInPlace", [](std::vector<uint8_t>& f) { putWord(f, kTextSection + 20, 0x220); },
                   "cannot run in place: section .text is at file offset 0x220, not at its address 0x200"},
        Corruption{"EntryInData", [](std::vector<uint8_t>& f) { putWord(f, kOptionalHeader + 16, TestImage::kData); },
                   "entry point 0x1000 is not in an executable section"},
        Corruption{"Imports", [](std::vector<uint8_t>& f) { putWord(f, kOptionalHeader + 96 + 8 + 4, 40); },
                   "the image imports functions"},
        Corruption{"RelocationBlockOfNoSize", [](std::vector<uint8_t>& f) { putWord(f, kRelocationTable + 4, 0); },
                   "relocation block at 0x1020 has a bad size 0x0"},
        Corruption{"RelocationOutsideTheImage", [](std::vector<uint8_t>& f) { putWord(f, kRelocationTable, 0x7000); },
                   "relocation at 0x7201 lies outside the image"},
        Corruption{"SixtyFourBitRelocation", [](std::vector<uint8_t>& f) { f[kRelocationTable + 9] = 0xA2; },
                   "relocation type 10 at 0x201 is not HIGHLOW"}),
    [](const ::testing::TestParamInfo<Corruption>& param) { return std::string(param.param.name); });

class ImageFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the directory name, which tells the directories of different
    // tests apart.
    directory = tvx::test::makeUniqueTempDirectory(
        "tvx-image-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
  }
  void TearDown() override { std::filesystem::remove_all(directory); }

  // The one-line refusal of loading `path`, as the tool shows it.
  static std::string refusal(const std::filesystem::path& path) {
    // Loading can fail with either of two exception types, and both carry the message to compare.
    try {
      (void)sim::loadIa32Image(path);
    } catch (const sim::ScenarioError& error) {
      return error.what();
    } catch (const sim::ImageError& error) {
      return error.what();
    }
    // Not a possible message, so an image that loads by mistake shows up in the comparison.
    return "accepted";
  }

  std::filesystem::path directory;
};

TEST_F(ImageFileTest, MissingImageOrMapIsRefusedNamingTheFile) {
  // Neither the image nor its map exists yet, and the message names the image.
  EXPECT_EQ(refusal(directory / "TvxInitPeim.efi"),
            (directory / "TvxInitPeim.efi").string() + ": cannot be read (No such file or directory)");
  EXPECT_EQ(refusal(directory), directory.string() + ": is a directory");

  TestImage test = imageRunning({});
  const std::filesystem::path image = test.write(directory);
  // The image stays intact, so the missing map alone causes the refusal.
  std::filesystem::remove(sim::mapPathOf(image));
  EXPECT_EQ(refusal(image), sim::mapPathOf(image).string() + ": cannot be read (No such file or directory)");
}

TEST_F(ImageFileTest, CorruptImageOrForeignMapIsRefusedNamingTheFile) {
  TestImage test = imageRunning({});
  const std::filesystem::path image = test.write(directory);
  // The temporary stream is closed at the end of the statement, so the text is on disk before the
  // loader reads it.
  std::ofstream(sim::mapPathOf(image)) << "not a map\n";
  EXPECT_EQ(refusal(image), sim::mapPathOf(image).string() + ": the map has no table of public symbols");

  // A map whose entry point is elsewhere belongs to another build.
  TestImage other = imageRunning({0x90, 0x90});
  std::string map = other.map();
  // Moves one address from 0x200 to 0x201 and keeps the 16 digits, so the map still parses and
  // just disagrees with the entry point in the image.
  map.replace(map.find("0000000000000200"), 16, "0000000000000201");
  std::ofstream(sim::mapPathOf(image)) << map;
  EXPECT_THAT(refusal(image), HasSubstr(": the map belongs to another build"));

  std::ofstream(image, std::ios::binary) << "MZ and nothing else";
  // The foreign map is still in place, yet the image is the one named: its headers are checked
  // before the map is compared.
  EXPECT_EQ(refusal(image), image.string() + ": the file ends inside the DOS header (19 bytes)");
}

TEST(ImageSymbolsTest, SourceNamesOfDecoratedSymbols) {
  EXPECT_EQ(sim::undecoratedName("?Fn0Read@@YAIPBU_TVX_FN0_PPI@@GEGPAX@Z"), "Fn0Read");
  EXPECT_EQ(sim::undecoratedName("?OpenPage@?A0x1234ABCD@@YAXXZ"), "(anonymous namespace)::OpenPage");
  // Decorated names list the scopes from the inside out, so they are reversed; a plain C name, as
  // in the next check, loses one leading underscore.
  EXPECT_EQ(sim::undecoratedName("?Run@Scope@Outer@@QAEXXZ"), "Outer::Scope::Run");
  EXPECT_EQ(sim::undecoratedName("__ModuleEntryPoint"), "_ModuleEntryPoint");
}

TEST(ImageSymbolsTest, AddressesNameTheirFunctionAndFoldedOnes) {
  TestImage test = imageRunning({0x90, 0x90, 0x90, 0x90});
  // Two functions at one address, as when the linker folds identical code. With four bytes of code
  // at 0x200, _ModuleEntryPoint covers the first two and this pair the rest.
  test.symbols = {{"?FreePool@@YAXPAX@Z", TestImage::kCode + 2}, {"?InitEVideo@@YAXXZ", TestImage::kCode + 2}};
  const sim::Ia32Image image = test.load();
  EXPECT_EQ(image.symbols.describe(TestImage::kCode + 1), "_ModuleEntryPoint+0x1");
  EXPECT_EQ(image.symbols.describe(TestImage::kCode + 3), "FreePool+0x1");
  // The label takes the first of the two names and counts the other.
  EXPECT_EQ(image.symbols.functionAt(TestImage::kCode + 2)->label(), "FreePool (+1 folded)");
  // A folded function is still found by its own name, even though the label does not show it.
  EXPECT_EQ(image.symbols.find("InitEVideo"), TestImage::kCode + 2);
  EXPECT_EQ(image.symbols.describe(TestImage::kData), "") << "data is in no function";
}

}  // namespace
}  // namespace tvx::test

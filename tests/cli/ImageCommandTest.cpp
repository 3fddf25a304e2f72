// `tvx image build` and `tvx image show` as a ROM engineer uses them: the
// repository's default binary built from its description and listed back,
// the example image file current with its description, an image cut short
// shown as the module reads it, and bad input refused on
// one line with nothing written.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/cli/support/RunTvx.h"

namespace tvx::testing {
namespace {

namespace fs = std::filesystem;

std::string description(const std::string& name) {
  return (fs::path(TVX_SOURCE_DIR) / "scenarios/flash" / name).string();
}

TEST(ImageCommandTest, TheDefaultBinaryIsBuiltFromItsDescriptionAndListedBack) {
  TestDirectory directory;
  const fs::path image = directory / "default-binary.bin";
  const TvxRun build = runTvx({"image", "build", description("default-binary.toml"), "-o", image.string()});
  ASSERT_EQ(build.status, 0) << build.err;

  const TvxRun show = runTvx({"image", "show", image.string(), "--json"});
  ASSERT_EQ(show.status, 0) << show.err;
  const nlohmann::json images = nlohmann::json::parse(show.out).at("images");
  std::vector<std::string> signatures, evs;
  for (const auto& found : images) signatures.push_back(found.at("signature"));
  EXPECT_EQ(signatures, (std::vector<std::string>{"$NVH", "$EVS", "$CMS", "$AST"}));
  for (const auto& ev : images.at(1).at("evs")) evs.push_back(ev.at("name"));
  EXPECT_EQ(evs, (std::vector<std::string>{"XJHATA", "XJTUDF", "XJZTUS", "XJSBKT", "XJHDTR", "XJHDBG"}));
  // UART 1 at 115200 baud and debug level 2, as the server ships.
  EXPECT_EQ(images.at(0).at("entries").at(0), (nlohmann::json{{"offset", 0x273}, {"bytes", "0401"}}));
  EXPECT_EQ(images.at(0).at("entries").at(1), (nlohmann::json{{"offset", 0x275}, {"bytes", "02"}}));
  EXPECT_EQ(images.at(3).at("asset_tag").at("text"), "Unassigned");
}

// The image file that default.toml's `file` example places is what its
// description builds, so the two cannot drift apart.
TEST(ImageCommandTest, TheExampleImageFileIsWhatItsDescriptionBuilds) {
  TestDirectory directory;
  const fs::path image = directory / "user-defaults.bin";
  const TvxRun build = runTvx({"image", "build", description("user-defaults.toml"), "-o", image.string()});
  ASSERT_EQ(build.status, 0) << build.err;
  auto bytesOf = [](const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(file), {});
  };
  const std::vector<char> built = bytesOf(image);
  EXPECT_FALSE(built.empty());
  EXPECT_EQ(built, bytesOf(description("user-defaults.bin")));
}

TEST(ImageCommandTest, AnImageCutShortEndsWhereTheFileEnds) {
  TestDirectory directory;
  // "$NVH" claiming three entries, of which one and a half are there.
  const std::string bytes = std::string("$NVH\x03\x00\x75\x02\x01\x02\x73\x02\x02\x04", 14);
  const fs::path image = directory.write("short.bin", bytes);
  const TvxRun show = runTvx({"image", "show", image.string(), "--json"});
  ASSERT_EQ(show.status, 0) << show.err;
  const nlohmann::json found = nlohmann::json::parse(show.out).at("images").at(0);
  EXPECT_EQ(found.at("truncated"), true);
  EXPECT_EQ(found.at("entries"),
            (nlohmann::json::array({{{"offset", 0x275}, {"bytes", "02"}}, {{"offset", 0x273}, {"bytes", "04"}}})));
}

TEST(ImageCommandTest, BadInputIsRefusedWithNothingWritten) {
  TestDirectory directory;
  const fs::path unknownKey = directory.write("unknown.toml", "area = \"default_binary\"\n[[nvrm]]\noffset = 1\n");
  const fs::path tooLong = directory.write("long.toml", "[asset_tag]\ntext = \"" + std::string(40, 'A') + "\"\n");
  const fs::path good = fs::path(description("user-defaults.toml"));
  struct Bad {
    std::vector<std::string> arguments;
    std::string message;
  };
  for (const Bad& bad : std::vector<Bad>{
           {{"image", "build", unknownKey.string(), "-o", (directory / "a.bin").string()}, "unknown key"},
           {{"image", "build", tooLong.string(), "-o", (directory / "b.bin").string()}, "asset"},
           {{"image", "build", good.string(), "-o", directory.path().string()}, "is a directory"},
           {{"image", "build", (directory / "missing.toml").string(), "-o", (directory / "c.bin").string()},
            "missing.toml"},
           {{"image", "show", directory.path().string()}, "is a directory"},
       }) {
    const std::vector<std::string> before = directory.listing();
    const TvxRun run = runTvx(bad.arguments);
    EXPECT_EQ(run.status, 2) << bad.message << ": " << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_NE(run.err.find(bad.message), std::string::npos) << run.err;
    EXPECT_EQ(directory.listing(), before) << bad.message;
  }
}

}  // namespace
}  // namespace tvx::testing

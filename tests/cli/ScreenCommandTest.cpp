// The screen in the tvx tool as a user runs it: the text screen in the
// report, the JSON screen and attributes, --screen and its bad paths, and
// the golden picture of the default server's splash screen.
//
// The golden picture (tests/cli/data/default-screen.png) changes only on
// purpose. After a change that is meant to alter the default server's
// screen, look at the new picture and regenerate the reference with
//
//     ./tvx boot --screen tests/cli/data/default-screen.png
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "sim/render/PngImage.h"
#include "tests/support/UniqueTempDirectory.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

std::string slurp(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

std::optional<tvx::sim::Picture> picture(const fs::path& path) {
  const std::string bytes = slurp(path);
  return tvx::sim::decodePng(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

class ScreenCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    directory = tvx::test::makeUniqueTempDirectory(
        "tvx-screen-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
  }
  void TearDown() override { fs::remove_all(directory); }

  Outcome tvx(const std::string& arguments) {
    const fs::path out = directory / "stdout";
    const fs::path err = directory / "stderr";
    const std::string command = std::string(TVX_BINARY) + " " + arguments + " >" + out.string() + " 2>" + err.string();
    const int raw = std::system(command.c_str());
    Outcome run{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(out), slurp(err)};
    fs::remove(out);
    fs::remove(err);
    return run;
  }

  fs::path directory;
};

TEST_F(ScreenCommandTest, TheReportEndsEachBootWithItsScreenAsPlainText) {
  Outcome run = tvx("boot");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string edge = "  +" + std::string(80, '-') + "+\n";
  // The last boot's screen: the first boot's shows the default configuration.
  const std::size_t top = run.out.rfind("\nScreen:\n" + edge);
  ASSERT_NE(top, std::string::npos);
  const std::string header = "  |Vantor VX380 Gen9 System BIOS K07 v2.30 (09/12/2016)";
  EXPECT_EQ(run.out.substr(top + 9 + edge.size(), header.size()), header);
  EXPECT_NE(run.out.find("  |Progress:" + std::string(33, ' ') + "Qel 4 IPv4: 10.20.30.40"), std::string::npos);
  EXPECT_EQ(run.out.find('\x1b'), std::string::npos);  // not a terminal: no colours
}

TEST_F(ScreenCommandTest, JsonCarriesTheScreenAndItsAttributes) {
  Outcome run = tvx("boot --json -");
  ASSERT_EQ(run.status, 0) << run.err;
  const nlohmann::json boot = nlohmann::json::parse(run.out).at("boots").back();  // the boot that draws the header
  const auto& screen = boot.at("screen");
  const auto& attributes = boot.at("attributes");
  ASSERT_EQ(screen.size(), 25u);
  ASSERT_EQ(attributes.size(), 25u);
  for (const auto& line : screen) EXPECT_EQ(line.get<std::string>().size(), 80u);  // ASCII on this screen
  for (const auto& line : attributes) EXPECT_EQ(line.get<std::string>().size(), 160u);
  EXPECT_EQ(screen.at(1).get<std::string>().substr(0, 45), "Copyright (C) 2016 Vantor Systems Corporation");
  EXPECT_EQ(attributes.at(0).get<std::string>().substr(0, 4), "0707");
  EXPECT_EQ(attributes.at(3).get<std::string>().substr(42 * 2, 4), "0F0F");  // the label, white
  EXPECT_EQ(attributes.at(3).get<std::string>().substr(54 * 2, 4), "0B0B");  // the address, light cyan
}

TEST_F(ScreenCommandTest, ScreenWritesTheLastBootsPicture) {
  const fs::path png = directory / "shot.png";
  Outcome run = tvx("boot --screen " + png.string());
  ASSERT_EQ(run.status, 0) << run.err;
  const std::optional<tvx::sim::Picture> shot = picture(png);
  ASSERT_TRUE(shot.has_value());
  EXPECT_EQ(shot->width, 720u);
  EXPECT_EQ(shot->height, 400u);
  // Nothing else is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(directory), {}), 1);
}

TEST_F(ScreenCommandTest, AScreenPathThatCannotBeWrittenIsBadInputAndNothingRuns) {
  const fs::path json = directory / "report.json";
  Outcome missing = tvx("boot --json " + json.string() + " --screen " + (directory / "no" / "shot.png").string());
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err,
            "tvx: " + (directory / "no" / "shot.png").string() + ": cannot be reached (No such file or directory)\n");
  EXPECT_TRUE(missing.out.empty());
  EXPECT_FALSE(fs::exists(json));

  Outcome isDirectory = tvx("boot --screen " + directory.string());
  EXPECT_EQ(isDirectory.status, 2);
  EXPECT_EQ(isDirectory.err, "tvx: " + directory.string() + ": is a directory\n");

  Outcome empty = tvx("boot --screen ''");
  EXPECT_EQ(empty.status, 2);
  EXPECT_EQ(empty.err, "tvx: the --screen file name is empty\n");
}

// The picture replaces its file whole; through a symbolic link the file it
// names is replaced and the link stays; a device is written in place.
TEST_F(ScreenCommandTest, AnExistingFileIsReplacedWholeAndALinkIsFollowed) {
  fs::create_directory(directory / "pictures");
  const fs::path target = directory / "pictures" / "shot.png";
  std::ofstream(target) << "old contents, longer than nothing";
  fs::create_symlink(target, directory / "link.png");

  Outcome run = tvx("boot --screen " + (directory / "link.png").string());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fs::is_symlink(directory / "link.png"));
  ASSERT_TRUE(picture(target).has_value());
  EXPECT_EQ(std::distance(fs::directory_iterator(directory / "pictures"), {}), 1);

  Outcome device = tvx("boot --screen /dev/null");
  EXPECT_EQ(device.status, 0) << device.err;
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST_F(ScreenCommandTest, TheDefaultSplashScreenMatchesTheGoldenPicturePixelForPixel) {
  const fs::path png = directory / "default.png";
  Outcome run = tvx("boot --screen " + png.string());
  ASSERT_EQ(run.status, 0) << run.err;
  const std::optional<tvx::sim::Picture> shot = picture(png);
  const std::optional<tvx::sim::Picture> golden =
      picture(fs::path(TVX_SOURCE_DIR) / "tests/cli/data/default-screen.png");
  ASSERT_TRUE(shot.has_value());
  ASSERT_TRUE(golden.has_value()) << "tests/cli/data/default-screen.png is missing or not a PNG";
  ASSERT_EQ(shot->width, golden->width);
  ASSERT_EQ(shot->height, golden->height);
  std::size_t differing = 0;
  unsigned firstX = 0;
  unsigned firstY = 0;
  for (unsigned y = 0; y < shot->height; ++y) {
    for (unsigned x = 0; x < shot->width; ++x) {
      if (shot->at(x, y) == golden->at(x, y)) continue;
      if (differing++ == 0) {
        firstX = x;
        firstY = y;
      }
    }
  }
  EXPECT_EQ(differing, 0u) << "first difference at (" << firstX << ", " << firstY << "), text cell row " << firstY / 16
                           << " column " << firstX / 9
                           << "; regenerate on purpose with ./tvx boot --screen tests/cli/data/default-screen.png";
}

}  // namespace

// `tvx boot --cpu emulated` and `tvx diff` as a user runs them: the same boot
// as the host build's, the tool's other options with the emulated
// processor, a difference found and shown, and images or an emulator
// library the tool cannot use refused on one line.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/support/RunTvx.h"

namespace tvx::testing {
namespace {

namespace fs = std::filesystem;

// The report without its access counts, which the host build's block copies
// keep lower by design.
std::string withoutAccessCounts(const std::string& report) {
  std::istringstream lines(report);
  std::string line, kept;
  while (std::getline(lines, line)) {
    if (line.rfind("  virtual time ", 0) != 0) kept += line + "\n";
  }
  return kept;
}

// A copy of the built image and its map in `directory`, with the root
// port's device number (a binary-patchable byte of the image) changed.
fs::path flippedImage(const TestDirectory& directory) {
  const fs::path image = directory / "TvxInitPeim.efi";
  fs::copy_file(TVX_IA32_IMAGE_FILE, image);
  fs::copy_file(fs::path(TVX_IA32_IMAGE_FILE).replace_extension(".map"), directory / "TvxInitPeim.map");
  std::ifstream map(directory / "TvxInitPeim.map");
  std::string line;
  uint32_t address = 0;
  while (std::getline(map, line)) {
    const std::size_t at = line.find("?_gPcd_BinaryPatch_PcdTarvexRootPortDevice@@");
    if (at == std::string::npos) continue;
    std::istringstream fields(line.substr(at));
    std::string name, value;
    fields >> name >> value;
    address = static_cast<uint32_t>(std::stoul(value, nullptr, 16));
  }
  EXPECT_NE(address, 0u);
  std::fstream file(image, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(address);
  file.put(0x1D);
  return image;
}

TEST(EmulatedCpuTest, BootsTheImageAndShowsTheSameBootAsTheHostBuild) {
  const TvxRun host = runTvx({"boot"});
  const TvxRun emulated = runTvx({"boot", "--cpu", "emulated"});
  ASSERT_EQ(emulated.status, 0) << emulated.err;
  EXPECT_TRUE(emulated.err.empty()) << emulated.err;
  // The factory-fresh server on the image too: defaults and a power cycle,
  // then the boot that trusts them.
  EXPECT_NE(emulated.out.find("Boot 1: power-cycle"), std::string::npos) << emulated.out;
  EXPECT_NE(emulated.out.find("Boot 2: returned with Success (0x00000000)"), std::string::npos) << emulated.out;
  EXPECT_EQ(withoutAccessCounts(emulated.out), withoutAccessCounts(host.out));
}

TEST(EmulatedCpuTest, TheOtherOptionsWorkWithTheEmulatedCpu) {
  TestDirectory directory;
  const fs::path json = directory / "report.json";
  const fs::path machine = directory / "machine";
  const fs::path screen = directory / "screen.png";
  const fs::path trace = directory / "trace.txt";
  // The set-up server: one boot that leaves the configuration as it found it.
  const std::string trusted = (fs::path(TVX_SOURCE_DIR) / "scenarios/trusted.toml").string();
  const TvxRun run = runTvx({"boot", trusted, "--cpu=emulated", "--json", json.string(), "--machine", machine.string(),
                             "--screen", screen.string(), "--trace", trace.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string lines = slurp(trace);
  EXPECT_EQ(lines.rfind("# tvx trace 1: ", 0), 0u);
  // The image's own accesses: its block copies are pieces, flash read a
  // dword at a time, where the host build records one copy.
  EXPECT_EQ(lines.find(" mem-copy-"), std::string::npos);
  EXPECT_NE(lines.find(" mmio-read32 0xff"), std::string::npos);
  const nlohmann::json report = nlohmann::json::parse(slurp(json));
  EXPECT_EQ(report.at("boots").at(0).at("outcome"), "returned");
  EXPECT_TRUE(fs::is_regular_file(machine / "nvram.bin"));
  EXPECT_TRUE(fs::is_regular_file(machine / "cmos.bin"));
  EXPECT_EQ(slurp(screen).substr(1, 3), "PNG");

  // The host build reads back the state the image left, and boots alike.
  const TvxRun host = runTvx({"boot", trusted, "--json", "-", "--machine", machine.string()});
  ASSERT_EQ(host.status, 0) << host.err;
  EXPECT_EQ(nlohmann::json::parse(host.out).at("boots").at(0).at("log"), report.at("boots").at(0).at("log"));

  // --boots 1 stops the default server after the power cycle that ends its
  // default configuration, as on the host build.
  const TvxRun first = runTvx({"boot", "--cpu=emulated", "--boots", "1", "--json", "-"});
  ASSERT_EQ(first.status, 0) << first.err;
  const nlohmann::json boots = nlohmann::json::parse(first.out).at("boots");
  ASSERT_EQ(boots.size(), 1u);
  EXPECT_EQ(boots.at(0).at("outcome"), "power-cycle");
}

TEST(EmulatedCpuTest, DiffAgreesOnTheDefaultServerAndNamesTheFirstDifferenceOfAFlippedImage) {
  const TvxRun same = runTvx({"diff"});
  EXPECT_EQ(same.status, 0) << same.err;
  EXPECT_NE(same.out.find("default (<default>): the same on both processors ("), std::string::npos) << same.out;

  TestDirectory directory;
  const TvxRun different = runTvx({"diff", "--image", flippedImage(directory).string()});
  EXPECT_EQ(different.status, 1) << different.err;
  EXPECT_NE(different.out.find("the processors differ at access "), std::string::npos) << different.out;
  EXPECT_NE(different.out.find("  host:     io_write 0x0CF8 size 4 value 0x8000E2"), std::string::npos)
      << different.out;
  EXPECT_NE(different.out.find("  emulated: io_write 0x0CF8 size 4 value 0x8000EA"), std::string::npos)
      << different.out;
  EXPECT_NE(different.out.find("  before it, both did:\n"), std::string::npos);
}

struct RefusedImage {
  const char* name;
  std::vector<std::string> (*arguments)(const TestDirectory& directory);
  std::string error;  // what the one line on standard error contains
};

void PrintTo(const RefusedImage& refused, std::ostream* out) {
  *out << refused.name;
}

class RefusedImageFileTest : public ::testing::TestWithParam<RefusedImage> {};

TEST_P(RefusedImageFileTest, IsOneLineWithStatusTwo) {
  TestDirectory directory;
  const TvxRun run = runTvx(GetParam().arguments(directory));
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(run.out.empty()) << run.out;
  EXPECT_EQ(run.err.rfind("tvx: ", 0), 0u) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_NE(run.err.find(GetParam().error), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Images, RefusedImageFileTest,
    ::testing::Values(
        RefusedImage{"Missing",
                     [](const TestDirectory& d) {
                       return std::vector<std::string>{"boot", "--cpu", "emulated", "--image", (d / "no.efi").string()};
                     },
                     "no.efi: cannot be read (No such file or directory)"},
        RefusedImage{"Directory",
                     [](const TestDirectory& d) {
                       return std::vector<std::string>{"diff", "--image", d.path().string()};
                     },
                     ": is a directory"},
        RefusedImage{"NotAnImage",
                     [](const TestDirectory& d) {
                       d.write("bad.map", "");
                       return std::vector<std::string>{"boot", "--cpu", "emulated", "--image",
                                                       d.write("bad.efi", "#!/bin/sh\n").string()};
                     },
                     "bad.efi: not a PE image: no MZ signature"},
        RefusedImage{"Empty",
                     [](const TestDirectory& d) {
                       d.write("empty.map", "");
                       return std::vector<std::string>{"boot", "--cpu", "emulated", "--image",
                                                       d.write("empty.efi", "").string()};
                     },
                     "empty.efi: the file ends inside the DOS header (0 bytes)"},
        RefusedImage{"Truncated",
                     [](const TestDirectory& d) {
                       fs::copy_file(fs::path(TVX_IA32_IMAGE_FILE).replace_extension(".map"), d / "cut.map");
                       fs::copy_file(TVX_IA32_IMAGE_FILE, d / "cut.efi");
                       fs::resize_file(d / "cut.efi", fs::file_size(d / "cut.efi") / 2);
                       return std::vector<std::string>{"diff", "--image", (d / "cut.efi").string()};
                     },
                     "cut.efi: section .text lies outside the file"},
        RefusedImage{
            "Huge",
            [](const TestDirectory& d) {
              // Sparse: refused by its size before a byte is read.
              std::ofstream(d / "huge.efi").close();
              fs::resize_file(d / "huge.efi", 4ull << 30);
              return std::vector<std::string>{"boot", "--cpu", "emulated", "--image", (d / "huge.efi").string()};
            },
            "huge.efi: is larger than 524288 bytes"},
        RefusedImage{"Fifo",
                     [](const TestDirectory& d) {
                       const fs::path fifo = d / "fifo.efi";
                       EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
                       return std::vector<std::string>{"diff", "--image", fifo.string()};
                     },
                     "fifo.efi: is not a regular file"},
        RefusedImage{"WithoutItsMap",
                     [](const TestDirectory& d) {
                       fs::copy_file(TVX_IA32_IMAGE_FILE, d / "lone.efi");
                       return std::vector<std::string>{"diff", "--image", (d / "lone.efi").string()};
                     },
                     "lone.map: cannot be read (No such file or directory)"},
        RefusedImage{"ImageForTheHostCpu",
                     [](const TestDirectory&) {
                       return std::vector<std::string>{"boot", "--image", TVX_IA32_IMAGE_FILE};
                     },
                     "--image applies to --cpu emulated only"},
        RefusedImage{"ProfileOfTheEmulatedCpu",
                     [](const TestDirectory&) {
                       return std::vector<std::string>{"boot", "--cpu", "emulated", "--profile"};
                     },
                     "--profile, --profile-folded and --profile-svg need --cpu host"},
        RefusedImage{"UnknownCpu",
                     [](const TestDirectory&) {
                       return std::vector<std::string>{"boot", "--cpu", "arm"};
                     },
                     "--cpu: arm not in {host,emulated}"}),
    [](const ::testing::TestParamInfo<RefusedImage>& param) { return std::string(param.param.name); });

// An emulator library the tool cannot use, named by $TVX_UNICORN_LIBRARY
// for the processes this test starts.
struct UnusableLibrary {
  const char* name;
  std::string library;
  std::string error;  // what the one line on standard error contains
};

void PrintTo(const UnusableLibrary& unusable, std::ostream* out) {
  *out << unusable.name;
}

class UnusableUnicornTest : public ::testing::TestWithParam<UnusableLibrary> {
 protected:
  void SetUp() override { ::setenv("TVX_UNICORN_LIBRARY", GetParam().library.c_str(), 1); }
  void TearDown() override { ::unsetenv("TVX_UNICORN_LIBRARY"); }
};

TEST_P(UnusableUnicornTest, RefusesTheEmulatedCpuOnOneLineAndBootsTheHostBuild) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"boot", "--cpu", "emulated"}, std::vector<std::string>{"diff"}}) {
    const TvxRun run = runTvx(arguments);
    EXPECT_EQ(run.status, 2) << arguments[0];
    EXPECT_TRUE(run.out.empty()) << run.out;
    EXPECT_EQ(run.err.rfind("tvx: the emulated processor needs the Unicorn library", 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_NE(run.err.find(GetParam().error), std::string::npos) << run.err;
  }
  // The host build needs no emulator: the library is opened only when asked for.
  const TvxRun host = runTvx({"boot"});
  EXPECT_EQ(host.status, 0) << host.err;
  EXPECT_NE(host.out.find("Boot 2: returned with Success (0x00000000)"), std::string::npos) << host.out;
}

INSTANTIATE_TEST_SUITE_P(
    Libraries, UnusableUnicornTest,
    ::testing::Values(UnusableLibrary{"Missing", "/nonexistent/libunicorn.so.2", "cannot open shared object file"},
                      // A library that loads but is not the emulator.
                      UnusableLibrary{"NotTheEmulator", "libm.so.6", "libm.so.6 has no uc_open"}),
    [](const ::testing::TestParamInfo<UnusableLibrary>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace tvx::testing

// The ./tvx wrapper in a stand-in checkout whose scripts/bootstrap and cmake
// only log their calls (a "build" copies the real tool, which makes the
// up-to-date check itself): it bootstraps and builds on first use and says
// so, runs a current build at once, and rebuilds when a source changes or is
// added or removed, once a call even when a source is dated in the future.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/cli/support/Files.h"
#include "tests/support/UniqueTempDirectory.h"

namespace {

namespace fs = std::filesystem;

using tvx::test::slurp;

void writeExecutable(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
  fs::permissions(path, fs::perms::owner_all, fs::perm_options::add);
}

class WrapperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = tvx::test::makeUniqueTempDirectory(
        "tvx-wrapper-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::create_directories(root / "bin");
    fs::copy_file(fs::path(TVX_SOURCE_DIR) / "tvx", root / "tvx");
    for (const char* dir : {"firmware", "sim", "cli", "scenarios", "cmake"}) {
      fs::create_directories(root / dir);
      std::ofstream(root / dir / "source.cpp") << "// a source\n";
    }
    fs::create_directories(root / "firmware" / "Library" / "Deep");
    std::ofstream(root / "firmware" / "Library" / "Deep" / "Deep.h") << "// a header\n";
    std::ofstream(root / "CMakeLists.txt") << "\n";
    std::ofstream(root / "CMakePresets.json") << "{}\n";
    writeExecutable(root / "scripts" / "bootstrap", "#!/bin/sh\necho bootstrap >>\"" + log().string() + "\"\n");
    // The stand-in cmake logs its call; configuring writes the cache, a build
    // copies the real tool.
    writeExecutable(root / "bin" / "cmake",
                    "#!/bin/sh\necho \"cmake $*\" >>\"" + log().string() +
                        "\"\n"
                        "case \"$1\" in\n"
                        "  --preset) mkdir -p build/release && touch build/release/CMakeCache.txt ;;\n"
                        "  --build) mkdir -p \"$2/cli\" && cp \"" TVX_BINARY
                        "\" \"$2/cli/tvx\" ;;\n"
                        "esac\n");
  }
  void TearDown() override { fs::remove_all(root); }

  fs::path log() const { return root / "calls.log"; }

  // Runs the wrapper with `arguments`; returns its standard error, standard
  // output in `out`.
  std::string run(std::string& out, const std::string& arguments = "--help") {
    fs::remove(log());
    const std::string command =
        "cd " + root.string() + " && PATH=" + (root / "bin").string() + ":$PATH ./tvx " + arguments + " >out 2>err";
    EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 0);
    out = slurp(root / "out");
    return slurp(root / "err");
  }
  static bool ranTheTool(const std::string& out) { return out.find("tvx: boot the TvxInitPeim module") == 0; }
  std::string calls() const { return fs::exists(log()) ? slurp(log()) : ""; }

  // Dates the last build a little in the past and every source before it,
  // so that only what changes now is newer than the build.
  void ageTheBuild() {
    const auto now = fs::file_time_type::clock::now();
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
      fs::last_write_time(entry.path(), now - std::chrono::seconds(20));
    }
    fs::last_write_time(root / "build" / "release" / ".tvx-sources-stamp", now - std::chrono::seconds(10));
  }

  fs::path root;
};

TEST_F(WrapperTest, BuildsOnFirstUseThenRunsACurrentBuildAtOnce) {
  std::string out;
  std::string err = run(out);
  EXPECT_NE(err.find("tvx: building"), std::string::npos) << err;
  EXPECT_NE(calls().find("bootstrap"), std::string::npos);
  EXPECT_NE(calls().find("cmake --preset release"), std::string::npos);
  EXPECT_NE(calls().find("cmake --build"), std::string::npos);
  EXPECT_TRUE(ranTheTool(out)) << out;

  err = run(out);
  EXPECT_EQ(err, "");
  EXPECT_EQ(calls(), "");  // neither bootstrap nor cmake
  EXPECT_TRUE(ranTheTool(out)) << out;
}

TEST_F(WrapperTest, AChangedOrAddedSourceRebuildsWithoutConfiguringAgain) {
  std::string out;
  run(out);
  struct Change {
    const char* what;
    void (*apply)(const fs::path& root);
  };
  const Change changes[] = {
      {"edited", [](const fs::path& r) { std::ofstream(r / "sim" / "source.cpp") << "// edited\n"; }},
      {"added", [](const fs::path& r) { std::ofstream(r / "firmware" / "New.cpp") << "\n"; }},
      {"removed", [](const fs::path& r) { fs::remove(r / "cli" / "source.cpp"); }},
      {"edited deep down",
       [](const fs::path& r) { std::ofstream(r / "firmware" / "Library" / "Deep" / "Deep.h") << "\n"; }},
      {"top-level file edited", [](const fs::path& r) { std::ofstream(r / "CMakeLists.txt") << "# edited\n"; }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    ageTheBuild();
    change.apply(root);
    const std::string err = run(out);
    EXPECT_NE(err.find("rebuilding"), std::string::npos) << err;
    EXPECT_NE(calls().find("cmake --build"), std::string::npos);
    EXPECT_EQ(calls().find("cmake --preset"), std::string::npos);
    EXPECT_TRUE(ranTheTool(out)) << out;
  }
}

// A source dated in the future stays newer than every build: each call
// rebuilds once and then runs the tool, instead of handing the call back
// and forth.
TEST_F(WrapperTest, ASourceDatedInTheFutureRebuildsOnceACall) {
  std::string out;
  run(out);
  fs::last_write_time(root / "sim" / "source.cpp", fs::file_time_type::clock::now() + std::chrono::hours(1));
  for (int call = 0; call < 2; ++call) {
    const std::string err = run(out);
    EXPECT_NE(err.find("rebuilding"), std::string::npos) << err;
    const std::string log = calls();
    EXPECT_EQ(log.find("cmake --build"), log.rfind("cmake --build")) << log;  // one build
    EXPECT_TRUE(ranTheTool(out)) << out;
  }
}

// The commands that boot the IA32 image (the emulated processor, tvx diff)
// build it after the tool when it is older than the sources; no other
// command builds it.
TEST_F(WrapperTest, TheImageIsBuiltOnlyForTheCommandsThatBootIt) {
  std::string out;
  run(out);
  EXPECT_EQ(calls().find("tvx_ia32_image"), std::string::npos);
  for (const char* arguments : {"boot --cpu emulated --help", "boot --cpu=emulated --help", "diff --help"}) {
    SCOPED_TRACE(arguments);
    run(out, arguments);
    const std::string log = calls();
    if (std::string(arguments) == "boot --cpu emulated --help") {
      EXPECT_NE(log.find("--target tvx_ia32_image -j"), std::string::npos) << log;
      EXPECT_EQ(log.find('\n'), log.size() - 1) << log;  // that build alone: the tool was current
    } else {
      EXPECT_EQ(log, "");
    }
  }
  ageTheBuild();
  std::ofstream(root / "firmware" / "source.cpp") << "// edited\n";
  run(out, "diff --help");
  const std::string log = calls();
  EXPECT_NE(log.find("--target tvx -j"), std::string::npos) << log;
  EXPECT_NE(log.find("--target tvx_ia32_image -j"), std::string::npos) << log;
  run(out);
  EXPECT_EQ(calls(), "");
}

// A file outside the sources, or a tool newer than the stamp, is no reason
// to rebuild: only the sources count.
TEST_F(WrapperTest, OnlyTheSourcesCount) {
  std::string out;
  run(out);
  fs::last_write_time(root / "build" / "release" / "cli" / "tvx",
                      fs::file_time_type::clock::now() + std::chrono::seconds(10));
  std::ofstream(root / "README.md") << "not a source\n";
  EXPECT_EQ(run(out), "");
  EXPECT_EQ(calls(), "");
  EXPECT_TRUE(ranTheTool(out)) << out;
}

}  // namespace

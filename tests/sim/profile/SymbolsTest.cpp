// Function names as a profile shows them: demangled and shortened, and
// looked up by address in the running program's own symbol table.
#include "sim/profile/Symbols.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

// Checks two routes to a readable function name: shortName cuts a raw linker symbol down as pure
// text, while nameOf finds the function around a code address in this program's own symbol table.
// The probe function gives nameOf a known target: C linkage makes its symbol equal its source
// name, and noinline asks the compiler to keep it as a real function. The last test asks one
// shared Symbols object from eight threads at once and compares what they got after all have
// joined.
extern "C" [[gnu::noinline]] int TvxSymbolsTestProbe(int value) {
  return value + 1;
}

namespace tvx::sim {
namespace {

// The name field becomes part of the generated test name, so it has to be unique and made of
// letters, digits or underscores.
struct NameCase {
  const char* name;
  const char* symbol;
  const char* shortName;
};

class ShortNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(ShortNameTest, DropsWhatTheProfileDoesNotNeed) {
  EXPECT_EQ(Symbols::shortName(GetParam().symbol), GetParam().shortName);
}

// The mangled C++ symbols expect the parameter list, template arguments and return type to go.
// _ZN12_GLOBAL__N_18OpenPageEt demangles to (anonymous namespace)::OpenPage(unsigned short) and
// must become OpenPage, while a named namespace stays.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShortNameTest,
    ::testing::Values(
        NameCase{"CFunction", "_ModuleEntryPoint", "_ModuleEntryPoint"},
        NameCase{"CClone", "OpenPage.part.0", "OpenPage"},
        NameCase{"CxxParameters", "_Z20PeimInitializeTarvexPvPPK16EFI_PEI_SERVICES", "PeimInitializeTarvex"},
        NameCase{"AnonymousNamespace", "_ZN12_GLOBAL__N_18OpenPageEt", "OpenPage"},
        NameCase{"TemplateWithReturnType", "_ZN12_GLOBAL__N_117LocateRequiredPpiI11TVX_FN0_PPIEEyPK8EFI_GUIDPPKT_",
                 "LocateRequiredPpi"},
        NameCase{"CxxClone", "_ZN12_GLOBAL__N_18OpenPageEt.isra.0", "OpenPage"},
        NameCase{"Namespaced", "_ZN3tvx3sim7Symbols9shortNameESt17basic_string_viewIcSt11char_traitsIcEE",
                 "tvx::sim::Symbols::shortName"}),
    [](const ::testing::TestParamInfo<NameCase>& param) { return std::string(param.param.name); });

TEST(SymbolsTest, NamesAFunctionOfThisProgramByAnAddressInsideIt) {
  const Symbols& symbols = Symbols::ofThisProgram();
  const auto* probe = reinterpret_cast<const char*>(&TvxSymbolsTestProbe);
  EXPECT_EQ(symbols.nameOf(probe), "TvxSymbolsTestProbe");
  // One byte past the start is still inside the function, so a lookup that matched start addresses
  // alone would fail here.
  EXPECT_EQ(symbols.nameOf(probe + 1), "TvxSymbolsTestProbe");
  EXPECT_EQ(symbols.nameOf(reinterpret_cast<const void*>(&Symbols::shortName)), "tvx::sim::Symbols::shortName");
  EXPECT_EQ(symbols.nameOf(nullptr).rfind("0x", 0), 0u);  // no symbol: the address
}

// Each thread keeps its own names: threads that ask at once, one of them
// first, get the names this thread gets, and each keeps its reference.
TEST(SymbolsTest, ThreadsAskingAtOnceGetTheSameNames) {
  const Symbols& symbols = Symbols::ofThisProgram();
  const void* probe = reinterpret_cast<const void*>(&TvxSymbolsTestProbe);
  const void* shortName = reinterpret_cast<const void*>(&Symbols::shortName);
  // Sized before any thread starts: each thread writes its own element and the vector never
  // reallocates, so no lock is needed.
  std::vector<std::string> seen(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    // The index is captured by value because the loop changes it while threads run. The rest is by
    // reference, which holds because all threads are joined before the locals end.
    threads.emplace_back([&, i] {
      const std::string& first = symbols.nameOf(i % 2 == 0 ? probe : shortName);
      const std::string& second = symbols.nameOf(i % 2 == 0 ? shortName : probe);
      // The first reference is read here, after a second lookup, so a lookup that moved or
      // overwrote stored names would show up as a wrong string.
      seen[i] = first + "," + second + "," + symbols.nameOf(i % 2 == 0 ? probe : shortName);
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i], i % 2 == 0 ? "TvxSymbolsTestProbe,tvx::sim::Symbols::shortName,TvxSymbolsTestProbe"
                                  : "tvx::sim::Symbols::shortName,TvxSymbolsTestProbe,tvx::sim::Symbols::shortName")
        << "thread " << i;
  }
}

}  // namespace
}  // namespace tvx::sim

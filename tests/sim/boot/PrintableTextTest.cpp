// Text from outside made safe for a terminal: printable runs pass whole,
// wherever they sit among the escapes.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "sim/boot/PrintableText.h"

namespace tvx::sim {
namespace {

// Runs printable over a table of texts and compares each result with the exact expected text.
// Printable ASCII, the backslash and valid UTF-8 pass unchanged, line ends and tabs become short
// escapes, and other controls or bad bytes become \xNN, one escape for each byte.
TEST(PrintableTextTest, EscapesControlsAndBadBytesBetweenPrintableRuns) {
  struct EscapeCase {
    const char* name;
    std::string_view text;
    std::string_view expected;
  };
  using namespace std::string_view_literals;
  // The sv suffix gives each text its full length, so the NUL case keeps all three of its bytes
  // instead of ending after the first.
  const EscapeCase cases[] = {
      {"empty", ""sv, ""sv},
      {"plain ASCII with a backslash", "ab \\ cd"sv, "ab \\ cd"sv},
      {"line ends and a tab inside a run", "a\nb\r\tc"sv, "a\\nb\\r\\tc"sv},
      {"a control character first and last", "\x01mid\x1B"sv, "\\x01mid\\x1B"sv},
      {"DEL ends a run",
       "ab\x7F"
       "cd"sv,
       "ab\\x7Fcd"sv},
      {"a NUL inside", "a\0b"sv, "a\\x00b"sv},
      {"valid UTF-8 between runs", "caf\xC3\xA9 ok"sv, "caf\xC3\xA9 ok"sv},
      {"a C1 control", "x\xC2\x85y"sv, "x\\xC2\\x85y"sv},
      {"a byte that is not UTF-8", "x\xFFy"sv, "x\\xFFy"sv},
  };
  for (const EscapeCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(printable(c.text), c.expected);
  }
}

}  // namespace
}  // namespace tvx::sim

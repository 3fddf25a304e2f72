// The direct reader of plain TOML against toml++: whatever it reads must be
// the document toml++ builds (values, types, integer bases, inline tables),
// and whatever it cannot be sure of it leaves to toml++, so that invalid
// text still fails with toml++'s message.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "sim/boot/Scenario.h"
#include "sim/boot/TomlDocument.h"

namespace tvx::sim {
namespace {

// Both documents printed as TOML: equal text means equal keys, values,
// types, integer bases and inline tables.
std::string printed(const toml::table& table) {
  std::ostringstream out;
  out << toml::toml_formatter(table);
  return out.str();
}

// Requires that the direct reader accepts the text and that its document matches the one toml++
// builds. The function returns void because the fatal assertion needs it; a failure there leaves
// only this function, and the caller goes on.
void expectSameAsToml(std::string_view text) {
  const std::optional<toml::table> plain = readPlainToml(text);
  // An empty result means the reader declined the text, so this must stop before plain is
  // dereferenced below.
  ASSERT_TRUE(plain.has_value()) << "left to toml++";
  const toml::table reference = toml::parse(text, std::string_view{});
  EXPECT_TRUE(*plain == reference);
  // The printed form also shows how a value was written, such as an integer's base, so a 0x10 that
  // came back as a plain 16 is caught here.
  EXPECT_EQ(printed(*plain), printed(reference));
}

TEST(TomlDocumentTest, TheShippedScenariosAreReadDirectlyAsTomlReadsThem) {
  expectSameAsToml(defaultScenarioText());
  const std::filesystem::path scenarios = std::filesystem::path(TVX_SOURCE_DIR) / "scenarios";
  // Walks the directory, so a new scenario file is covered without being listed here.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(scenarios)) {
    if (entry.path().extension() != ".toml") continue;
    // Binary mode keeps the line ends as they are on disk.
    std::ifstream file(entry.path(), std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    SCOPED_TRACE(entry.path().string());
    // A scenario file that is valid but uses a form left to toml++, such as a float or a dotted
    // key, fails here, because it is no longer read directly.
    expectSameAsToml(text.str());
  }
}

struct TomlCase {
  // Used as the test's name, so it must be unique and hold only letters, digits and underscores.
  const char* name;
  const char* text;
  bool plain;  // read directly (else left to toml++)
};

void PrintTo(const TomlCase& c, std::ostream* out) {
  *out << c.name;
}

// Nesting deep enough to exhaust a recursive reader's stack is refused by
// toml++ with its message, never read directly.
TEST(TomlDocumentTest, DeepNestingGoesToToml) {
  for (const auto& [open, close] : {std::pair{'[', ']'}, std::pair{'{', '}'}}) {
    std::string text = "a = ";
    // The brackets give "a = [[[1]]]" and the braces "a = {b = {b = 1}}", each 100000 levels deep.
    // Apart from the depth the text is well formed, so depth alone is the reason to refuse it.
    for (int i = 0; i < 100000; ++i) text += open == '[' ? "[" : "{b = ";
    text += "1";
    for (int i = 0; i < 100000; ++i) text += close;
    text += "\n";
    EXPECT_FALSE(readPlainToml(text).has_value());
    EXPECT_THROW(parseTomlDocument(text, "deep.toml"), toml::parse_error);
  }
  // The counterpart to the deep texts: both numbers sit four levels down, in arrays and inline
  // tables mixed, and must still be read directly.
  std::string shallow = "a = [[[[1]]], {b = {c = [2]}}]\n";
  expectSameAsToml(shallow);
}

class TomlDocumentCaseTest : public ::testing::TestWithParam<TomlCase> {};

TEST_P(TomlDocumentCaseTest, IsReadDirectlyOnlyWhereTheDocumentIsTomls) {
  const TomlCase& c = GetParam();
  // A plain case must match toml++ in full, which the helper checks. The rest of the test is for
  // text that the direct reader must decline.
  if (c.plain) {
    expectSameAsToml(c.text);
    return;
  }
  EXPECT_FALSE(readPlainToml(c.text).has_value());
  // Through parseTomlDocument the text fares as toml++ alone has it fare.
  std::string expected;
  std::string seen;
  try {
    expected = printed(toml::parse(std::string_view(c.text), std::string_view("case.toml")));
  } catch (const toml::parse_error& error) {
    // Success and failure both end up as one string, the printed document or the error's
    // description, so a single comparison covers valid and invalid cases. The prefix keeps an
    // error from passing for a document.
    expected = std::string("error: ") + std::string(error.description());
  }
  try {
    seen = printed(parseTomlDocument(c.text, "case.toml"));
  } catch (const toml::parse_error& error) {
    seen = std::string("error: ") + std::string(error.description());
  }
  // Fails if one side accepts the text and the other refuses it, or if both refuse it with
  // different messages.
  EXPECT_EQ(seen, expected);
}

// Many cases come in pairs on either side of a limit. 9223372036854775807 is read directly and one
// more is not; 0x7FFFFFFFFFFFFFFF is, 0x8000000000000000 is not; 29 February is in 2024 but not in
// 2023. A false flag does not mean invalid text: floats, dotted keys and offset times are valid,
// and toml++ must then give the document.
INSTANTIATE_TEST_SUITE_P(
    Cases, TomlDocumentCaseTest,
    ::testing::Values(
        // What scenario files hold.
        TomlCase{"Integers", "a = 0\nb = -12\nc = +7\nd = 1_000\ne = 0xDEAD_beef\nf = 0o17\ng = 0b1010\n", true},
        TomlCase{"IntegerLimits", "max = 9223372036854775807\nmin = -9223372036854775808\nhex = 0x7FFFFFFFFFFFFFFF\n",
                 true},
        TomlCase{"HexLeadingZeroes", "a = 0x0000\nb = 0x00FF\n", true},
        TomlCase{"EverySimpleEscape", "a = \"\\\"\\\\\\n\\t\\r\\b\\f\"\n", true},
        TomlCase{"Booleans", "yes = true\nno = false\n", true},
        TomlCase{"Strings", "a = \"x\\\"y\\\\z\\n\\t\"\nb = 'C:\\path'\nc = \"\"\nd = \"tab\there\"\n", true},
        TomlCase{"CommentsAndBlankLines", "# top\n\n  a = 1   # after\n\t\n[t] # header\nb = 2\n# end", true},
        TomlCase{"WindowsLineEnds", "a = 1\r\n[t]\r\nb = [1,\r\n 2]\r\n", true},
        TomlCase{"Tables", "[a]\nx = 1\n[a.b]\ny = 2\n[ c . d ]\nz = 3\n[c]\nw = 4\n", true},
        TomlCase{"ArraysOfTables", "[[w]]\no = 1\n[w.sub]\nk = 1\n[[w]]\no = 2\n[w.sub]\nk = 2\n[[p.q]]\nr = 1\n",
                 true},
        TomlCase{"ArraysOverLines", "a = [\n  1,  # one\n  2,\n]\nb = []\nc = [[1, 2], ['x'], [true]]\n", true},
        TomlCase{"InlineTables", "bars = [{index = 4, kind = \"io\"}, {index = 0, size = 0x1000}]\ne = {}\n", true},
        TomlCase{"DigitKeys", "[asic.function.4]\npresent = false\n1234 = 5\n", true},
        TomlCase{"NoLineEndAtTheEnd", "a = 1", true},
        TomlCase{"LocalDateTimes", "a = 2025-06-02T08:30:00\nb = [2024-02-29T23:59:59, 0000-01-01T00:00:00]\n", true},
        // Valid, but for toml++ to read.
        TomlCase{"Float", "a = 1.5\n", false}, TomlCase{"Exponent", "a = 1e3\n", false},
        TomlCase{"Date", "when = 1979-05-27T07:32:00Z\n", false},
        TomlCase{"DateTimeWithOffset", "when = 2025-06-02T08:30:00+01:00\n", false},
        TomlCase{"DateTimeWithFraction", "when = 2025-06-02T08:30:00.5\n", false},
        TomlCase{"DateTimeWithSpace", "when = 2025-06-02 08:30:00\n", false},
        TomlCase{"LocalDate", "when = 2025-06-02\n", false}, TomlCase{"UnicodeEscape", "a = \"\\u0041\"\n", false},
        TomlCase{"MultiLineString", "a = \"\"\"\nline\"\"\"\n", false},
        TomlCase{"MultiLineLiteral", "a = '''\nline'''\n", false}, TomlCase{"QuotedKey", "\"a b\" = 1\n", false},
        TomlCase{"DottedKey", "a.b = 1\n", false}, TomlCase{"NonAsciiComment", "a = 1 # caf\xC3\xA9\n", false},
        TomlCase{"Infinity", "a = -inf\n", false},
        // Invalid: toml++ reports each.
        TomlCase{"DuplicateKey", "a = 1\na = 2\n", false}, TomlCase{"TableTwice", "[a]\n[a]\n", false},
        TomlCase{"KeyThenTable", "[a]\nb = 1\n[a.b]\n", false},
        TomlCase{"ExtendsInlineTable", "a = {b = 1}\n[a.c]\n", false},
        TomlCase{"DefinesInlineTable", "a = {}\n[a]\n", false},
        TomlCase{"AppendsToStaticArray", "a = []\n[[a]]\n", false},
        TomlCase{"TableOverArrayOfTables", "[[a]]\n[a]\n", false},
        TomlCase{"ArrayOfTablesOverTable", "[a.b]\n[[a]]\n", false}, TomlCase{"LeadingZero", "a = 012\n", false},
        TomlCase{"SignedHex", "a = -0x1\n", false}, TomlCase{"UpperCasePrefix", "a = 0X1\n", false},
        TomlCase{"EmptyHex", "a = 0x\n", false}, TomlCase{"DoubleUnderscore", "a = 1__0\n", false},
        TomlCase{"TrailingUnderscore", "a = 10_\n", false}, TomlCase{"Overflow", "a = 9223372036854775808\n", false},
        TomlCase{"HexOverflow", "a = 0x8000000000000000\n", false},
        TomlCase{"NegativeOverflow", "a = -9223372036854775809\n", false},
        TomlCase{"LongNumeral", "a = 0x00000000000000000000000000000000000000000000000000000000000000000001\n", false},
        TomlCase{"MissingValue", "a =\n", false}, TomlCase{"TwoValuesOnALine", "a = 1 b = 2\n", false},
        TomlCase{"ArrayWithoutComma", "a = [1 2]\n", false}, TomlCase{"ArrayLeadingComma", "a = [,1]\n", false},
        TomlCase{"InlineTableTrailingComma", "a = {b = 1,}\n", false},
        TomlCase{"InlineTableOverLines", "a = {b = 1,\n c = 2}\n", false},
        TomlCase{"InlineTableDuplicate", "a = {b = 1, b = 2}\n", false},
        TomlCase{"UnclosedString", "a = \"abc\n", false}, TomlCase{"UnknownEscape", "a = \"\\q\"\n", false},
        TomlCase{"UnclosedHeader", "[a\n", false}, TomlCase{"SpacedArrayHeader", "[[a] ]\n", false},
        TomlCase{"LoneCarriageReturn", "a = 1\rb = 2\n", false}, TomlCase{"ControlCharacter", "a = 1 # \x01\n", false},
        TomlCase{"BareWord", "a = yes\n", false}, TomlCase{"NoLeapDay", "a = 2023-02-29T00:00:00\n", false},
        TomlCase{"HourPastTheDay", "a = 2023-01-01T24:00:00\n", false},
        TomlCase{"MonthThirteen", "a = 2023-13-01T00:00:00\n", false}),
    [](const ::testing::TestParamInfo<TomlCase>& test) { return std::string(test.param.name); });

// Code points that toml++'s whitespace test once took to a point it marks
// unreachable (each range's ends, and 'é' between them): outside a string
// each is an error with toml++'s message, never undefined behaviour; inside
// a string or a comment it is text.
TEST(TomlDocumentTest, NonAsciiCodePointsOutsideStringsAreErrors) {
  // Each character is tried in places where TOML expects a key or the end of a line, and then
  // where free text is allowed.
  for (const char* character : {"\u00A1", "\u00E9", "\u01FF", "\u0499", "\u2C5E", "\u3057", "\uFB26", "\uFEFE"}) {
    SCOPED_TRACE(character);
    // The three texts put the character alone in the document, after a finished value, and at the
    // start of a key below a table header.
    for (const std::string& text : {std::string(character), "a = 1 " + std::string(character) + "\n",
                                    "[t]\n" + std::string(character) + "b = 2\n"}) {
      EXPECT_THROW(parseTomlDocument(text, "case.toml"), toml::parse_error);
    }
    // The same character stands in the string and in the comment behind it, so one parse covers
    // both places where it is allowed.
    const toml::table inside =
        parseTomlDocument("a = \"" + std::string(character) + "\" # " + character + "\n", "case.toml");
    // A missing key would give the empty string, which equals none of the characters, so the check
    // cannot pass by accident.
    EXPECT_EQ(inside["a"].value_or(std::string()), std::string(character));
  }
}

}  // namespace
}  // namespace tvx::sim

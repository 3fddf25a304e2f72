// The direct reader of plain TOML, and toml++ for everything else. The
// reader accepts only what it can read exactly as toml++ does; at the first
// byte it is not sure of it gives the whole text to toml++, so that a
// document it returns is the one toml++ would have built, and every error is
// reported by toml++.
#include "sim/boot/TomlDocument.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <unordered_set>
#include <utility>

namespace tvx::sim {

namespace {

// Thrown inside the reader when the text needs toml++.
struct NeedsToml {};

// The escapes of a basic string the reader knows (a \u or \U needs toml++).
struct Escape {
  char written;
  char meant;
};
constexpr Escape kEscapes[] = {{'"', '"'},  {'\\', '\\'}, {'n', '\n'}, {'t', '\t'},
                               {'r', '\r'}, {'b', '\b'},  {'f', '\f'}};

// Far longer than any 64-bit integer needs, and shorter than toml++ reads.
constexpr std::size_t kLongestNumeral = 64;

// How deep arrays and inline tables may nest before the text goes to
// toml++, which has its own limit: the reader recurses once per level.
constexpr unsigned kDeepestNesting = 32;

class PlainTomlReader {
 public:
  explicit PlainTomlReader(std::string_view text) : text_(text) {}

  toml::table read() {
    // Only printable ASCII, tabs and line ends: toml++ checks the encoding
    // and the characters comments and strings may hold.
    for (std::size_t i = 0; i < text_.size(); ++i) {
      const auto c = static_cast<unsigned char>(text_[i]);
      if (c >= 0x20 && c < 0x7F) continue;  // the common case first: one test
      const bool lineEnd = c == '\n' || (c == '\r' && i + 1 < text_.size() && text_[i + 1] == '\n');
      if (c != '\t' && !lineEnd) throw NeedsToml{};
    }
    toml::table root;
    toml::table* current = &root;
    while (true) {
      skipBlanks();
      if (atEnd()) break;
      const char c = peek();
      if (c == '\n' || c == '\r' || c == '#') {
        endLine();
      } else if (c == '[') {
        current = header(root);
        endLine();
      } else {
        keyValue(*current);
        endLine();
      }
    }
    return root;
  }

 private:
  bool atEnd() const { return pos_ >= text_.size(); }
  char peek(std::size_t ahead = 0) const { return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0'; }
  void expect(char c) {
    if (peek() != c || atEnd()) throw NeedsToml{};
    ++pos_;
  }
  void skipBlanks() {
    while (!atEnd() && (peek() == ' ' || peek() == '\t')) ++pos_;
  }
  void skipComment() {
    if (peek() != '#') return;
    const std::size_t end = text_.find('\n', pos_);
    pos_ = end == std::string_view::npos ? text_.size() : end;
  }
  // Blanks, comments and line ends, as between the values of an array.
  void skipSpace() {
    while (true) {
      skipBlanks();
      skipComment();
      if (peek() == '\r' && peek(1) == '\n') {
        pos_ += 2;
      } else if (peek() == '\n') {
        ++pos_;
      } else {
        return;
      }
    }
  }
  // What may follow a header or a key/value pair: blanks, a comment, the
  // line's end.
  void endLine() {
    skipBlanks();
    skipComment();
    if (atEnd()) return;
    if (peek() == '\r') ++pos_;
    expect('\n');
  }

  static bool bareKeyCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  }
  std::string_view bareKey() {
    const std::size_t start = pos_;
    while (!atEnd() && bareKeyCharacter(peek())) ++pos_;
    if (pos_ == start) throw NeedsToml{};  // a quoted key, or none
    return text_.substr(start, pos_ - start);
  }

  // [a.b.c] or [[a.b.c]]: the table the following pairs go into.
  toml::table* header(toml::table& root) {
    expect('[');
    const bool arrayOfTables = peek() == '[';
    if (arrayOfTables) ++pos_;
    toml::table* table = &root;
    while (true) {
      skipBlanks();
      const std::string_view key = bareKey();
      skipBlanks();
      if (peek() == '.') {
        ++pos_;
        table = &descend(*table, key);
        continue;
      }
      expect(']');
      if (arrayOfTables) expect(']');
      return arrayOfTables ? &appendTable(*table, key) : &defineTable(*table, key);
    }
  }

  // A table a header passes through on its way: created (implicitly) when
  // absent; the last table of an array of tables.
  toml::table& descend(toml::table& parent, std::string_view key) {
    toml::node* node = parent.get(key);
    if (node == nullptr) {
      toml::table* created = parent.insert(key, toml::table{}).first->second.as_table();
      implicit_.insert(created);
      return *created;
    }
    if (toml::table* table = node->as_table(); table != nullptr && !table->is_inline()) return *table;
    if (toml::array* array = node->as_array(); array != nullptr && tableArrays_.contains(array)) {
      return *array->back().as_table();
    }
    throw NeedsToml{};
  }

  // The table a [header] defines: new, or one only passed through so far.
  toml::table& defineTable(toml::table& parent, std::string_view key) {
    toml::node* node = parent.get(key);
    if (node == nullptr) return *parent.insert(key, toml::table{}).first->second.as_table();
    toml::table* table = node->as_table();
    if (table == nullptr || implicit_.erase(table) == 0) throw NeedsToml{};
    return *table;
  }

  // The next table of a [[header]]'s array.
  toml::table& appendTable(toml::table& parent, std::string_view key) {
    toml::node* node = parent.get(key);
    toml::array* array = nullptr;
    if (node == nullptr) {
      array = parent.insert(key, toml::array{}).first->second.as_array();
      tableArrays_.insert(array);
    } else {
      array = node->as_array();
      if (array == nullptr || !tableArrays_.contains(array)) throw NeedsToml{};
    }
    array->push_back(toml::table{});
    return *array->back().as_table();
  }

  void keyValue(toml::table& table) {
    const std::string_view key = bareKey();
    skipBlanks();
    expect('=');  // a dotted key needs toml++
    skipBlanks();
    if (table.contains(key)) throw NeedsToml{};
    insertValue(table, key);
  }

  void insertValue(toml::table& table, std::string_view key) {
    readValue([&](auto&& value) { table.insert(key, std::forward<decltype(value)>(value)); });
  }
  void pushValue(toml::array& array) {
    readValue([&](auto&& value) { array.push_back(std::forward<decltype(value)>(value)); });
  }
  // The value that starts here, handed to `put` as its toml++ type.
  template <typename Put>
  void readValue(Put&& put) {
    switch (peek()) {
      case '"':
      case '\'':
        put(string());
        return;
      case '[':
        put(array());
        return;
      case '{':
        put(inlineTable());
        return;
      case 't':
      case 'f':
        put(boolean());
        return;
      default:
        if (dateTimeAhead()) {
          put(dateTime());
        } else {
          put(integer());
        }
        return;
    }
  }

  // After a number or a boolean: something that ends a value.
  void expectValueEnd() const {
    const char c = peek();
    if (!atEnd() && c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != ',' && c != ']' && c != '}' && c != '#')
      throw NeedsToml{};
  }

  bool boolean() {
    bool value = false;
    if (text_.substr(pos_, 4) == "true") {
      value = true;
      pos_ += 4;
    } else if (text_.substr(pos_, 5) == "false") {
      pos_ += 5;
    } else {
      throw NeedsToml{};
    }
    expectValueEnd();
    return value;
  }

  static int digitValue(char c, unsigned radix) {
    int value = 99;
    if (c >= '0' && c <= '9') value = c - '0';
    if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
    return value < static_cast<int>(radix) ? value : -1;
  }

  // Decimal, 0x, 0o or 0b digits with single underscores between them, as
  // an int64 (a minus sign allows one more), marked with its base as toml++
  // marks it.
  toml::value<int64_t> integer() {
    const std::size_t start = pos_;
    bool negative = false;
    bool signed_ = false;
    if (peek() == '+' || peek() == '-') {
      negative = peek() == '-';
      signed_ = true;
      ++pos_;
    }
    unsigned radix = 10;
    if (peek() == '0' && (peek(1) == 'x' || peek(1) == 'o' || peek(1) == 'b')) {
      if (signed_) throw NeedsToml{};
      radix = peek(1) == 'x' ? 16 : peek(1) == 'o' ? 8 : 2;
      pos_ += 2;
    } else if (peek() == '0' && (digitValue(peek(1), 10) >= 0 || peek(1) == '_')) {
      throw NeedsToml{};  // a leading zero
    }
    const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
    uint64_t value = 0;
    bool digit = false;  // the last character read was a digit
    while (!atEnd()) {
      const char c = peek();
      if (c == '_') {
        if (!digit) throw NeedsToml{};
        digit = false;
        ++pos_;
        continue;
      }
      const int d = digitValue(c, radix);
      if (d < 0) break;
      if (value > (limit - static_cast<uint64_t>(d)) / radix) throw NeedsToml{};
      value = value * radix + static_cast<uint64_t>(d);
      digit = true;
      ++pos_;
    }
    // toml++ refuses numerals longer than its look-back buffer.
    if (!digit || pos_ - start > kLongestNumeral) throw NeedsToml{};
    expectValueEnd();
    toml::value<int64_t> number(negative ? static_cast<int64_t>(0 - value) : static_cast<int64_t>(value));
    if (radix == 16) number.flags(toml::value_flags::format_as_hexadecimal);
    if (radix == 8) number.flags(toml::value_flags::format_as_octal);
    if (radix == 2) number.flags(toml::value_flags::format_as_binary);
    return number;
  }

  // YYYY-MM-DDTHH:MM:SS, a local date and time as a scenario gives the
  // clock's (an offset, fractions of a second or another separator need
  // toml++), checked as toml++ checks it.
  bool dateTimeAhead() const { return twoDigits(0) && twoDigits(2) && peek(4) == '-'; }
  bool twoDigits(std::size_t ahead) const {
    return digitValue(peek(ahead), 10) >= 0 && digitValue(peek(ahead + 1), 10) >= 0;
  }
  unsigned field(std::size_t ahead) const {
    if (!twoDigits(ahead)) throw NeedsToml{};
    return static_cast<unsigned>(digitValue(peek(ahead), 10) * 10 + digitValue(peek(ahead + 1), 10));
  }
  toml::date_time dateTime() {
    const unsigned year = field(0) * 100 + field(2);
    const unsigned month = field(5);
    const unsigned day = field(8);
    const unsigned hour = field(11);
    const unsigned minute = field(14);
    const unsigned second = field(17);
    if (peek(7) != '-' || peek(10) != 'T' || peek(13) != ':' || peek(16) != ':') throw NeedsToml{};
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    const unsigned days = month == 2                                              ? (leap ? 29 : 28)
                          : month == 4 || month == 6 || month == 9 || month == 11 ? 30
                                                                                  : 31;
    if (month < 1 || month > 12 || day < 1 || day > days || hour > 23 || minute > 59 || second > 59) throw NeedsToml{};
    pos_ += 19;
    expectValueEnd();
    return toml::date_time{toml::date{year, month, day}, toml::time{hour, minute, second}};
  }

  // A one-line basic string with the simple escapes, or a one-line literal
  // string.
  std::string string() {
    const char quote = peek();
    if (peek(1) == quote && peek(2) == quote) throw NeedsToml{};  // a multi-line string
    ++pos_;
    std::string value;
    while (true) {
      if (atEnd()) throw NeedsToml{};
      const char c = text_[pos_++];
      if (c == quote) return value;
      if (c == '\n' || c == '\r') throw NeedsToml{};
      if (c != '\\' || quote == '\'') {
        value.push_back(c);
        continue;
      }
      const char escaped = atEnd() ? '\0' : text_[pos_++];
      const auto* known = std::find_if(std::begin(kEscapes), std::end(kEscapes),
                                       [&](const Escape& escape) { return escape.written == escaped; });
      if (known == std::end(kEscapes)) throw NeedsToml{};
      value.push_back(known->meant);
    }
  }

  // Entered once per array or inline table being read.
  struct Nested {
    explicit Nested(unsigned& depth) : depth_(depth) {
      if (++depth_ > kDeepestNesting) throw NeedsToml{};
    }
    ~Nested() { --depth_; }
    Nested(const Nested&) = delete;
    Nested& operator=(const Nested&) = delete;
    unsigned& depth_;
  };

  toml::array array() {
    const Nested nested(depth_);
    expect('[');
    toml::array values;
    while (true) {
      skipSpace();
      if (peek() == ']') break;
      pushValue(values);
      skipSpace();
      if (peek() == ',') {
        ++pos_;
        continue;
      }
      if (peek() != ']') throw NeedsToml{};
      break;
    }
    ++pos_;
    return values;
  }

  // { key = value, ... } on one line, without a trailing comma.
  toml::table inlineTable() {
    const Nested nested(depth_);
    expect('{');
    toml::table table;
    table.is_inline(true);
    skipBlanks();
    if (peek() == '}') {
      ++pos_;
      return table;
    }
    while (true) {
      skipBlanks();
      const std::string_view key = bareKey();
      skipBlanks();
      expect('=');
      skipBlanks();
      if (table.contains(key)) throw NeedsToml{};
      insertValue(table, key);
      skipBlanks();
      if (peek() == ',') {
        ++pos_;
        continue;
      }
      expect('}');
      return table;
    }
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  unsigned depth_ = 0;
  // Tables only named on the way to another so far, and the arrays
  // [[headers]] made: what later headers may extend (never an inline table).
  std::unordered_set<const toml::table*> implicit_;
  std::unordered_set<const toml::array*> tableArrays_;
};

}  // namespace

std::optional<toml::table> readPlainToml(std::string_view text) {
  try {
    return PlainTomlReader(text).read();
  } catch (const NeedsToml&) {
    return std::nullopt;
  }
}

toml::table parseTomlDocument(std::string_view text, const std::string& sourceName) {
  if (std::optional<toml::table> plain = readPlainToml(text)) return std::move(*plain);
  return toml::parse(text, sourceName);
}

}  // namespace tvx::sim

// Argument unpacking and print-library formatting of debug messages.
#include "sim/pei/FormatDecoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "sim/common/StatusText.h"

namespace tvx::sim {

namespace {

// Formats debug messages from a format string and a packed argument area. walkFormat splits the
// format into literals and directives, takes each directive's arguments from the area in order and
// hands the pieces to a visitor. MessageWriter is the visitor that produces text, passing each
// directive to appendDirective, which reads pointed-at strings, GUIDs and times through
// GuestMemory. LayoutReader collects flags, width and precision on the way, and padFrom applies
// the width to what was appended.
bool isSkipped(char c) {
  return c == '.' || c == '-' || c == '+' || c == ' ' || (c >= '0' && c <= '9');
}

uint64_t readLittleEndian(std::span<const uint8_t> bytes) {
  if constexpr (std::endian::native == std::endian::little) {
    // The arguments are 4 or 8 bytes: one load each.
    if (bytes.size() == sizeof(uint32_t)) {
      uint32_t narrow = 0;
      std::memcpy(&narrow, bytes.data(), sizeof narrow);
      return narrow;
    }
    if (bytes.size() == sizeof(uint64_t)) {
      uint64_t wide = 0;
      std::memcpy(&wide, bytes.data(), sizeof wide);
      return wide;
    }
  }
  // Handles the other sizes, such as the 2-byte GUID and year fields, from the last byte down: 34
  // 12 gives 0x12, then 0x1234.
  uint64_t value = 0;
  for (std::size_t i = bytes.size(); i-- > 0;) value = value << 8 | bytes[i];
  return value;
}

// The index of the next "%" at or after `from`, or the format's size.
std::size_t nextPercent(std::string_view format, std::size_t from) {
  const void* found = std::memchr(format.data() + from, '%', format.size() - from);
  return found != nullptr ? static_cast<std::size_t>(static_cast<const char*>(found) - format.data()) : format.size();
}

// Clamping after each digit keeps a long run of digits from overflowing and bounds the padding a
// format can ask for.
std::size_t clampField(uint64_t value) {
  return static_cast<std::size_t>(std::min<uint64_t>(value, kMaxFieldWidth));
}

// Reads one flag, digit or "*" value into the layout, as the print library
// does: a "0" before any width digit is the zero flag, digits after "." are
// the precision, a negative "*" width means left-aligned and a negative "*"
// precision means none.
class LayoutReader {
 public:
  explicit LayoutReader(FieldLayout& layout) : layout_(layout) {}

  void character(char c) {
    if (c == '-') {
      layout_.left = true;
    } else if (c == '+') {
      layout_.plus = true;
    } else if (c == ' ') {
      // In "%05d" the 0 is the flag and 5 the width; in "%10d" the 1 has already set widthDigits_,
      // so the 0 makes the width 10.
      layout_.space = true;
    } else if (c == '0' && !inPrecision_ && !widthDigits_) {
      layout_.zero = true;
    } else if (c >= '0' && c <= '9') {
      const unsigned digit = static_cast<unsigned>(c - '0');
      if (inPrecision_) {
        layout_.precision = clampField(uint64_t{layout_.precision.value_or(0)} * 10 + digit);
      } else {
        layout_.width = clampField(uint64_t{layout_.width} * 10 + digit);
        widthDigits_ = true;
      }
    } else if (c == '.') {
      inPrecision_ = true;
      // A "." without digits therefore means precision 0, not no precision.
      layout_.precision = 0;
    }
  }

  void star(uint32_t raw) {
    // Widening to 64 bits lets the most negative 32-bit value be negated below without overflow. A
    // raw width of 0xFFFFFFFB is -5, which gives left alignment and width 5.
    const int64_t value = static_cast<int32_t>(raw);
    if (inPrecision_) {
      layout_.precision = value < 0 ? std::nullopt : std::optional<std::size_t>(clampField(value));
    } else {
      layout_.left = layout_.left || value < 0;
      layout_.width = clampField(static_cast<uint64_t>(value < 0 ? -value : value));
      // A later "0" then counts as a digit and not as the zero flag.
      widthDigits_ = true;
    }
  }

 private:
  FieldLayout& layout_;
  bool inPrecision_ = false;
  bool widthDigits_ = false;
};

// Characters of UTF-8 text (continuation bytes do not count).
std::size_t displayLength(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Pads what was appended to `out` since `start` to the layout's width.
void padFrom(std::string& out, std::size_t start, const FieldLayout& layout) {
  // Width is a minimum: longer text is never cut. It counts characters, not bytes, so multi-byte
  // UTF-8 text still lines up.
  if (layout.width == 0) return;
  const std::size_t length = displayLength(std::string_view(out).substr(start));
  if (length >= layout.width) return;
  if (layout.left) {
    out.append(layout.width - length, ' ');
  } else {
    out.insert(start, layout.width - length, ' ');
  }
}

void appendPadded(std::string& out, std::string_view text, const FieldLayout& layout) {
  const std::size_t start = out.size();
  out.append(text);
  padFrom(out, start, layout);
}

// Splits the code into groups of 6 bits behind a lead byte that tells the length: 0x20AC becomes
// E2 82 AC.
void appendUtf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | code >> 6));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | code >> 12));
    out.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | code >> 18));
    out.push_back(static_cast<char>(0x80 | (code >> 12 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

void appendUtf16AsUtf8(std::string& out, std::u16string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const uint32_t unit = text[i];
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      // Each half of the pair gives 10 bits: D83D DE00 is 0x10000 + 0xF400 + 0x200 = 0x1F600. The
      // extra increment below skips the second half.
      appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (unit >= 0xD800 && unit < 0xE000) {
      appendUtf8(out, 0xFFFD);  // a lone surrogate
    } else {
      appendUtf8(out, unit);
    }
  }
}

void appendHexAddress(std::string& out, uint64_t address) {
  std::array<char, 16> digits{};
  const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), address, 16).ptr;
  out += "0x";
  for (const char* c = digits.data(); c != end; ++c) out.push_back(*c >= 'a' ? static_cast<char>(*c - 'a' + 'A') : *c);
}

void appendUnreadable(std::string& out, const char* what, uint64_t address) {
  out += "<unreadable ";
  out += what;
  out += " at ";
  appendHexAddress(out, address);
  out += '>';
}

// Builds sign, zeros and digits separately, because zeros from the precision or the zero flag
// belong between the sign and the digits. It pads its own output, so the caller must not rely on a
// later step for that.
void appendNumber(std::string& out, const FormatDirective& directive, unsigned pointerSize) {
  const uint64_t raw = *directive.argument;
  const char type = directive.type;
  const FieldLayout& layout = directive.layout;
  const bool isSigned = type == 'd' || type == 'i';
  bool negative = false;
  uint64_t magnitude = 0;
  if (type == 'p') {
    magnitude = raw;
  } else if (directive.wide) {
    negative = isSigned && static_cast<int64_t>(raw) < 0;
    // Negating in unsigned arithmetic is defined even for the most negative value, whose magnitude
    // does not fit the signed type.
    magnitude = negative ? ~raw + 1 : raw;
  } else {
    // Without "l" only the low 32 bits count, and the sign is taken from bit 31: 0xFFFFFFFB prints
    // as -5 with "%d".
    const auto narrow = static_cast<uint32_t>(raw);
    negative = isSigned && static_cast<int32_t>(narrow) < 0;
    magnitude = negative ? uint64_t{~narrow + 1u} : uint64_t{narrow};
  }

  std::array<char, 24> digitBuffer{};
  const bool hex = type == 'x' || type == 'X' || type == 'p';
  char* digitsEnd =
      std::to_chars(digitBuffer.data(), digitBuffer.data() + digitBuffer.size(), magnitude, hex ? 16 : 10).ptr;
  // to_chars writes lowercase hex, which only "%x" keeps.
  if (type != 'x') {
    for (char* c = digitBuffer.data(); c != digitsEnd; ++c) {
      if (*c >= 'a' && *c <= 'f') *c = static_cast<char>(*c - 'a' + 'A');
    }
  }
  const std::size_t digitCount = static_cast<std::size_t>(digitsEnd - digitBuffer.data());
  std::size_t minimumDigits = layout.precision.value_or(0);
  // Pointers show their full size, 8 digits for 4-byte pointers and 16 for 8-byte ones.
  if (type == 'p') minimumDigits = std::max<std::size_t>(minimumDigits, 2 * pointerSize);

  const char sign = negative ? '-' : (isSigned && layout.plus) ? '+' : (isSigned && layout.space) ? ' ' : 0;
  std::size_t zeros = minimumDigits > digitCount ? minimumDigits - digitCount : 0;
  const std::size_t signLength = sign != 0 ? 1 : 0;
  // Left alignment or a precision turns the zero flag off. For "%06d" and -42 the zeros are 6 - 1
  // - 2 = 3, giving "-00042".
  if (layout.zero && !layout.left && !layout.precision && signLength + zeros + digitCount < layout.width) {
    zeros = layout.width - signLength - digitCount;
  }

  const std::size_t start = out.size();
  if (sign != 0) out.push_back(sign);
  out.append(zeros, '0');
  out.append(digitBuffer.data(), digitCount);
  padFrom(out, start, layout);
}

void appendGuidAt(std::string& out, uint64_t address, const GuestMemory& memory) {
  if (address == 0) {
    out += "<null guid>";
    return;
  }
  const auto bytes = memory.readBytes(address, 16);
  if (!bytes || bytes->size() != 16) {
    appendUnreadable(out, "guid", address);
    return;
  }
  const std::vector<uint8_t>& b = *bytes;
  char text[37];
  // The first three GUID fields are little-endian numbers, while the last eight bytes print in
  // memory order. The text is 36 characters, so 37 bytes hold it with its NUL.
  std::snprintf(text, sizeof text, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                static_cast<unsigned>(readLittleEndian(std::span(b).subspan(0, 4))),
                static_cast<unsigned>(readLittleEndian(std::span(b).subspan(4, 2))),
                static_cast<unsigned>(readLittleEndian(std::span(b).subspan(6, 2))), b[8], b[9], b[10], b[11], b[12],
                b[13], b[14], b[15]);
  out += text;
}

void appendTimeAt(std::string& out, uint64_t address, const GuestMemory& memory) {
  // EFI_TIME: Year (UINT16), Month, Day, Hour, Minute, Second, ... (16 bytes).
  if (address == 0) {
    out += "<null time>";
    return;
  }
  const auto bytes = memory.readBytes(address, 16);
  if (!bytes || bytes->size() != 16) {
    appendUnreadable(out, "time", address);
    return;
  }
  const std::vector<uint8_t>& b = *bytes;
  char text[48];
  // Prints month, day, year, hour and minute; the year is the first two bytes, so E8 07 is 0x07E8
  // = 2024.
  std::snprintf(text, sizeof text, "%02d/%02d/%04d  %02d:%02d", b[2], b[3],
                static_cast<int>(readLittleEndian(std::span(b).subspan(0, 2))), b[4], b[5]);
  out += text;
}

// Formats the pieces of a walk straight into the output buffer.
class MessageWriter final : public FormatVisitor {
 public:
  MessageWriter(std::string& out, const GuestMemory& memory, unsigned pointerSize)
      : out_(out), memory_(memory), pointerSize_(pointerSize) {}
  void literal(std::string_view text) override { out_.append(text); }
  void directive(const FormatDirective& directive) override { appendDirective(out_, directive, memory_, pointerSize_); }

 private:
  std::string& out_;
  const GuestMemory& memory_;
  unsigned pointerSize_;
};

}  // namespace

// This decides how far the walk advances, so a wrong size would shift every later argument. 0
// means the directive takes no argument, as for "%%" and letters not listed; "l" widens only the
// numeric types and pointers.
std::size_t argumentBytes(char type, bool wide, unsigned pointerSize) {
  switch (type) {
    case 'p':
      return wide ? 8 : pointerSize;
    case 'X':
    case 'x':
    case 'd':
      return wide ? 8 : 4;
    case 's':
    case 'S':
    case 'a':
    case 'g':
    case 't':
    case 'c':
    case 'r':
      return pointerSize;
    default:
      return 0;
  }
}

// Arguments have no tags, so they can only be found by walking from the start. On an argument that
// does not fit it returns the reason at once; the visitor has by then seen the pieces before it.
std::optional<std::string> walkFormat(std::string_view format, std::span<const uint8_t> area, unsigned pointerSize,
                                      FormatVisitor& visitor) {
  std::size_t offset = 0;
  // Whether `size` more bytes of the stream are there; why not, when not.
  auto fits = [&](std::size_t size) { return size <= area.size() - std::min(offset, area.size()); };
  auto pastTheArea = [&](std::size_t size, std::string_view directiveText) {
    return "argument of \"" + std::string(directiveText) + "\" at byte " + std::to_string(offset) + " (" +
           std::to_string(size) + " bytes) runs past the " + std::to_string(area.size()) + "-byte argument area";
  };
  // Reads `size` bytes of the stream, which fit.
  auto take = [&](std::size_t size) {
    const uint64_t value = readLittleEndian(area.subspan(offset, size));
    offset += size;
    return value;
  };

  std::size_t i = 0;
  while (i < format.size()) {
    if (format[i] != '%') {
      const std::size_t end = nextPercent(format, i + 1);
      visitor.literal(format.substr(i, end - i));
      i = end;
      continue;
    }

    FormatDirective directive;
    LayoutReader layout(directive.layout);
    std::size_t j = i + 1;
    // Flags, digits, "l" and "*" are accepted in any order until another character ends the
    // directive and becomes its type.
    for (; j < format.size(); ++j) {
      const char c = format[j];
      if (isSkipped(c)) {
        layout.character(c);
      } else if (c == 'l' || c == 'L') {
        directive.wide = true;
      } else if (c == '*') {
        // A "*" takes 4 bytes before the value it formats: "%*d" reads its width first, then the
        // number.
        if (!fits(4)) return pastTheArea(4, format.substr(i, j + 1 - i));
        layout.star(static_cast<uint32_t>(take(4)));
      } else {
        break;
      }
    }
    if (j == format.size()) {  // a "%" that ends the format takes nothing
      directive.text = format.substr(i);
      // The visitor still gets the text, but the type stays unset, so appendDirective writes
      // nothing for it.
      visitor.directive(directive);
      break;
    }
    directive.type = format[j];
    directive.text = format.substr(i, j + 1 - i);
    if (const std::size_t size = argumentBytes(directive.type, directive.wide, pointerSize); size != 0) {
      if (!fits(size)) return pastTheArea(size, directive.text);
      directive.argument = take(size);
    }
    visitor.directive(directive);
    i = j + 1;
  }
  return std::nullopt;
}

void appendDirective(std::string& out, const FormatDirective& directive, const GuestMemory& memory,
                     unsigned pointerSize) {
  if (directive.type == 0) return;
  if (directive.type == '%') {
    out.push_back('%');
    return;
  }
  // An unknown type is written back as "%" and its letter, without flags or width: "%5u" gives
  // "%u".
  if (!directive.argument) {
    out.push_back('%');
    out.push_back(directive.type);
    return;
  }

  const FieldLayout& layout = directive.layout;
  const uint64_t value = *directive.argument;
  const std::size_t start = out.size();
  switch (directive.type) {
    case 'd':
    case 'x':
    case 'X':
    case 'p':
      appendNumber(out, directive, pointerSize);
      return;
    case 'a': {
      if (value == 0) {
        out += "<null string>";
      } else if (!memory.appendAscii(out, value, layout.precision.value_or(kGuestStringCap))) {
        appendUnreadable(out, "string", value);
      }
      break;
    }
    case 's':
    case 'S': {
      if (value == 0) {
        out += "<null string>";
      } else if (const auto text = memory.readUtf16(value, layout.precision.value_or(kGuestStringCap))) {
        appendUtf16AsUtf8(out, *text);
      } else {
        appendUnreadable(out, "string", value);
      }
      break;
    }
    case 'c':
      // Only the low 16 bits are used. A zero character adds nothing itself, but a width still
      // pads it with spaces.
      if (const uint32_t code = static_cast<uint32_t>(value & 0xFFFF); code != 0) appendUtf8(out, code);
      break;
    case 'g':
      appendGuidAt(out, value, memory);
      break;
    case 't':
      appendTimeAt(out, value, memory);
      break;
    case 'r':
      appendPadded(out, statusName(canonicalStatus(value, pointerSize)), layout);
      return;
    default:
      out.push_back('%');
      out.push_back(directive.type);
      return;
  }
  // Strings, characters, GUIDs and times are padded here, including their null and unreadable
  // markers; the cases that return above have dealt with the width themselves.
  padFrom(out, start, layout);
}

std::optional<std::string> appendMessage(std::string& out, std::string_view format, std::span<const uint8_t> area,
                                         const GuestMemory& memory, unsigned pointerSize) {
  const std::size_t start = out.size();
  MessageWriter writer(out, memory, pointerSize);
  std::optional<std::string> error = walkFormat(format, area, pointerSize, writer);
  // Removes the pieces written before the error, so the caller's buffer ends as it was on entry.
  if (error) out.resize(start);
  return error;
}

}  // namespace tvx::sim

// Argument unpacking and print-library formatting of debug messages.
#include "sim/pei/FormatDecoder.h"

#include <algorithm>
#include <cstdio>

#include "sim/common/StatusText.h"

namespace tvx::sim {

namespace {

bool isSkipped(char c) {
  return c == '.' || c == '-' || c == '+' || c == ' ' || (c >= '0' && c <= '9');
}

uint64_t readLittleEndian(std::span<const uint8_t> bytes) {
  uint64_t value = 0;
  for (std::size_t i = bytes.size(); i-- > 0;) value = value << 8 | bytes[i];
  return value;
}

// The flags, width and precision of a directive, as the print library reads them.
struct FieldLayout {
  bool left = false;
  bool plus = false;
  bool space = false;
  bool zero = false;
  bool comma = false;
  std::size_t width = 0;
  std::optional<std::size_t> precision;
};

std::size_t clampField(uint64_t value) {
  return static_cast<std::size_t>(std::min<uint64_t>(value, kMaxFieldWidth));
}

FieldLayout parseLayout(const FormatDirective& directive) {
  FieldLayout layout;
  bool inPrecision = false;
  bool widthDigits = false;
  std::size_t star = 0;
  // Between the "%" and the type character.
  const std::string_view body =
      std::string_view(directive.text).substr(1, directive.text.size() - (directive.type != 0 ? 2 : 1));
  for (char c : body) {
    if (c == '-') {
      layout.left = true;
    } else if (c == '+') {
      layout.plus = true;
    } else if (c == ' ') {
      layout.space = true;
    } else if (c == ',') {
      layout.comma = true;
    } else if (c == '0' && !inPrecision && !widthDigits) {
      layout.zero = true;
    } else if (c >= '0' && c <= '9') {
      std::size_t& target = inPrecision ? *layout.precision : layout.width;
      target = clampField(uint64_t{target} * 10 + static_cast<unsigned>(c - '0'));
      if (!inPrecision) widthDigits = true;
    } else if (c == '.') {
      inPrecision = true;
      layout.precision = 0;
    } else if (c == '*') {
      const int64_t value = star < directive.stars.size() ? static_cast<int32_t>(directive.stars[star]) : 0;
      ++star;
      if (inPrecision) {
        layout.precision = value < 0 ? std::nullopt : std::optional<std::size_t>(clampField(value));
      } else {
        layout.left = layout.left || value < 0;
        layout.width = clampField(static_cast<uint64_t>(value < 0 ? -value : value));
        widthDigits = true;
      }
    }
  }
  return layout;
}

// Characters of UTF-8 text (continuation bytes do not count).
std::size_t displayLength(const std::string& text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string pad(std::string text, const FieldLayout& layout) {
  const std::size_t length = displayLength(text);
  if (length >= layout.width) return text;
  const std::string fill(layout.width - length, ' ');
  return layout.left ? text + fill : fill + text;
}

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

std::string utf16ToUtf8(const std::u16string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const uint32_t unit = text[i];
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (unit >= 0xD800 && unit < 0xE000) {
      appendUtf8(out, 0xFFFD);  // a lone surrogate
    } else {
      appendUtf8(out, unit);
    }
  }
  return out;
}

std::string hexText(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(value));
  return text;
}

std::string formatNumber(const FormatDirective& directive, const FieldLayout& layout, unsigned pointerSize) {
  const uint64_t raw = *directive.argument;
  const char type = directive.type;
  const bool isSigned = type == 'd' || type == 'i';
  bool negative = false;
  uint64_t magnitude = 0;
  if (type == 'p') {
    magnitude = raw;
  } else if (directive.wide) {
    negative = isSigned && static_cast<int64_t>(raw) < 0;
    magnitude = negative ? ~raw + 1 : raw;
  } else {
    const auto narrow = static_cast<uint32_t>(raw);
    negative = isSigned && static_cast<int32_t>(narrow) < 0;
    magnitude = negative ? uint64_t{~narrow + 1u} : uint64_t{narrow};
  }

  std::string digits;
  if (type == 'x' || type == 'X' || type == 'p') {
    digits = hexText(magnitude);
    if (type == 'x')
      std::transform(digits.begin(), digits.end(), digits.begin(),
                     [](char c) { return static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c); });
  } else {
    digits = std::to_string(magnitude);
  }
  std::size_t minimumDigits = layout.precision.value_or(0);
  if (type == 'p') minimumDigits = std::max<std::size_t>(minimumDigits, 2 * pointerSize);
  if (digits.size() < minimumDigits) digits.insert(0, minimumDigits - digits.size(), '0');
  if (layout.comma && (type == 'd' || type == 'i' || type == 'u')) {
    for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, 1, ',');
  }

  std::string sign;
  if (negative) {
    sign = "-";
  } else if (isSigned && layout.plus) {
    sign = "+";
  } else if (isSigned && layout.space) {
    sign = " ";
  }
  if (layout.zero && !layout.left && !layout.precision && sign.size() + digits.size() < layout.width) {
    digits.insert(0, layout.width - sign.size() - digits.size(), '0');
  }
  return pad(sign + digits, layout);
}

std::string hexAddress(uint64_t address) {
  return "0x" + hexText(address);
}

std::string formatGuidAt(uint64_t address, const GuestMemory& memory) {
  if (address == 0) return "<null guid>";
  const auto bytes = memory.readBytes(address, 16);
  if (!bytes || bytes->size() != 16) return "<unreadable guid at " + hexAddress(address) + ">";
  const std::vector<uint8_t>& b = *bytes;
  char text[37];
  std::snprintf(text, sizeof text, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                static_cast<unsigned>(readLittleEndian(std::span(b).subspan(0, 4))),
                static_cast<unsigned>(readLittleEndian(std::span(b).subspan(4, 2))),
                static_cast<unsigned>(readLittleEndian(std::span(b).subspan(6, 2))), b[8], b[9], b[10], b[11], b[12],
                b[13], b[14], b[15]);
  return text;
}

std::string formatTimeAt(uint64_t address, const GuestMemory& memory) {
  // EFI_TIME: Year (UINT16), Month, Day, Hour, Minute, Second, ... (16 bytes).
  if (address == 0) return "<null time>";
  const auto bytes = memory.readBytes(address, 16);
  if (!bytes || bytes->size() != 16) return "<unreadable time at " + hexAddress(address) + ">";
  const std::vector<uint8_t>& b = *bytes;
  char text[48];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d  %02d:%02d", b[2], b[3],
                static_cast<int>(readLittleEndian(std::span(b).subspan(0, 2))), b[4], b[5]);
  return text;
}

}  // namespace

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

UnpackedFormat unpackArguments(std::string_view format, std::span<const uint8_t> area, unsigned pointerSize) {
  UnpackedFormat result;
  std::size_t offset = 0;
  // Reads `size` bytes of the stream, or notes the overrun.
  auto take = [&](std::size_t size, const FormatDirective& directive) -> std::optional<uint64_t> {
    if (size > area.size() - std::min(offset, area.size())) {
      result.error = "argument of \"" + directive.text + "\" at byte " + std::to_string(offset) + " (" +
                     std::to_string(size) + " bytes) runs past the " + std::to_string(area.size()) +
                     "-byte argument area";
      return std::nullopt;
    }
    const uint64_t value = readLittleEndian(area.subspan(offset, size));
    offset += size;
    return value;
  };

  std::string literal;
  std::size_t i = 0;
  while (i < format.size()) {
    if (format[i] != '%') {
      literal.push_back(format[i++]);
      continue;
    }
    if (!literal.empty()) result.pieces.push_back({std::move(literal), std::nullopt});
    literal.clear();

    FormatDirective directive;
    directive.text = "%";
    std::size_t j = i + 1;
    for (; j < format.size(); ++j) {
      const char c = format[j];
      if (isSkipped(c)) {
        directive.text.push_back(c);
      } else if (c == 'l' || c == 'L') {
        directive.wide = true;
        directive.text.push_back(c);
      } else if (c == '*') {
        directive.text.push_back(c);
        const auto width = take(4, directive);
        if (!width) {
          result.bytesUsed = offset;
          return result;
        }
        directive.stars.push_back(static_cast<uint32_t>(*width));
      } else {
        break;
      }
    }
    if (j == format.size()) {  // a "%" that ends the format takes nothing
      result.pieces.push_back({"", std::move(directive)});
      i = j;
      break;
    }
    directive.type = format[j];
    directive.text.push_back(format[j]);
    if (const std::size_t size = argumentBytes(directive.type, directive.wide, pointerSize); size != 0) {
      directive.argument = take(size, directive);
      if (!directive.argument) {
        result.bytesUsed = offset;
        return result;
      }
    }
    result.pieces.push_back({"", std::move(directive)});
    i = j + 1;
  }
  if (!literal.empty()) result.pieces.push_back({std::move(literal), std::nullopt});
  result.bytesUsed = offset;
  return result;
}

std::string formatDirective(const FormatDirective& directive, const GuestMemory& memory, unsigned pointerSize) {
  if (directive.type == 0) return "";
  if (directive.type == '%') return "%";
  if (!directive.argument) return std::string("%") + directive.type;

  const FieldLayout layout = parseLayout(directive);
  const uint64_t value = *directive.argument;
  const std::size_t maxLength = layout.precision.value_or(kGuestStringCap);
  switch (directive.type) {
    case 'd':
    case 'i':
    case 'u':
    case 'x':
    case 'X':
    case 'p':
      return formatNumber(directive, layout, pointerSize);
    case 'a': {
      if (value == 0) return pad("<null string>", layout);
      const auto text = memory.readAscii(value, maxLength);
      return pad(text ? *text : "<unreadable string at " + hexAddress(value) + ">", layout);
    }
    case 's':
    case 'S': {
      if (value == 0) return pad("<null string>", layout);
      const auto text = memory.readUtf16(value, maxLength);
      return pad(text ? utf16ToUtf8(*text) : "<unreadable string at " + hexAddress(value) + ">", layout);
    }
    case 'c': {
      std::string text;
      if (const uint32_t code = static_cast<uint32_t>(value & 0xFFFF); code != 0) appendUtf8(text, code);
      return pad(std::move(text), layout);
    }
    case 'g':
      return pad(formatGuidAt(value, memory), layout);
    case 't':
      return pad(formatTimeAt(value, memory), layout);
    case 'r':
      return pad(statusName(canonicalStatus(value, pointerSize)), layout);
    default:
      return std::string("%") + directive.type;
  }
}

std::string formatMessage(const UnpackedFormat& unpacked, const GuestMemory& memory, unsigned pointerSize) {
  std::string text;
  for (const FormatPiece& piece : unpacked.pieces) {
    text += piece.directive ? formatDirective(*piece.directive, memory, pointerSize) : piece.literal;
  }
  return text;
}

}  // namespace tvx::sim

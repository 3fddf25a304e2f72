// Parsing the TOML of scenario and default-image files. Scenario files use a
// plain part of TOML (tables, arrays of tables, bare keys, integers,
// booleans, simple strings, arrays, inline tables), and toml++ spends most
// of a parse on reading its input one code point at a time. A direct reader
// builds the same document for text inside that part; any other text (a
// float, a date, an escape it does not know, a quoted or dotted key, any
// error) goes to toml++, whose document and error messages stay the ones
// users see.
#pragma once

#include "sim/boot/Toml.h"

#include <optional>
#include <string>
#include <string_view>

namespace tvx::sim {

// The document `text` holds; throws toml::parse_error as toml::parse does.
toml::table parseTomlDocument(std::string_view text, const std::string& sourceName);

// The document as the direct reader builds it, or nullopt when the text
// needs toml++ (for tests: what it returns must equal toml++'s document).
std::optional<toml::table> readPlainToml(std::string_view text);

}  // namespace tvx::sim

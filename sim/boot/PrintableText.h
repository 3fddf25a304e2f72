// Text from outside (scenario names, file names, error messages) made safe
// to show on a terminal: control characters are written as escapes, so that
// a message stays on one line and no raw control sequence reaches the
// terminal.
#pragma once

#include <string>
#include <string_view>

namespace tvx::sim {

// text with \n, \r and \t as those escapes, every other C0 or C1 control
// character, DEL and each byte that is not part of valid UTF-8 as \xHH.
// Printable characters, including backslashes, pass unchanged.
std::string printable(std::string_view text);

}  // namespace tvx::sim

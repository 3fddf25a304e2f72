// How a harness reports what it found: one line on standard error, then an
// abort, which libFuzzer records as a crash with its input and which fails
// a replay.
#pragma once

#include <string>

namespace tvx::fuzz {

[[noreturn]] void finding(const std::string& what);

}  // namespace tvx::fuzz

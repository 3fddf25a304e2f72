// A directory of a test's own under the system's temporary directory.
// Named after the test but made unique, so that the test runs of two
// checkouts on one machine (or two runs of one) never share or remove each
// other's files.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace tvx::test {

// Creates "<tmp>/<prefix>-XXXXXX" with mkdtemp and returns its path; a '/'
// in the prefix (a parameterised test's name) becomes '-'.
inline std::filesystem::path makeUniqueTempDirectory(std::string prefix) {
  for (char& c : prefix) {
    if (c == '/') c = '-';
  }
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot create a test directory " + pattern);
  }
  return pattern;
}

}  // namespace tvx::test

// Reporting a finding.
#include "fuzz/support/Finding.h"

#include <cstdio>
#include <cstdlib>

namespace tvx::fuzz {

void finding(const std::string& what) {
  std::fprintf(stderr, "finding: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

}  // namespace tvx::fuzz

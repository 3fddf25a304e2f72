// Verdict names as the result lines carry them.
#include <array>
#include <optional>

#include "sim/campaign/Campaign.h"

namespace tvx::sim {

namespace {
// Maps verdicts to their names and back through one table. Both directions use the enumerator's
// number as the index, so this order must follow the enum; an unknown name gives nullopt.
constexpr std::array<std::string_view, 3> kVerdictNames = {"pass", "fail", "error"};
}

std::string_view verdictName(Verdict verdict) {
  return kVerdictNames[static_cast<std::size_t>(verdict)];
}

std::optional<Verdict> verdictNamed(std::string_view name) {
  for (std::size_t i = 0; i < kVerdictNames.size(); ++i) {
    if (kVerdictNames[i] == name) return static_cast<Verdict>(i);
  }
  return std::nullopt;
}

}  // namespace tvx::sim

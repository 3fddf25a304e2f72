// The scenario files compiled into the tool, by name.
#include "sim/boot/ScenarioFilesEmbedded.h"

namespace tvx::embedded {
// Hands out scenario text linked into the program as byte arrays, as views onto those arrays
// instead of copies.
extern const unsigned char DefaultScenario[];
extern const unsigned long DefaultScenarioSize;
extern const unsigned char DefaultBinaryDefaults[];
extern const unsigned long DefaultBinaryDefaultsSize;
}  // namespace tvx::embedded

namespace tvx::sim {

namespace {

// The size has to be passed in: the arrays are declared above without a bound, so sizeof cannot
// give it, and no terminating NUL is looked for.
std::string_view text(const unsigned char* bytes, unsigned long size) {
  return {reinterpret_cast<const char*>(bytes), size};
}

}  // namespace

std::optional<std::string_view> embeddedScenarioFile(std::string_view name) {
  if (name == "flash/default-binary.toml")
    return text(embedded::DefaultBinaryDefaults, embedded::DefaultBinaryDefaultsSize);
  return std::nullopt;
}

std::string_view embeddedDefaultScenario() {
  return text(embedded::DefaultScenario, embedded::DefaultScenarioSize);
}

}  // namespace tvx::sim

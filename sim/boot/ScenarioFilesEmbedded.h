// The files the embedded default server names (its flash defaults), compiled
// in with it from scenarios/.
#pragma once

#include <optional>
#include <string_view>

namespace tvx::sim {

// The text of the embedded file called `name`, or nullopt.
std::optional<std::string_view> embeddedScenarioFile(std::string_view name);

// The embedded default server's own text (scenarios/default.toml).
std::string_view embeddedDefaultScenario();

}  // namespace tvx::sim

// Test support for scenario tables: a scenario text that must be refused,
// with the one-line error it must give.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "sim/boot/Scenario.h"

namespace tvx::sim {

struct BadTable {
  std::string name;     // the case's name in test names
  std::string text;     // the scenario
  std::string message;  // the whole one-line error
};

// gtest prints a case by its name, not as bytes.
inline void PrintTo(const BadTable& table, std::ostream* out) {
  *out << table.name;
}

// Parses table.text as "bad.toml" and expects exactly table.message.
inline void expectRefused(const BadTable& table) {
  try {
    parseScenario(table.text, "bad.toml");
    ADD_FAILURE() << "accepted";
  } catch (const ScenarioError& error) {
    EXPECT_EQ(std::string(error.what()), table.message);
  }
}

}  // namespace tvx::sim

// The one measuring step of the benchmarks that count bus accesses.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "sim/boot/BootSession.h"

namespace tvx::bench {

// Runs step with the server bound; returns the bus accesses it made. A step
// that ends the boot (a hang when the session's clock or access budget runs
// out over many iterations) measures nothing, and stops the benchmark.
inline uint64_t measured(tvx::sim::BootSession& session, const std::function<void()>& step) {
  const uint64_t before = session.machine().accessCounts().total();
  if (const std::optional<tvx::sim::BootEnded> ended = session.run(step)) {
    throw std::logic_error(std::string("the measured step ended the boot: ") + ended->what());
  }
  return session.machine().accessCounts().total() - before;
}

}  // namespace tvx::bench

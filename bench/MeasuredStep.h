// The one measuring step of the benchmarks that count bus accesses.
#pragma once

#include <cstdint>
#include <functional>

#include "sim/boot/BootSession.h"

namespace tvx::bench {

// Runs step with the server bound; returns the bus accesses it made.
inline uint64_t measured(tvx::sim::BootSession& session, const std::function<void()>& step) {
  const uint64_t before = session.machine().accessCounts().total();
  session.run(step);
  return session.machine().accessCounts().total() - before;
}

}  // namespace tvx::bench

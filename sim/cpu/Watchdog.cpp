// The watchdog thread.
#include "sim/cpu/Watchdog.h"

#include "sim/cpu/UnicornEngine.h"

namespace tvx::sim {

// Starts a thread that sleeps until the limit passes, when it sets fired_ and stops the engine, or
// until the destructor sets finished_ and joins it.
Watchdog::Watchdog(UnicornEngine& engine, std::chrono::milliseconds limit) : engine_(engine) {
  thread_ = std::thread([this, limit] {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate is checked before sleeping, so an earlier notify is not lost.
    if (!done_.wait_for(lock, limit, [this] { return finished_; })) {
      fired_ = true;
      engine_.stop();
    }
  });
}

Watchdog::~Watchdog() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    finished_ = true;
  }
  done_.notify_one();
  thread_.join();
}

bool Watchdog::fired() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return fired_;
}

}  // namespace tvx::sim

// A limit on the host time that one run of the emulator may take: a thread
// that waits for the limit (without polling) and stops the emulator when it
// passes. A guest that loops without bus accesses meets neither the
// virtual-time limit nor the access budget; this ends it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace tvx::sim {

class UnicornEngine;

class Watchdog {
 public:
  // Starts watching `engine` for `limit`.
  Watchdog(UnicornEngine& engine, std::chrono::milliseconds limit);
  // Stops watching (the run is over).
  ~Watchdog();
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  // True when the limit passed and the emulator was stopped for it.
  bool fired() const;

 private:
  UnicornEngine& engine_;
  mutable std::mutex mutex_;
  std::condition_variable done_;
  bool finished_ = false;
  bool fired_ = false;
  std::thread thread_;
};

}  // namespace tvx::sim

// The binding of a CallRecorder to the calling thread: while one is bound,
// the compiler's function hooks (__cyg_profile_func_enter/exit, called by
// every function of the instrumented firmware objects) feed it; with none
// bound they return at once.
#pragma once

#include "sim/profile/CallRecorder.h"

namespace tvx::sim {

class ScopedCallRecording {
 public:
  // Binds `recorder` (may be null: no recording) until the object dies; the
  // previous binding comes back then.
  explicit ScopedCallRecording(CallRecorder* recorder);
  ~ScopedCallRecording();
  ScopedCallRecording(const ScopedCallRecording&) = delete;
  ScopedCallRecording& operator=(const ScopedCallRecording&) = delete;

 private:
  CallRecorder* previous_;
};

}  // namespace tvx::sim

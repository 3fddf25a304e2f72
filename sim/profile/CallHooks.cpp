// The function entry and exit hooks that -finstrument-functions calls. They
// are not instrumented themselves (this file is not built with the flag).
#include "sim/profile/CallHooks.h"

namespace tvx::sim {

namespace {
thread_local CallRecorder* tRecorder = nullptr;
}

ScopedCallRecording::ScopedCallRecording(CallRecorder* recorder) : previous_(tRecorder) {
  tRecorder = recorder;
}

ScopedCallRecording::~ScopedCallRecording() {
  tRecorder = previous_;
}

}  // namespace tvx::sim

extern "C" {

void __cyg_profile_func_enter(void* function, void* callSite);
void __cyg_profile_func_exit(void* function, void* callSite);

void __cyg_profile_func_enter(void* function, void* /*callSite*/) {
  if (tvx::sim::CallRecorder* recorder = tvx::sim::tRecorder) recorder->enter(function);
}

void __cyg_profile_func_exit(void* function, void* /*callSite*/) {
  if (tvx::sim::CallRecorder* recorder = tvx::sim::tRecorder) recorder->exit(function);
}

}  // extern "C"

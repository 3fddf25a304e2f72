// The per-thread binding of the current boot.
#include "sim/common/BootContext.h"

#include <stdexcept>

namespace tvx::sim {

// Holds one boot pointer per thread. ScopedBootBinding saves the pointer it finds and its
// destructor puts it back, so nested bindings must end in reverse order on the thread that made
// them.
thread_local constinit BootContext* tBoundBoot = nullptr;

BootContext& currentBoot() {
  if (tBoundBoot == nullptr) throw std::logic_error("no simulated boot is bound to this thread");
  return *tBoundBoot;
}

bool hasCurrentBoot() {
  return tBoundBoot != nullptr;
}

ScopedBootBinding::ScopedBootBinding(BootContext& context) : previous_(tBoundBoot) {
  tBoundBoot = &context;
}

ScopedBootBinding::~ScopedBootBinding() {
  tBoundBoot = previous_;
}

}  // namespace tvx::sim

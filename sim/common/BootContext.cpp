// The per-thread binding of the current boot.
#include "sim/common/BootContext.h"

#include <stdexcept>

namespace tvx::sim {

namespace {
thread_local BootContext* tCurrentBoot = nullptr;
}

BootContext& currentBoot() {
  if (tCurrentBoot == nullptr) throw std::logic_error("no simulated boot is bound to this thread");
  return *tCurrentBoot;
}

bool hasCurrentBoot() {
  return tCurrentBoot != nullptr;
}

ScopedBootBinding::ScopedBootBinding(BootContext& context) : previous_(tCurrentBoot) {
  tCurrentBoot = &context;
}

ScopedBootBinding::~ScopedBootBinding() {
  tCurrentBoot = previous_;
}

}  // namespace tvx::sim

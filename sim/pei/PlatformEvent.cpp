// Platform events go to the current boot's PEI core.
#include "sim/pei/PlatformEvent.h"

#include <utility>

#include "sim/common/BootContext.h"
#include "sim/pei/PeiCore.h"

namespace tvx::sim {

void recordPlatformEvent(std::string text) {
  if (!hasCurrentBoot() || currentBoot().pei == nullptr) return;
  currentBoot().pei->recordEvent(std::move(text));
}

}  // namespace tvx::sim

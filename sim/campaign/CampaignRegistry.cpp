// The list of campaigns.
#include "sim/campaign/CampaignRegistry.h"

#include <array>

#include "sim/campaign/FaultCampaign.h"
#include "sim/campaign/PowerCutCampaign.h"

namespace tvx::sim {

// Keeps one fixed array of pointers to the campaign singletons, built on the first call and alive
// until exit, which findCampaign searches in order for an exact name.
std::span<const Campaign* const> campaigns() {
  static const std::array<const Campaign*, 2> kCampaigns = {&faultCampaign(), &powerCutCampaign()};
  return kCampaigns;
}

const Campaign* findCampaign(std::string_view name) {
  for (const Campaign* campaign : campaigns()) {
    if (campaign->name() == name) return campaign;
  }
  return nullptr;
}

}  // namespace tvx::sim

// The list of campaigns.
#include "sim/campaign/CampaignRegistry.h"

#include <array>

#include "sim/campaign/FaultCampaign.h"

namespace tvx::sim {

std::span<const Campaign* const> campaigns() {
  static const std::array<const Campaign*, 1> kCampaigns = {&faultCampaign()};
  return kCampaigns;
}

const Campaign* findCampaign(std::string_view name) {
  for (const Campaign* campaign : campaigns()) {
    if (campaign->name() == name) return campaign;
  }
  return nullptr;
}

}  // namespace tvx::sim

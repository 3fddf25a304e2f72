// Every campaign the tool runs, by name. A new campaign is one more entry
// in CampaignRegistry.cpp.
#pragma once

#include <span>
#include <string_view>

#include "sim/campaign/Campaign.h"

namespace tvx::sim {

std::span<const Campaign* const> campaigns();
// The campaign of that name, or null.
const Campaign* findCampaign(std::string_view name);

}  // namespace tvx::sim

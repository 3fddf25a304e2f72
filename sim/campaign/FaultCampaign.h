// The fault campaign: boots the scenario once counting every service call
// the module makes, then once per call with that call failed, and judges
// each boot (FaultOracle.h).
#pragma once

#include "sim/campaign/Campaign.h"

namespace tvx::sim {

const Campaign& faultCampaign();

}  // namespace tvx::sim

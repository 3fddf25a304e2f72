// The power-cut campaign: boots the scenario's server on through its power
// cycles counting every host write to the NVRAM and the CMOS RAM, then, for
// each write k and each way it can fail (lost, lands, torn when it carries
// more than one byte), boots the same server again from the same start with
// the power cut at write k, and boots on after the cut: the configuration
// must be trusted again within two boots, the preserved fields must keep
// what the uncut boots leave in them, and no boot may hang, fault, stop or
// assert what the uncut boots do not (PowerCutOracle.h).
#pragma once

#include "sim/campaign/Campaign.h"

namespace tvx::sim {

const Campaign& powerCutCampaign();

}  // namespace tvx::sim

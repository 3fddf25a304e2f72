// Running the cases of one shard of a campaign on several threads, one
// server per thread, and handing the results on in case order.
#pragma once

#include <cstddef>
#include <functional>

#include "sim/campaign/Campaign.h"
#include "sim/campaign/Shard.h"

namespace tvx::sim {

// Receives one result, on the thread that called runShard, in increasing
// case index.
using CaseSink = std::function<void(std::size_t index, const CaseName& name, const CaseResult& result)>;

// Runs every case of the shard on `threads` threads (at least one) and
// passes each result to `sink` as soon as every case before it is done. A
// case whose run throws is an Error result naming the exception. If `sink`
// throws, the cases still running finish, nothing more is started, and the
// exception is passed on.
void runShard(const CampaignPlan& plan, Shard shard, unsigned threads, const CaseSink& sink);

// The threads a campaign uses on this machine by default: one per core.
unsigned defaultCampaignThreads();

}  // namespace tvx::sim

// The shard runner: worker threads take the next case from a shared
// counter; the calling thread hands results on in order as they complete.
#include "sim/campaign/CampaignRunner.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace tvx::sim {

namespace {

// Runs one shard's cases on a pool of workers while the calling thread delivers the results in
// index order. Each worker claims the next slot, runs its case through this guard and stores the
// result under the mutex; the caller waits for slot after slot. An exception must not leave a
// worker, as it would end the process, so it becomes an Error with 0 executions.
CaseResult runGuarded(const CampaignPlan& plan, std::size_t index) {
  try {
    return plan.runCase(index);
  } catch (const std::exception& error) {
    return CaseResult{Verdict::Error, "", std::string("the case could not be run: ") + error.what(), 0};
  } catch (...) {
    return CaseResult{Verdict::Error, "", "the case could not be run", 0};
  }
}

}  // namespace

unsigned defaultCampaignThreads() {
  return std::max(1u, std::thread::hardware_concurrency());
}

void runShard(const CampaignPlan& plan, Shard shard, unsigned threads, const CaseSink& sink) {
  std::vector<std::size_t> indices;
  const std::size_t caseCount = plan.caseCount();
  indices.reserve(shard.caseCountOf(caseCount));
  // Shard 2 of 4 over 10 cases takes indices 1, 5 and 9.
  for (std::size_t index = shard.index - 1; index < caseCount; index += shard.count) indices.push_back(index);
  // The clamp below needs an upper bound of at least 1.
  if (indices.empty()) return;

  std::vector<std::optional<CaseResult>> results(indices.size());
  std::atomic<std::size_t> next{0};
  std::atomic<bool> stop{false};
  std::mutex mutex;
  std::condition_variable ready;

  auto work = [&] {
    while (!stop.load()) {
      const std::size_t slot = next.fetch_add(1);
      if (slot >= indices.size()) return;
      CaseResult result = runGuarded(plan, indices[slot]);
      {
        std::lock_guard<std::mutex> lock(mutex);
        results[slot] = std::move(result);
      }
      // One wake-up is enough, since only the calling thread waits.
      ready.notify_one();
    }
  };

  const unsigned workers = std::clamp<std::size_t>(threads, 1, indices.size());
  // Declared after everything the workers use, so its destructor joins them before those objects
  // go.
  std::vector<std::jthread> pool;
  pool.reserve(workers);
  for (unsigned i = 0; i < workers; ++i) pool.emplace_back(work);

  try {
    for (std::size_t slot = 0; slot < indices.size(); ++slot) {
      CaseResult result;
      {
        std::unique_lock<std::mutex> lock(mutex);
        ready.wait(lock, [&] { return results[slot].has_value(); });
        result = std::move(*results[slot]);
        results[slot].reset();
      }
      // Called without the lock, so a slow sink does not hold up workers storing results.
      sink(indices[slot], plan.caseName(indices[slot]), result);
    }
  } catch (...) {
    // Must precede the join, or the workers would first run every remaining case.
    stop = true;
    pool.clear();  // joins the workers once their current cases end
    throw;
  }
}

}  // namespace tvx::sim

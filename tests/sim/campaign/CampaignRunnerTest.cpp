// The shard runner: results come in case order whatever the threads'
// timing, a case that throws is reported and does not stop the others, and
// a sink that throws stops the run.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "sim/campaign/CampaignRunner.h"

namespace tvx::sim {
namespace {

// Cases that finish in reverse order of their index; case `throwing`
// throws. Records which threads ran them.
class SlowToFastPlan final : public CampaignPlan {
 public:
  // A throwing index at or beyond cases makes no case throw; the tests pass 99 for that.
  SlowToFastPlan(std::size_t cases, std::size_t throwing) : cases_(cases), throwing_(throwing) {}
  std::size_t caseCount() const override { return cases_; }
  CaseName caseName(std::size_t index) const override { return {"case#" + std::to_string(index), "case"}; }
  // Worker threads call this at the same time on one const plan, so the records it changes are
  // mutable and either atomic or guarded by the mutex.
  CaseResult runCase(std::size_t index) const override {
    // Counted before the sleep and the throw, so started includes cases that fail or are still
    // running.
    ++started;
    {
      std::lock_guard<std::mutex> lock(mutex);
      threads.insert(std::this_thread::get_id());
    }
    // The lock is released by now, so sleeping cases overlap. With 12 cases, case 0 sleeps 24 ms
    // and case 11 sleeps 2 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(2 * (cases_ - index)));
    if (index == throwing_) throw std::runtime_error("no server");
    return {Verdict::Pass, "returned Success", "index " + std::to_string(index), 1};
  }

  mutable std::atomic<std::size_t> started{0};
  mutable std::mutex mutex;
  mutable std::set<std::thread::id> threads;

 private:
  std::size_t cases_;
  std::size_t throwing_;
};

TEST(CampaignRunnerTest, HandsResultsOnInCaseOrder) {
  const SlowToFastPlan plan(12, 5);
  std::vector<std::size_t> order;
  std::vector<CaseResult> results;
  // The sink appends to plain vectors without a lock, so it relies on runShard never overlapping
  // its calls.
  runShard(plan, Shard{1, 1}, 4, [&](std::size_t index, const CaseName& name, const CaseResult& result) {
    EXPECT_EQ(name.id, "case#" + std::to_string(index));
    order.push_back(index);
    results.push_back(result);
  });
  EXPECT_EQ(order, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  EXPECT_GT(plan.threads.size(), 1u) << "the cases ran on one thread";
  EXPECT_EQ(results[5].verdict, Verdict::Error);
  // The exception's text is kept behind a fixed prefix, and case 6 below still passes.
  EXPECT_EQ(results[5].detail, "the case could not be run: no server");
  EXPECT_EQ(results[6].verdict, Verdict::Pass);
}

TEST(CampaignRunnerTest, RunsOnlyItsShard) {
  const SlowToFastPlan plan(10, 99);
  std::vector<std::size_t> order;
  runShard(plan, Shard{2, 3}, 2,
           [&](std::size_t index, const CaseName&, const CaseResult&) { order.push_back(index); });
  EXPECT_EQ(order, (std::vector<std::size_t>{1, 4, 7}));
  // Shows that cases of other shards were not even started, which the sink's order alone could not
  // tell.
  EXPECT_EQ(plan.started, 3u);
}

TEST(CampaignRunnerTest, ASinkThatThrowsStopsTheRun) {
  const SlowToFastPlan plan(40, 99);
  // The sink's exception must come out of runShard itself to be caught here.
  EXPECT_THROW(runShard(plan, Shard{1, 1}, 2,
                        [&](std::size_t index, const CaseName&, const CaseResult&) {
                          if (index == 1) throw std::runtime_error("disk full");
                        }),
               std::runtime_error);
  // The bound is loose because cases already under way when the sink throws still count as
  // started.
  EXPECT_LT(plan.started, 40u) << "every case ran after the sink failed";
}

}  // namespace
}  // namespace tvx::sim

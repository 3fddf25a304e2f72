// Shards: what "K/N" accepts, and that N shards run every case once.
#include <gtest/gtest.h>

#include <vector>

#include "sim/campaign/Shard.h"

namespace tvx::sim {
namespace {

// Checks which texts parseShard accepts, K from 1 to N and N up to 1000000, then that contains and
// caseCountOf agree on how the cases are divided.
TEST(ShardTest, ReadsKOfNAndRefusesEverythingElse) {
  EXPECT_EQ(parseShard("1/1"), (Shard{1, 1}));
  EXPECT_EQ(parseShard("3/4"), (Shard{3, 4}));
  EXPECT_EQ(parseShard("1000000/1000000"), (Shard{1000000, 1000000}));
  for (const char* bad : {"", "1", "/", "0/4", "5/4", "1/0", "-1/4", "+1/4", "1/4 ", " 1/4", "1/4/5", "a/b", "1.0/4",
                          "1/1000001", "99999999999/1"}) {
    EXPECT_FALSE(parseShard(bad)) << bad;
  }
}

TEST(ShardTest, TheShardsOfACampaignRunEachCaseOnce) {
  for (uint32_t count = 1; count <= 5; ++count) {
    // Includes fewer cases than shards: with 1 case and 5 shards, four shards must count none.
    for (std::size_t cases : {0u, 1u, 4u, 5u, 13u}) {
      std::vector<int> runs(cases, 0);
      std::size_t counted = 0;
      for (uint32_t index = 1; index <= count; ++index) {
        const Shard shard{index, count};
        counted += shard.caseCountOf(cases);
        for (std::size_t i = 0; i < cases; ++i) runs[i] += shard.contains(i);
      }
      EXPECT_EQ(counted, cases) << count << " shards of " << cases;
      // The total alone would miss one case run twice while another is skipped; here those show as
      // 2 and 0.
      for (std::size_t i = 0; i < cases; ++i) EXPECT_EQ(runs[i], 1) << "case " << i << " of " << count << " shards";
    }
  }
}

}  // namespace
}  // namespace tvx::sim

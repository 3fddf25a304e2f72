// A boot that keeps its debug records only, beside the same boot with text:
// the same reports, levels and formats reach the listener, and no text is
// formatted for the report.
#include <gtest/gtest.h>

#include "tests/firmware/support/ModuleTest.h"

#include "sim/boot/BootSession.h"
#include "sim/boot/Scenario.h"

// Firmware headers last: they define IN, OUT and friends.
#include <Init/TvxInitPeim/TvxInitPeim.h>

namespace tvx::test {
namespace {

TEST(RecordsOnlyBoot, KeepsEveryRecordAndFormatsNoText) {
  const sim::Scenario scenario = trustedScenario();
  sim::BootSession text(scenario);
  sim::BootSession records(scenario, std::nullopt, sim::MessageDecoding::RecordsOnly);
  const sim::BootRecord withText = text.boot(_ModuleEntryPoint);
  const sim::BootRecord withoutText = records.boot(_ModuleEntryPoint);

  EXPECT_EQ(withoutText.status, withText.status);
  ASSERT_FALSE(withText.log.empty());
  EXPECT_TRUE(withoutText.log.empty());
  ASSERT_EQ(withoutText.messages.size(), withText.messages.size());
  for (std::size_t i = 0; i < withText.messages.size(); ++i) {
    EXPECT_EQ(withoutText.messages[i].errorLevel, withText.messages[i].errorLevel) << i;
    EXPECT_EQ(withoutText.messages[i].text, "") << i;
  }

  const auto kept = records.listener().statusCodes();
  const auto decoded = text.listener().statusCodes();
  ASSERT_EQ(kept.size(), decoded.size());
  for (std::size_t i = 0; i < kept.size(); ++i) {
    EXPECT_EQ(kept[i].type, decoded[i].type) << i;
    EXPECT_EQ(kept[i].data.has_value(), decoded[i].data.has_value()) << i;
  }
  const auto messages = records.listener().messages();
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages[0].format, "%a\n");
  EXPECT_EQ(text.listener().messages()[0].text, "PeimInitializeTarvex\n");
}

}  // namespace
}  // namespace tvx::test

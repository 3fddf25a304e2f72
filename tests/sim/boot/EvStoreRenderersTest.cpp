// The renderings of an EV store listing: the line layout, and names from a
// corrupt store that a terminal or JSON could not carry as they are.
#include <gtest/gtest.h>

#include "sim/boot/ReportRenderers.h"

namespace tvx::sim {
namespace {

TEST(EvStoreRenderersTest, ListsEachEvAndTheChecksumAndEscapesWhatTextCannotCarry) {
  EvStoreListing listing;
  listing.evs = {{"XJHDBG", {0x02}}, {"A\x01\xE9\\", {'h', 'i', 0x7F}}};
  listing.checksumOk = false;
  listing.error = 0x80000006;

  EXPECT_EQ(renderEvStoreText(listing),
            "XJHDBG        1  02  .\n"
            "A\\x01\\xE9\\      3  68697F  hi.\n"
            "stopped: Not Ready (0x80000006)\n"
            "checksum: bad\n");
  const nlohmann::json json = renderEvStoreJson(listing);
  EXPECT_EQ(json.dump(), R"({"checksum_ok":false,"error":"Not Ready","evs":[{"hex":"02","name":"XJHDBG","size":1},)"
                         R"({"hex":"68697F","name":"A\\x01\\xE9\\","size":3}]})");
}

}  // namespace
}  // namespace tvx::sim

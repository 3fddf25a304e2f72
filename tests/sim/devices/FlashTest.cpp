// Flash: contents from the image, erased bytes past it, little-endian reads
// and writes that change nothing.
#include "sim/devices/Flash.h"

#include <gtest/gtest.h>

#include <vector>

namespace tvx::sim {
namespace {

TEST(Flash, ReadsTheImageAndIgnoresWrites) {
  std::vector<uint8_t> image = {0x5A, 0xA5, 0x01};
  Flash flash(image);
  EXPECT_EQ(flash.memRead(Flash::kBase, 2), 0xA55Au);
  EXPECT_EQ(flash.memRead(Flash::kBase + 1, 4), 0xFFFF01A5u) << "past the image: erased";
  flash.memWrite(Flash::kBase, 4, 0);
  EXPECT_EQ(flash.memRead(Flash::kBase, 1), 0x5Au);
  EXPECT_EQ(flash.memRead(Flash::kLast, 1), 0xFFu);
  EXPECT_EQ(flash.memRead(Flash::kLast - 3, 8), 0xFFFFFFFFFFFFFFFFu) << "nothing above 0xFFFFFFFF";
}

}  // namespace
}  // namespace tvx::sim

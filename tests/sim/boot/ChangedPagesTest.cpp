// Placing bytes into a copy of an image: the bytes land where they should,
// across page ends, and the pages they leave as they were stay shared with
// the image the copy came from.
#include <gtest/gtest.h>

#include <vector>

#include "sim/boot/ChangedPages.h"

namespace tvx::sim {
namespace {

constexpr std::size_t kPage = PagedImage::kPageSize;

TEST(ChangedPagesTest, WritesOnlyThePagesWhoseBytesDiffer) {
  PagedImage original(8 * kPage, 0xFF);
  for (std::size_t page = 0; page < 4; ++page) original.write(page * kPage + 7, uint8_t{0x11});
  PagedImage copy = original;

  // From the middle of page 1 to the middle of page 3: page 1's part holds
  // what is there already, page 2 gets one byte changed, page 3 none.
  const std::size_t offset = kPage + kPage / 2;
  std::vector<uint8_t> bytes(2 * kPage);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = original.read(offset + i);
  bytes[kPage / 2 + 100] = 0x5A;  // page 2, offset 100
  writeChangedPages(copy, offset, bytes);

  std::vector<uint8_t> expected = original.toVector();
  expected[2 * kPage + 100] = 0x5A;
  EXPECT_EQ(copy.toVector(), expected);
  EXPECT_TRUE(copy.sharesPageWith(original, 1 * kPage));
  EXPECT_FALSE(copy.sharesPageWith(original, 2 * kPage));
  EXPECT_TRUE(copy.sharesPageWith(original, 3 * kPage));
  EXPECT_EQ(original.read(2 * kPage + 100), 0xFF);  // the original is untouched
}

TEST(ChangedPagesTest, AFillPageThatGetsItsOwnFillStaysUnstored) {
  PagedImage image(4 * kPage, 0xFF);
  writeChangedPages(image, 0, std::vector<uint8_t>(3 * kPage, 0xFF));
  EXPECT_EQ(image.toVector(), std::vector<uint8_t>(4 * kPage, 0xFF));
  // A copy shares every page stored so far: none is.
  const PagedImage copy = image;
  for (std::size_t page = 0; page < 4; ++page) EXPECT_FALSE(image.sharesPageWith(copy, page * kPage)) << page;

  writeChangedPages(image, 3 * kPage + 5, std::vector<uint8_t>{0x00, 0x01});
  EXPECT_EQ(image.read(3 * kPage + 4), 0xFF);
  EXPECT_EQ(image.read(3 * kPage + 5), 0x00);
  EXPECT_EQ(image.read(3 * kPage + 6), 0x01);
  EXPECT_EQ(image.read(3 * kPage + 7), 0xFF);
}

}  // namespace
}  // namespace tvx::sim

// PagedImage: copies that share pages until one is written, byte runs across
// page boundaries, bounds, and copies written on two threads at once.
#include "sim/machine/PagedImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <thread>
#include <vector>

namespace tvx::sim {
namespace {

// Exercises a byte image stored in pages, each test building its own images so that none depends
// on another. Offsets are written relative to the page size, which puts runs on page edges and
// just past the end. Contents are checked through indexing, block reads, iterators and whole-image
// vectors, which must agree.
constexpr std::size_t kPage = PagedImage::kPageSize;

TEST(PagedImageTest, ACopyIsAValueThatSharesUnwrittenPages) {
  PagedImage original(4 * kPage, 0xFF);
  const std::vector<uint8_t> run = {1, 2, 3, 4, 5, 6};
  original.write(kPage - 3, run);  // straddles pages 0 and 1
  PagedImage copy = original;
  EXPECT_TRUE(copy.sharesPageWith(original, 0));

  copy[kPage - 1] = 0xAA;
  // ORing 0x0F into the fill byte leaves 0xFF. A page that started as zeros would give 0x0F here.
  copy[3 * kPage] |= 0x0F;  // a page never written: starts as the fill byte
  EXPECT_EQ(original[kPage - 1], 3);
  EXPECT_EQ(copy[kPage - 1], 0xAA);
  EXPECT_EQ(original[3 * kPage], 0xFF);
  EXPECT_EQ(copy[3 * kPage], 0xFF);
  EXPECT_FALSE(copy.sharesPageWith(original, 0));
  // The second argument is a byte offset, so kPage asks about page 1.
  EXPECT_TRUE(copy.sharesPageWith(original, kPage));  // only the written page was copied

  std::vector<uint8_t> back(run.size());
  original.read(kPage - 3, back);
  EXPECT_EQ(back, run);
  EXPECT_EQ(std::vector<uint8_t>(original.begin() + kPage - 3, original.begin() + kPage + 3), run);
  EXPECT_FALSE(copy == original);
  // Equality goes by contents: putting the old bytes back is enough, though page 0 was copied.
  copy[kPage - 1] = 3;
  copy[3 * kPage] = 0xFF;
  EXPECT_TRUE(copy == original);
}

TEST(PagedImageTest, FillDropsEveryPageAndIteratorsWriteThrough) {
  PagedImage image(2 * kPage, 0x00);
  const std::vector<uint8_t> text = {'$', 'N', 'V', 'H'};
  std::copy(text.begin(), text.end(), image.begin() + static_cast<std::ptrdiff_t>(kPage + 2));
  EXPECT_EQ(image.toVector()[kPage + 3], 'N');
  image.fill(0x5A);
  EXPECT_EQ(image.toVector(), std::vector<uint8_t>(2 * kPage, 0x5A));
}

TEST(PagedImageTest, RunsPastTheEndAreRefusedWithoutWriting) {
  PagedImage image(kPage, 0x00);
  const std::vector<uint8_t> two = {1, 2};
  EXPECT_THROW(image.write(kPage - 1, two), std::out_of_range);
  // An empty run is refused too when it starts beyond the end.
  EXPECT_THROW(image.write(kPage + 1, std::vector<uint8_t>{}), std::out_of_range);
  std::vector<uint8_t> out(2);
  EXPECT_THROW(image.read(kPage - 1, out), std::out_of_range);
  // The first byte of the refused run would have fit, so 0 here rules out a partial write.
  EXPECT_EQ(image[kPage - 1], 0x00);
  // Bytes of an initial image past the size are ignored.
  PagedImage cut(3, 0xFF, std::vector<uint8_t>{7, 8, 9, 10});
  EXPECT_EQ(cut.toVector(), (std::vector<uint8_t>{7, 8, 9}));
}

TEST(PagedImageTest, CopiesOfOneImageAreWrittenOnTwoThreadsAtOnce) {
  PagedImage shared(16 * kPage, 0x00);
  // Writing every page first makes the threads share stored pages, not just the fill byte.
  shared.write(0, std::vector<uint8_t>(16 * kPage, 0x11));
  auto scribble = [&](uint8_t value) {
    for (int round = 0; round < 50; ++round) {
      PagedImage mine = shared;
      for (std::size_t offset = 0; offset < mine.size(); offset += 97) mine.write(offset, value);
      for (std::size_t offset = 0; offset < mine.size(); offset += 97) ASSERT_EQ(mine.read(offset), value);
    }
  };
  std::thread a(scribble, uint8_t{0xAA});
  std::thread b(scribble, uint8_t{0xBB});
  a.join();
  b.join();
  EXPECT_EQ(shared.toVector(), std::vector<uint8_t>(16 * kPage, 0x11));
}

}  // namespace
}  // namespace tvx::sim

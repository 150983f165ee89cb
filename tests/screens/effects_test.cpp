/*
 * Runs the page-to-page copy effects on two patterned video pages and checks which cells of page 0
 * end up with page-1 content, in what order and after how much emulated time. SetUp fills the
 * pages, saves page 0 in before and queues one script step that calls onWait, so a test can look
 * at the screen in the middle of an effect. A test that needs this sets onWait before it starts
 * the effect. ExpectRectCopied then compares the inside of a rectangle with page 1 and the outside
 * with before.
 */
#include "screens/effects.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "pages.hpp"
#include "platform/screen.hpp"
#include "support/kit_scenario.hpp"

namespace tolv {
namespace {

using test::Page;
using test::SameCell;
using test::Snapshot;

// Page 1 and page 0 differ in every cell, so a cell of page 0 equal to page 1 was copied.
struct EffectsTest : ::testing::Test {
  KitScenario s;
  Page before;
  std::function<void()> onWait;  // runs at every wait of the effect
  void SetUp() override {
    test::FillPattern(1, 1);
    test::FillPattern(0, 2);
    before = Snapshot(0);
    // The condition stays false, so this step lasts for the whole test and is asked again during
    // the waits of each runCode. It reads onWait at that moment, which is why tests can set or
    // replace the hook later.
    s.until(
        [this] {
          if (onWait) onWait();
          return false;
        },
        "the end of the effect");
  }
  // The cells of page 0 that took their page-1 content, in the order the waits saw them.
  std::vector<std::pair<int, int>> order;
  std::set<std::pair<int, int>> seen;
  void RecordCopies() {
    // Each look scans the page row by row, so order is exact only when the effect waits after each
    // cell. Cells copied between two waits would be listed by row and column instead.
    onWait = [this] {
      for (int r = 1; r <= 25; ++r)
        for (int c = 1; c <= 80; ++c)
          if (SameCell(0, 1, r, c) && seen.insert({r, c}).second) order.push_back({r, c});
    };
  }

  void ExpectRectCopied(int row, int col, int rows, int cols) {
    const Page now = Snapshot(0);
    for (int r = 1; r <= 25; ++r)
      for (int c = 1; c <= 80; ++c) {
        // The far edges are exclusive: rows 5 to 12 for row 5 and 8 rows.
        const bool inside = r >= row && r < row + rows && c >= col && c < col + cols;
        if (inside)
          EXPECT_TRUE(SameCell(0, 1, r, c)) << "not copied: row " << r << " col " << c;
        else
          EXPECT_TRUE(SameCell(now, before, r, c)) << "touched: row " << r << " col " << c;
      }
  }
};

TEST_F(EffectsTest, SpiralRevealCopiesTheBoardOnceEachInClockwiseRings) {
  RecordCopies();
  ASSERT_TRUE(s.runCode([] { SpiralReveal(1, 0, 1, 18, 23, 46, 1); })) << s.failure();
  ExpectRectCopied(1, 18, 23, 46);
  EXPECT_EQ(ScreenInfo.WritePage, 0);
  EXPECT_GE(s.now(), 1058);
  // 23 * 46 = 1058 cells. The top row takes indices 0 to 45 and the right side 22 more, so index
  // 68 is the first one on the bottom row. Eleven full rings leave row 12, columns 29 to 52.
  ASSERT_EQ(order.size(), 1058u);
  EXPECT_EQ(order[0], std::make_pair(1, 18));
  EXPECT_EQ(order[1], std::make_pair(1, 19));
  EXPECT_EQ(order[45], std::make_pair(1, 63));
  EXPECT_EQ(order[46], std::make_pair(2, 63));   // down the right side
  EXPECT_EQ(order[68], std::make_pair(23, 62));  // back along the bottom
  // The last 24 copies: the middle of the middle row, left to right.
  for (int i = 0; i < 24; ++i) EXPECT_EQ(order[1058 - 24 + i], std::make_pair(12, 29 + i));
}

TEST_F(EffectsTest, SpiralRevealOfOneColumnAndOneRow) {
  ASSERT_TRUE(s.runCode([] {
    SpiralReveal(1, 0, 3, 3, 5, 1, 0);
    SpiralReveal(1, 0, 10, 10, 1, 7, 0);
  }));
  // A ring one cell wide has no opposite side to come back along; row 8 is the first cell past its
  // end.
  for (int r = 3; r <= 7; ++r) EXPECT_TRUE(SameCell(0, 1, r, 3));
  for (int c = 10; c <= 16; ++c) EXPECT_TRUE(SameCell(0, 1, 10, c));
  EXPECT_TRUE(SameCell(Snapshot(0), before, 8, 3));
}

using Slide = void (*)(uint8_t, uint8_t, uint8_t, uint8_t, uint8_t, uint8_t, uint8_t, uint16_t);

struct SlideCase {
  const char* name;
  Slide slide;
  int moves;  // for the 8 x 6 rectangle at (5, 10)
  // After the first move: the cell (row, col) of page 0 holds (srcRow, srcCol) of page 1, and the
  // cell (pushedRow, pushedCol) holds what page 0 had at (row, col).
  int row, col, srcRow, srcCol, pushedRow, pushedCol;
};

TEST_F(EffectsTest, EachSlideEndsWithTheSourceAndPushesTheOldContentOut) {
  // SlideDown, for example: after one move the top row 5 shows the source's bottom row 12, and the
  // old row 5 has moved to row 6.
  const SlideCase cases[] = {
      {"SlideDown", SlideDown, 8, 5, 10, 12, 10, 6, 10},
      {"SlideUp", SlideUp, 8, 12, 10, 5, 10, 11, 10},
      {"SlideRight", SlideRight, 6, 5, 10, 5, 15, 5, 11},
      {"SlideLeft", SlideLeft, 6, 5, 15, 5, 10, 5, 14},
  };
  for (const SlideCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The slide before left the rectangle equal to page 1, so the pattern and before are renewed,
    // or the next case would pass without copying.
    test::FillPattern(0, 2);
    before = Snapshot(0);
    Page first{};
    bool taken = false;
    onWait = [&] {
      // Later waits must not overwrite the picture taken after the first move.
      if (!taken) first = Snapshot(0), taken = true;
    };
    const int64_t start = s.now();
    ASSERT_TRUE(s.runCode([&] { c.slide(1, 0, 5, 10, 8, 6, 1, 10); })) << s.failure();
    EXPECT_EQ(s.now() - start, c.moves * 10);
    ExpectRectCopied(5, 10, 8, 6);
    EXPECT_EQ(ScreenInfo.WritePage, 0);
    ASSERT_TRUE(taken);
    // Two bytes per cell, character then attribute: (5, 10) gives (4 * 80 + 9) * 2 = 658.
    const int i = ((c.row - 1) * 80 + c.col - 1) * 2;
    const int p = ((c.pushedRow - 1) * 80 + c.pushedCol - 1) * 2;
    EXPECT_EQ(first[i], test::Ch(1, c.srcRow, c.srcCol));
    EXPECT_EQ(first[i + 1], test::At(1, c.srcRow, c.srcCol));
    EXPECT_EQ(first[p], before[i]);
    EXPECT_EQ(first[p + 1], before[i + 1]);
  }
}

TEST_F(EffectsTest, SlidesOfOneColumnOrTwoRowStepsOrNothing) {
  // One column wide, then 8 rows in steps of 2, then no rows and no columns. The last two must
  // leave row 20 and below alone, which the loop over the whole page checks.
  ASSERT_TRUE(s.runCode([] {
    SlideLeft(1, 0, 2, 40, 6, 1, 1, 0);
    SlideDown(1, 0, 10, 30, 8, 4, 2, 0);
    SlideUp(1, 0, 20, 1, 0, 5, 1, 0);
    SlideRight(1, 0, 20, 1, 3, 0, 1, 0);
  }));
  const Page now = Snapshot(0);
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) {
      const bool inside =
          (c == 40 && r >= 2 && r <= 7) || (r >= 10 && r <= 17 && c >= 30 && c <= 33);
      EXPECT_EQ(SameCell(0, 1, r, c), inside) << "row " << r << " col " << c;
      if (!inside) {
        EXPECT_TRUE(SameCell(now, before, r, c));
      }
    }
}

TEST_F(EffectsTest, CopyLineCoversEveryColumnOnceFromCornerToCorner) {
  ASSERT_TRUE(s.runCode([] { CopyLine(1, 0, 1, 1, 25, 80); }));
  int copied = 0;
  for (int c = 1; c <= 80; ++c) {
    int inColumn = 0;
    for (int r = 1; r <= 25; ++r) inColumn += SameCell(0, 1, r, c);
    // The line is wider than it is high, so it advances one column per cell and has 80 cells, not
    // 25.
    EXPECT_EQ(inColumn, 1) << "column " << c;
    copied += inColumn;
  }
  EXPECT_EQ(copied, 80);
  EXPECT_TRUE(SameCell(0, 1, 1, 1));
  EXPECT_TRUE(SameCell(0, 1, 25, 80));
}

TEST_F(EffectsTest, CopyLineOfOneCellAndUpwards) {
  ASSERT_TRUE(s.runCode([] {
    CopyLine(1, 0, 5, 5, 5, 5);
    // Both ends belong to the line, so rows 20 up to 14 are seven cells, and rows 13 and 21 stay
    // as they were.
    CopyLine(1, 0, 20, 10, 14, 10);
  }));
  EXPECT_TRUE(SameCell(0, 1, 5, 5));
  for (int r = 14; r <= 20; ++r) EXPECT_TRUE(SameCell(0, 1, r, 10));
  EXPECT_FALSE(SameCell(0, 1, 13, 10));
  EXPECT_FALSE(SameCell(0, 1, 21, 10));
}

TEST_F(EffectsTest, DiagonalSweepLeavesPageZeroEqualToPageOne) {
  ASSERT_TRUE(s.runCode([] { DiagonalSweep(1, 0); }));
  EXPECT_EQ(test::FirstDifference(Snapshot(0), Snapshot(1)), "");
  EXPECT_EQ(ScreenInfo.WritePage, 0);
  EXPECT_GT(s.now(), 250);  // paced so that it can be seen
}

TEST_F(EffectsTest, CopyRectWaitsAfterTheCopy) {
  ASSERT_TRUE(s.runCode([] { CopyRect(1, 0, 3, 4, 5, 6, 40); }));
  ExpectRectCopied(3, 4, 5, 6);
  // The delay is spent once for the whole rectangle, not once per row or cell.
  EXPECT_EQ(s.now(), 40);
}

}  // namespace
}  // namespace tolv

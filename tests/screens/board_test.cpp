/*
 * Checks what drawing the board, the hand and the cursor marks leaves in screen memory, and how
 * much time it takes on the scripted clock. A drawing test sets GameState and Options, runs the
 * call through runCode and reads cells back or compares pages. With a second page and fast mode
 * off, the picture is built on page 1 and then brought to page 0 over time; otherwise it goes
 * straight to the screen. With the board at (1, 18), hole (r, c) is a block of 3 rows by 6 columns
 * from row 3r - 1, column 6c + 14, which is where the literal positions come from.
 */
#include "screens/board.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "pages.hpp"
#include "platform/screen.hpp"
#include "screens_fixture.hpp"
#include "ui/palette.hpp"

namespace tolv {
namespace {

using test::At;
using test::Ch;
using test::Snapshot;
using test::Text;

struct BoardTest : test::ScreensTest {};

// Colour numbers in the order up, right, down, left: Arms(2, 3, 1, 2) is blue up, yellow right,
// red down, blue left.
Tolv Arms(uint8_t up, uint8_t right, uint8_t down, uint8_t left) {
  return Tolv{{up, right, down, left}};
}

TEST_F(BoardTest, SpiralOrderRunsClockwiseRingByRingToTheCentre) {
  // Each side starts one hole past the corner just listed, and the left side stops below the
  // ring's first hole, so no hole comes twice: 24 in the outer ring, 16 in the next and 9 in the
  // inner square with its centre make 49.
  std::vector<HolePos> want;
  for (uint8_t c = 1; c <= 7; ++c) want.push_back({1, c});
  for (uint8_t r = 2; r <= 7; ++r) want.push_back({r, 7});
  for (uint8_t c = 6; c >= 1; --c) want.push_back({7, c});
  for (uint8_t r = 6; r >= 2; --r) want.push_back({r, 1});
  for (uint8_t c = 2; c <= 6; ++c) want.push_back({2, c});
  for (uint8_t r = 3; r <= 6; ++r) want.push_back({r, 6});
  for (uint8_t c = 5; c >= 2; --c) want.push_back({6, c});
  for (uint8_t r = 5; r >= 3; --r) want.push_back({r, 2});
  for (HolePos h : {HolePos{3, 3}, {3, 4}, {3, 5}, {4, 5}, {5, 5}, {5, 4}, {5, 3}, {4, 3}, {4, 4}})
    want.push_back(h);
  ASSERT_EQ(want.size(), 49u);
  for (size_t i = 0; i < 49; ++i) {
    EXPECT_EQ(SpiralOrder[i].R, want[i].R) << i;
    EXPECT_EQ(SpiralOrder[i].C, want[i].C) << i;
  }
}

TEST_F(BoardTest, PlayScreenWithoutSecondPageOrInFastMode) {
  // Two separate reasons to draw without paging: fast mode on a VGA, and an MDA, which has no
  // second page, with fast mode off. The adapter is chosen when the scenario is built, so each
  // pass makes its own instead of using the fixture's s.
  for (bool fast : {true, false}) {
    SCOPED_TRACE(fast ? "fast mode" : "one page");
    KitScenario t({}, fast ? Adapter::Vga : Adapter::Mda);
    t.startKit(false);
    Options.FastMode = fast;
    Start();
    OneSeat(12, 1);  // light red: dark red frame
    test::FillPattern(0, 3);
    test::FillPattern(1, 1);
    const test::Page page1 = Snapshot(1);
    ASSERT_TRUE(t.runCode([] { DrawPlayScreen(1, 18, "Game  5", false, false); }));
    // Drawn in one go: no slide lets the clock move.
    EXPECT_EQ(t.now(), 0);
    if (fast) {
      EXPECT_EQ(test::FirstDifference(Snapshot(1), page1), "");  // nothing composed unseen
    }
    // The frame's background is the player's colour less 8, so 12 gives 4, with white text on it.
    const uint8_t box = MakeAttr(4, 15), hole = MakeAttr(0, 7);
    EXPECT_EQ(Text(1, 20, 9), " Game  5 ");
    EXPECT_EQ(At(1, 20), box);
    EXPECT_EQ(Ch(1, 18), 0xDB);
    EXPECT_EQ(Ch(1, 30), 0xDF);
    EXPECT_EQ(Ch(23, 19), 0xDC);
    EXPECT_EQ(Ch(23, 63), 0xDB);
    // Seven holes of six columns fill columns 20 to 61, with fill in 19 and 62 and the sides in 18
    // and 63. Downwards, seven holes of three rows fill rows 2 to 22 between the edges in rows 1
    // and 23.
    EXPECT_EQ(Ch(12, 18), 0xDB);
    EXPECT_EQ(At(12, 63), box);
    EXPECT_EQ(At(2, 19), box);  // a column of fill left of the holes
    EXPECT_EQ(At(2, 62), box);  // and right of them
    // Hole (1, 1) from (2, 20) and hole (7, 7) from (20, 56): the cross black, the corners fill.
    for (auto [r, c] : {std::pair{2, 20}, std::pair{20, 56}}) {
      EXPECT_EQ(At(r, c), box);
      EXPECT_EQ(At(r, c + 5), box);
      EXPECT_EQ(At(r + 2, c), box);
      EXPECT_EQ(Text(r, c + 2, 2), "  ");
      EXPECT_EQ(At(r, c + 2), hole);
      EXPECT_EQ(At(r + 2, c + 3), hole);
      for (int k = 0; k < 6; ++k) EXPECT_EQ(At(r + 1, c + k), hole);
    }
    // Everything else blank, the credit line centred on row 24.
    EXPECT_EQ(Text(10, 1, 17), std::string(17, ' '));
    EXPECT_EQ(At(10, 1), AttrScreen);
    EXPECT_EQ(At(10, 70), AttrScreen);
    const std::string credit = CreditLine();
    // Columns count from 1, hence the + 1: a line of 40 characters would start at column 21. With
    // an odd length the spare blank falls on the right.
    const int col = (80 - int(credit.size())) / 2 + 1;
    EXPECT_EQ(Text(24, col, credit.size()), credit);
    EXPECT_EQ(Text(24, 1, col - 1), std::string(col - 1, ' '));
    EXPECT_EQ(At(24, col), MakeAttr(ScreenBackground, 15));
  }
}

TEST_F(BoardTest, FirstPagedDrawRevealsOnlyTheBoard) {
  OneSeat(9, 1);
  test::FillPattern(0, 3);
  const test::Page before = Snapshot(0);
  ASSERT_TRUE(s.runCode([] { DrawPlayScreen(1, 18, "Game  1", false, false); }));
  EXPECT_GE(s.now(), 1058);
  // Later writes must go to the visible page again after the picture was built on the other one.
  EXPECT_EQ(ScreenInfo.WritePage, 0);
  const test::Page after = Snapshot(0);
  for (int r = 1; r <= 23; ++r)
    for (int c = 1; c <= 80; ++c) {
      // Inside the board's columns page 0 must now equal page 1; outside them it must still hold
      // the pattern from before the call.
      const bool board = c >= 18 && c <= 63;
      EXPECT_TRUE(board ? test::SameCell(0, 1, r, c) : test::SameCell(after, before, r, c))
          << "row " << r << " col " << c;
    }
  EXPECT_EQ(Text(1, 20, 9), " Game  1 ");
  // Row 24 lies below the rows compared above, so the credit line is looked for on page 0
  // separately.
  EXPECT_NE(Text(24, 1, 80, 0).find(CreditLine()), std::string::npos);
}

TEST_F(BoardTest, LaterTurnsRevealOnlyForSeveralSeats) {
  // On a later turn the slow reveal comes with two seats but not with one, and noReveal suppresses
  // it even then.
  struct Case {
    uint8_t seats;
    bool noReveal, revealed;
  } cases[] = {{1, false, false}, {2, false, true}, {2, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.seats));
    OneSeat(10, 1);
    GameState.PlayerCount = c.seats;
    test::FillPattern(0, 3);
    // The clock runs on from case to case, so the time is taken as a difference.
    const int64_t start = s.now();
    ASSERT_TRUE(s.runCode([&] { DrawPlayScreen(1, 18, "Game  1", true, c.noReveal); }));
    EXPECT_EQ(s.now() - start >= 1058, c.revealed);
    EXPECT_EQ(test::SameCell(0, 1, 12, 40), c.revealed);
  }
}

TEST_F(BoardTest, TolvsShowTheirArmsAndThePointsOfTheirMatches) {
  OneSeat(9, 3);
  Options.FastMode = true;
  auto& b = GameState.Board;
  // The four neighbours each turn a 1 towards this tolv, so it has four matches, worth 90 in round
  // 3. The tolv above it has one match, worth 3.
  b[4][4] = Arms(1, 1, 1, 1);
  b[3][4] = Arms(2, 3, 1, 2);  // its down arm meets (4, 4): one match
  b[5][4] = Arms(1, 2, 3, 2);
  b[4][3] = Arms(3, 1, 2, 3);
  b[4][5] = Arms(3, 3, 2, 1);
  b[1][1] = Arms(4, 5, 4, 5);  // alone
  ASSERT_TRUE(s.runCode([] { DrawBoard(1, 18); }));
  // Hole (4, 4) is the block from (11, 38).
  EXPECT_EQ(Text(12, 40, 2), "90");
  EXPECT_EQ(At(12, 40), AttrTolvLabel);
  // The arms of hole (4, 4) in the order up, left, right, down. Each is two columns wide, and the
  // label sits between them at (12, 40).
  for (auto [r, c] : {std::pair{11, 40}, {12, 38}, {12, 42}, {13, 40}}) {
    EXPECT_EQ(Ch(r, c), 0xDB);
    EXPECT_EQ(Ch(r, c + 1), 0xDB);
    EXPECT_EQ(At(r, c + 1), MakeAttr(0, 12));
  }
  EXPECT_EQ(Text(9, 40, 2), " 3");  // hole (3, 4)
  EXPECT_EQ(At(8, 40), MakeAttr(0, 9));
  EXPECT_EQ(At(9, 42), MakeAttr(0, 14));
  EXPECT_EQ(Text(3, 22, 2), "  ");  // hole (1, 1), no neighbour
  EXPECT_EQ(At(2, 22), MakeAttr(0, 10));
  EXPECT_EQ(At(3, 24), MakeAttr(0, 13));

  GameState.Round = 1;
  Options.PictureArms = false;
  // The glyphs are kept in a table, so changing the option has no effect on the drawing until they
  // are selected again.
  SelectArmGlyphs();
  ASSERT_TRUE(s.runCode([] { DrawBoard(1, 18); }));
  EXPECT_EQ(Text(12, 40, 2), "30");
  EXPECT_EQ(Text(11, 40, 2), "RR");
  EXPECT_EQ(Text(8, 40, 2), "BB");
  EXPECT_EQ(Text(9, 42, 2), "YY");
  EXPECT_EQ(Text(2, 22, 2), "GG");
  EXPECT_EQ(Text(3, 24, 2), "PP");
  EXPECT_EQ(At(3, 24), MakeAttr(0, 13));
}

TEST_F(BoardTest, MonochromeHolesAndArms) {
  Options.MonoPalette = true;
  Start();
  OneSeat(14, 3);
  Options.FastMode = true;
  GameState.Board[1][1] = Arms(1, 2, 3, 4);
  GameState.Board[1][2] = Arms(5, 5, 5, 5);
  ASSERT_TRUE(s.runCode([] { DrawBoard(1, 18); }));
  EXPECT_EQ(Text(3, 28, 2), "  ");  // hole (1, 2) holds a tolv: no colons
  // In mono an empty hole has colons in its middle, which a tolv has to overwrite with its label,
  // even a blank one.
  EXPECT_EQ(Text(3, 34, 2), "::");  // empty hole (1, 3)
  EXPECT_EQ(Ch(2, 22), 0xB0);       // up arm, colour 1
  EXPECT_EQ(Ch(3, 24), 0xB2);       // right arm, colour 2
  EXPECT_EQ(Ch(4, 22), 0xDB);       // down arm, colour 3
  EXPECT_EQ(Ch(3, 20), 0xB2);       // left arm, colour 4
  EXPECT_EQ(At(2, 22), MakeAttr(0, 7));
  EXPECT_EQ(At(3, 20), MakeAttr(0, 15));
  EXPECT_EQ(Ch(2, 28), 0xDB);
  EXPECT_EQ(At(2, 28), MakeAttr(0, 15));
}

TEST_F(BoardTest, CursorMarksBlinkOnlyOverAnOccupiedHoleAndLeaveNoTrace) {
  OneSeat(11, 1);
  Options.FastMode = true;
  ASSERT_TRUE(s.runCode([] { DrawPlayScreen(1, 18, "Game  1", false, false); }));
  const test::Page clean = Snapshot(0);
  // Set in GameState without a redraw: the screen still shows an empty hole, so the snapshot above
  // stays valid and only the marks can react to the tolv.
  GameState.Board[2][3] = Arms(1, 1, 1, 1);
  const uint8_t mark = MakeAttr(3, 15);
  // Hole (2, 3) is the block from (5, 32); hole (5, 6) from (14, 50).
  ASSERT_TRUE(s.runCode([] {
    MarkBoardCell(1, 18, 2, 3);
    MarkBoardCell(1, 18, 5, 6);
  }));
  // The marks take the four corners of the block, each on the column next to the cross: column 33
  // of 32 and 33 on the left, column 36 of 36 and 37 on the right.
  EXPECT_EQ(Text(5, 32, 2), " \xDC");
  EXPECT_EQ(Text(5, 36, 2), "\xDC ");
  EXPECT_EQ(Text(7, 32, 2), " \xDF");
  EXPECT_EQ(Text(7, 36, 2), "\xDF ");
  // 128 is the blink bit. It is set here because hole (2, 3) is occupied, and not for the empty
  // hole (5, 6) below.
  EXPECT_EQ(At(5, 33), mark + 128);
  EXPECT_EQ(At(7, 36), mark + 128);
  EXPECT_EQ(Text(14, 50, 2), " \xDC");
  EXPECT_EQ(At(14, 51), mark);
  EXPECT_EQ(At(16, 54), mark);
  ASSERT_TRUE(s.runCode([] {
    UnmarkBoardCell(1, 18, 2, 3);
    UnmarkBoardCell(1, 18, 5, 6);
  }));
  EXPECT_EQ(test::FirstDifference(Snapshot(0), clean), "");
}

TEST_F(BoardTest, HandOfRoundThreeWithTheSelectedSlotMarked) {
  OneSeat(13, 3);
  Options.FastMode = true;
  AttrPlayerBox = MakeAttr(5, 15);
  for (int i = 1; i <= 5; ++i) GameState.Hand[i] = Arms(1, 2, 3, 1);
  GameState.Hand[4] = EmptyTolv;
  ASSERT_TRUE(s.runCode([] { DrawHand(true, 2); }));
  const uint8_t box = MakeAttr(5, 15);
  EXPECT_EQ(Ch(1, 2), 0xDB);
  EXPECT_EQ(Ch(23, 15), 0xDB);
  EXPECT_EQ(Ch(24, 2), ' ');
  EXPECT_EQ(Text(1, 4, 6), " Hand ");
  EXPECT_EQ(At(1, 4), box);
  for (int row : {3, 7, 11, 15, 19}) {
    // Column 6 shows the left arm, red (12) in the filled slots. Slot 4, from row 15, is empty and
    // shows the plain hole.
    EXPECT_EQ(At(row + 1, 6), row == 15 ? MakeAttr(0, 7) : MakeAttr(0, 12)) << row;
    EXPECT_EQ(Text(row + 1, 8, 2), "  ") << row;  // no labels in the hand
  }
  EXPECT_EQ(Text(7, 6, 2), " \xDC");
  EXPECT_EQ(Text(9, 10, 2), "\xDF ");
  // Slot 2 holds a tolv, yet its mark does not blink: that is kept for the board.
  EXPECT_EQ(At(7, 7), box);
  EXPECT_EQ(Text(3, 6, 2), "  ");
  EXPECT_EQ(At(5, 7), box);  // the row of fill between slots

  // Without the frame only the slots change.
  GameState.Hand[4] = Arms(2, 2, 2, 2);
  // The x's stand in for the title, and they survive if the frame is left undrawn.
  FillRect(1, 4, 1, 6, MakeAttr(0, 7), 'x');
  ASSERT_TRUE(s.runCode([] { DrawHand(false, 0); }));
  EXPECT_EQ(Text(1, 4, 6), "xxxxxx");
  EXPECT_EQ(At(16, 6), MakeAttr(0, 9));
  // Slot 0 selects nothing, so drawing the slots must also wipe the marks left on slot 2.
  EXPECT_EQ(Text(7, 6, 2), "  ");
}

TEST_F(BoardTest, RoundOneHandFrameAndPagedSlides) {
  OneSeat(9, 1);
  AttrPlayerBox = MakeAttr(1, 15);
  test::FillPattern(0, 3);
  ASSERT_TRUE(s.runCode([] { DrawHand(true, 0); }));
  // Fast mode is off here, so the hand slides in and takes time, 256 in all; the exact value
  // catches a slide too many or too few.
  EXPECT_EQ(s.now(), 2 * 16 * 8);
  for (int r = 1; r <= 23; ++r)
    for (int c = 1; c <= 16; ++c) EXPECT_TRUE(test::SameCell(0, 1, r, c)) << r << "," << c;
  // The frame begins two rows above the first slot and ends two rows below the last: slots from
  // rows 7 to 17 give edges at 5 and 19. Rows 4 and 20 must be blank.
  EXPECT_EQ(Ch(5, 2), 0xDB);
  EXPECT_EQ(Ch(19, 15), 0xDB);
  EXPECT_EQ(Ch(4, 2), ' ');
  EXPECT_EQ(Ch(20, 2), ' ');
  EXPECT_EQ(At(8, 6), MakeAttr(0, 7));  // slot 1 from row 7
}

TEST_F(BoardTest, SpiralClearEmptiesTheHolesOneByOneInSpiralOrder) {
  OneSeat(9, 1);
  for (int r = 1; r <= 7; ++r)
    for (int c = 1; c <= 7; ++c) GameState.Board[r][c] = Arms(1, 1, 1, 1);
  ASSERT_TRUE(s.runCode([] { DrawBoard(1, 18); }));
  std::vector<HolePos> order;
  std::vector<bool> done(64, false);
  // Called at each wait: it looks for holes whose up arm has just turned blank and notes them. If
  // two holes were cleared between waits, they would be noted in row order and miss the spiral
  // order checked below.
  onWait = [&] {
    for (uint8_t r = 1; r <= 7; ++r)
      for (uint8_t c = 1; c <= 7; ++c)
        if (!done[r * 8 + c] && Ch(HoleRow(1, r), HoleCol(18, c) + 2) == ' ') {
          done[r * 8 + c] = true;
          order.push_back({r, c});
        }
  };
  HookWaits();
  const int64_t start = s.now();
  ASSERT_TRUE(s.runCode([] { SpiralClearBoard(1, 18); }));
  // One wait of 5 for each of the 49 holes.
  EXPECT_EQ(s.now() - start, 49 * 5);
  ASSERT_EQ(order.size(), 49u);
  for (size_t i = 0; i < 49; ++i) {
    EXPECT_EQ(order[i].R, SpiralOrder[i].R);
    EXPECT_EQ(order[i].C, SpiralOrder[i].C);
  }
  for (int r = 1; r <= 7; ++r)
    for (int c = 1; c <= 7; ++c) EXPECT_TRUE(IsEmpty(GameState.Board[r][c]));
}

TEST_F(BoardTest, CreditLineCutsEachTextToItsLength) {
  EXPECT_EQ(CreditLine(), "Tolv v1.0, " + CreditTexts.Rights + ", " + CreditTexts.Author);
  // Rights is cut to 23 characters and Author to 13. With the 11 of the opening and the 2 of the
  // separator the line is at most 49 long, well within 80 columns.
  CreditTexts.Rights = std::string(30, 'r');
  CreditTexts.Author = std::string(20, 'a');
  EXPECT_EQ(CreditLine(), "Tolv v1.0, " + std::string(23, 'r') + ", " + std::string(13, 'a'));
}

}  // namespace
}  // namespace tolv

namespace tolv {
namespace {

TEST_F(BoardTest, AShorterHandFrameDrawnOnScreenLeavesNoCornersOfTheTallerOne) {
  for (const bool fast : {true, false}) {
    SCOPED_TRACE(fast ? "fast mode" : "one page");
    // The first pass uses the fixture's adapter in fast mode; the second needs the machine reset
    // to one page and the kit started again before it draws.
    if (!fast) {
      ResetPc(Adapter::Mda);  // no second page: not paged with fast mode off
      s.startKit(false);
      Start();
    }
    Options.FastMode = fast;
    OneSeat(9, 3);
    AttrPlayerBox = MakeAttr(1, 15);
    ASSERT_TRUE(s.runCode([] { DrawHand(true, 0); }));
    EXPECT_EQ(Ch(1, 2), 0xDB);
    // The frame shrinks from rows 1 to 23 to rows 5 to 19. DrawHand must blank the rest itself,
    // since here it draws over the old frame: rows 1 and 23 held its corners, and 4 and 20 lie
    // just outside the new one.
    GameState.Round = 1;
    ASSERT_TRUE(s.runCode([] { DrawHand(true, 0); }));
    for (int row : {1, 4, 20, 23})
      for (int col : {2, 15}) EXPECT_EQ(Ch(row, col), ' ') << row << "," << col;
    // Makes sure the smaller frame is really there, as a hand area left all blank would pass the
    // checks above.
    EXPECT_EQ(Ch(5, 2), 0xDB);
  }
}

}  // namespace
}  // namespace tolv

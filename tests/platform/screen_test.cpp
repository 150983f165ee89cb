/*
 * Runs the text screen routines against the emulated PC and checks what they leave in ScreenInfo,
 * the BIOS data and video memory. The machine and ScreenInfo are global, so each test starts with
 * ResetPc and then DetectScreen, which takes the screen's properties from the machine as it
 * stands; anything poked in between is there to change its answer. A cell is two bytes, character
 * then attribute, so a row takes 160 bytes, and pages start 4096 bytes apart.
 */
#include "platform/screen.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "platform/pc.hpp"

namespace tolv {
namespace {

// What DetectScreen should find for one adapter. The cursor words hold the start line in the high
// byte and the end line in the low one.
struct Detected {
  Adapter adapter;
  uint8_t displayType;
  uint16_t videoSegment;
  uint8_t maxPage;
  bool snowCheck;
  uint8_t screenRows;
  uint16_t cursorInitial, cursorUnderline, cursorHalfBlock;
};

TEST(DetectScreen, EachAdapterProfile) {
  const Detected table[] = {
      {Adapter::Vga, 8, 0xB800, 7, false, 25, 0x0607, 0x0607, 0x0407},
      {Adapter::Ega, 4, 0xB800, 7, false, 25, 0x0607, 0x0607, 0x0407},
      {Adapter::Cga, 2, 0xB800, 3, true, 25, 0x0607, 0x0607, 0x0407},
      {Adapter::Mda, 1, 0xB000, 0, false, 25, 0x0B0C, 0x0B0C, 0x070C},
  };
  for (const Detected& d : table) {
    ResetPc(d.adapter);
    DetectScreen();
    SCOPED_TRACE(static_cast<int>(d.adapter));
    EXPECT_EQ(ScreenInfo.DisplayType, d.displayType);
    EXPECT_EQ(ScreenInfo.VideoSegment, d.videoSegment);
    EXPECT_EQ(ScreenInfo.WriteSegment, d.videoSegment);
    EXPECT_EQ(ScreenInfo.MaxPage, d.maxPage);
    EXPECT_EQ(ScreenInfo.SnowCheck, d.snowCheck);
    EXPECT_EQ(ScreenInfo.ScreenRows, d.screenRows);
    EXPECT_EQ(ScreenInfo.CursorInitial, d.cursorInitial);
    EXPECT_EQ(ScreenInfo.CursorUnderline, d.cursorUnderline);
    EXPECT_EQ(ScreenInfo.CursorHalfBlock, d.cursorHalfBlock);
    EXPECT_EQ(ScreenInfo.ScreenCols, 80);
  }
}

// Both halves start from a stock profile and alter one value: the machine id alone turns off the
// snow check a CGA otherwise gets, and a cursor shape too short for the mono screen is replaced by
// 0x0B0C.
TEST(DetectScreen, PcJrAndShortMonoCursor) {
  ResetPc(Adapter::Cga);
  ThePc().machineId = 0xFD;  // PCjr: no snow
  DetectScreen();
  EXPECT_FALSE(ScreenInfo.SnowCheck);
  ResetPc(Adapter::Mda);
  PokeBiosWord(bios::CursorShape, 0x0607);  // an end line below 12 on mode 7
  DetectScreen();
  EXPECT_EQ(ScreenInfo.CursorInitial, 0x0B0C);
}

// The BIOS byte holds the row count less one, so 42 gives 43 rows. With cells 8 lines high the
// cursor shapes differ from the 25-row profile's 0x0607 and 0x0407.
TEST(DetectScreen, EgaWithMoreRowsTakesItsCellHeight) {
  ResetPc(Adapter::Ega);
  PokeBios(bios::RowsMinusOne, 42);
  PokeBiosWord(bios::CharHeight, 8);
  DetectScreen();
  EXPECT_EQ(ScreenInfo.ScreenRows, 43);
  EXPECT_EQ(ScreenInfo.CursorUnderline, 0x0600);
  EXPECT_EQ(ScreenInfo.CursorHalfBlock, 0x0400);
  EXPECT_TRUE(PeekBios(bios::EgaInfo) & 1);
}

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetPc(Adapter::Vga);
    DetectScreen();
  }
  // Reads characters only; attributes are checked separately with ReadAttrAt.
  static std::string Row(int row, int col, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>(ReadCharAt(row, col + i));
    return s;
  }
};

// The starts fit colA + (width - len) / 2 rounded down: 29 in 1..80 gives 1 + 25 = 26. Text wider
// than its field hangs over on both sides, as 10 characters in 21..24 give 21 - 3 = 18.
TEST_F(ScreenTest, WriteCentredRoundsTowardsMinusInfinity) {
  const struct {
    int len, colA, colB, start;
  } cases[] = {{28, 1, 80, 27}, {29, 1, 80, 26}, {10, 21, 24, 18}, {5, 10, 10, 8}};
  for (const auto& c : cases) {
    FillRect(9, 1, 1, 80, 0x07, ' ');
    WriteCentred(9, c.colA, c.colB, 0x1E, std::string(c.len, 'x'));
    int first = 0;
    // Scanning from the right leaves the leftmost x in first; 0 would mean that none was written.
    for (int col = 80; col >= 1; --col)
      if (ReadCharAt(9, col) == 'x') first = col;
    EXPECT_EQ(first, c.start) << c.len << " in " << c.colA << ".." << c.colB;
    EXPECT_EQ(ReadCharAt(9, c.start + c.len - 1), 'x');
  }
}

TEST_F(ScreenTest, NegativeAttributesKeepAttributes) {
  FillRect(1, 1, 2, 80, 0x1F, '.');
  WriteAt(1, 5, -1, "abc");
  EXPECT_EQ(Row(1, 5, 3), "abc");
  EXPECT_EQ(ReadAttrAt(1, 5), 0x1F);
  // Three cells are filled out of a row of dots, so the fourth shows that the fill stops at its
  // width.
  FillRect(2, 1, 1, 3, -1, '#');
  EXPECT_EQ(Row(2, 1, 4), "###.");
  EXPECT_EQ(ReadAttrAt(2, 1), 0x1F);
  // Painting with a negative attribute has nothing to change, and it must not move the place where
  // WriteNext goes on either.
  const uint16_t next = ScreenInfo.NextOffset;
  PaintRect(2, 1, 1, 80, -1);
  EXPECT_EQ(ScreenInfo.NextOffset, next);
  EXPECT_EQ(ReadAttrAt(2, 1), 0x1F);
}

TEST_F(ScreenTest, TextWrapsAndWriteNextContinues) {
  WriteAt(3, 79, 0x0F, "abcd");
  EXPECT_EQ(Row(3, 79, 2), "ab");
  EXPECT_EQ(Row(4, 1, 2), "cd");
  // The block covers rows 10 and 11, columns 10 to 12, so WriteNext goes on at row 11, column 13,
  // just after its last cell.
  FillRect(10, 10, 2, 3, 0x0F, '*');
  WriteNext(0x0E, "Z");
  EXPECT_EQ(ReadCharAt(11, 13), 'Z');
  FillRect(12, 10, 0, 3, 0x0F, '*');  // nothing written, NextOffset at the start cell
  WriteNext(0x0E, "Q");
  EXPECT_EQ(ReadCharAt(12, 10), 'Q');
  EXPECT_EQ(ReadCharAt(12, 11), ' ');
}

TEST_F(ScreenTest, SaveRestoreRoundTripAndPages) {
  // Each row gets its own letter and attribute, so a row restored to the wrong place would show.
  for (int r = 1; r <= 25; ++r) WriteAt(r, 1, r, std::string(80, static_cast<char>('A' + r)));
  std::vector<uint8_t> before(ThePc().video.begin(), ThePc().video.begin() + 4000);
  // 25 rows of 80 two-byte cells make 4000 bytes, saved in the same order as in video memory.
  std::vector<CellBuffer> buf(4000, 0);
  SaveRect(1, 1, 25, 80, buf.data());
  EXPECT_EQ(buf, before);
  FillRect(1, 1, 25, 80, 0x70, ' ');
  RestoreRect(1, 1, 25, 80, buf.data());
  EXPECT_EQ(std::vector<uint8_t>(ThePc().video.begin(), ThePc().video.begin() + 4000), before);

  SelectPage(1);
  WriteAt(1, 1, 0x0F, "P1");
  EXPECT_EQ(ThePc().video[4096], 'P');
  // Page 0 still begins with row 1's 'B', so the write went to page 1 alone.
  EXPECT_EQ(ThePc().video[0], 'B');
  SelectPage(0);

  ResetPc(Adapter::Cga);
  DetectScreen();
  SelectPage(4);  // above MaxPage 3
  EXPECT_EQ(ScreenInfo.WritePage, 0);
  SelectPage(3);
  EXPECT_EQ(ScreenInfo.WritePage, 3);
  // A page of 4096 bytes is 0x100 paragraphs, so page 3 lies at 0xB800 + 0x300.
  EXPECT_EQ(ScreenInfo.WriteSegment, 0xBB00);
}

TEST_F(ScreenTest, CursorServices) {
  SetCursorShape(0x0607);
  // The hiding bit is added to the start line, 0x06 becoming 0x26, while the shape stays in the
  // word; clearing the bit therefore brings back 0x0607.
  SetCursorHidden(0x2000);
  EXPECT_EQ(PeekBiosWord(bios::CursorShape), 0x2607);
  EXPECT_FALSE(CurrentFrame().cursorVisible);
  SetCursorHidden(0);
  EXPECT_EQ(PeekBiosWord(bios::CursorShape), 0x0607);
  GotoRowCol(24, 1);
  EXPECT_EQ(CurrentFrame().cursorRow, 24);
  EXPECT_EQ(CurrentFrame().cursorCol, 1);
}

// On the last page, what runs past the end of video memory is dropped; what falls inside it
// lands where a PC puts it (past row 25 into the gap before the next page), and nothing else
// changes.
TEST_F(ScreenTest, WritesOutsideVideoMemoryAreDropped) {
  auto& video = ThePc().video;
  // Neighbouring bytes differ in this pattern, so a stray write is likely to show. The copy in
  // want is taken before any write and then changed by hand.
  for (size_t i = 0; i < video.size(); ++i) video[i] = static_cast<uint8_t>(i * 7 + 3);
  auto want = video;
  const size_t page7 = 7 * 4096, row25 = page7 + 24 * 160;
  ASSERT_EQ(video.size(), page7 + 4096);
  SelectPage(7);
  FillRect(25, 70, 3, 20, 0x0F, '#');  // rows 26 and 27 lie past the end
  // Column 70 is at byte 138 of its row. The 20 cells run on past column 80 into the gap, ending
  // at byte 177, still inside the page.
  for (size_t k = 0; k < 20; ++k) want[row25 + 138 + 2 * k] = '#', want[row25 + 139 + 2 * k] = 0x0F;
  WriteAt(25, 80, 0x0F, std::string(200, 'x'));  // 49 cells fit
  // From column 80, byte 158, to the end of the page are 98 bytes, or 49 cells. These overwrite
  // the end of the fill above, so want must be changed in the same order as the writes.
  for (size_t at = row25 + 158; at < video.size(); at += 2) want[at] = 'x', want[at + 1] = 0x0F;
  size_t differ = 0, first = 0;
  for (size_t i = 0; i < want.size(); ++i) {
    if (video[i] != want[i] && differ++ == 0) first = i;
  }
  EXPECT_EQ(differ, 0u) << "first at byte " << first << " (page " << first / 4096 << ")";
}

}  // namespace
}  // namespace tolv

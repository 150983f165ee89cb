#include "screens/board.hpp"

#include "platform/console.hpp"
#include "platform/screen.hpp"
#include "rules/pieces.hpp"
#include "rules/scoring.hpp"
#include "screens/effects.hpp"
#include "ui/boxes.hpp"
#include "ui/palette.hpp"

namespace tolv {

namespace {

constexpr uint8_t BoardRows = 23, BoardCols = 46;
constexpr uint8_t FrameStyle = 5;
constexpr uint8_t NoShadow = 255;
const std::string Blanks = "  ";

// White on the dark shade of the current player's colour: frames, fills and marks.
uint8_t PlayerMarkAttr() {
  return MakeAttr(Current().Colour - 8, 15);
}

bool ValidArms(const Tolv& t) {
  for (uint8_t a : t.Arm)
    if (a < 1 || a > 5) return false;
  return true;
}

void DrawArm(uint8_t row, uint8_t col, uint8_t colour) {
  FillRect(row, col, 1, 2, MakeAttr(ArmLook.ArmBackground[colour], ArmLook.ArmForeground[colour]),
           ArmLook.ArmGlyphs[colour]);
}

// A hand slot's block of 3 x 6 cells as DrawTolvAt (or DrawEmptyHole) and then MarkCell or
// UnmarkCell leave it, written at once: the hand is drawn again at every step of a turn.
void DrawHandSlot(uint8_t row, uint8_t col, const Tolv& t, bool marked, uint8_t mark) {
  if (!IsEmpty(t) && !ValidArms(t)) {  // only its label is drawn: the block is not all written
    DrawTolvAt(row, col, t, Blanks);
    if (marked)
      MarkCell(row, col, mark);
    else
      UnmarkCell(row, col, mark);
    return;
  }
  CellBuffer block[3 * 6 * 2];
  const auto put = [&block](int r, int c, uint8_t ch, uint8_t attr) {
    block[(r * 6 + c) * 2] = ch;
    block[(r * 6 + c) * 2 + 1] = attr;
  };
  const auto pair = [&put](int r, int c, uint8_t ch, uint8_t attr) {
    put(r, c, ch, attr);
    put(r, c + 1, ch, attr);
  };
  // The marks' four places, next to the up and down arms.
  put(0, 0, ' ', mark);
  put(0, 1, marked ? 0xDC : ' ', mark);
  put(0, 4, marked ? 0xDC : ' ', mark);
  put(0, 5, ' ', mark);
  put(2, 0, ' ', mark);
  put(2, 1, marked ? 0xDF : ' ', mark);
  put(2, 4, marked ? 0xDF : ' ', mark);
  put(2, 5, ' ', mark);
  if (IsEmpty(t)) {
    const uint8_t hole = MakeAttr(0, 7);
    pair(0, 2, ' ', hole);
    pair(2, 2, ' ', hole);
    pair(1, 0, ' ', hole);
    pair(1, 2, Options.MonoPalette ? ':' : ' ', hole);
    pair(1, 4, ' ', hole);
  } else {
    const auto arm = [&pair](int r, int c, uint8_t colour) {
      pair(r, c, ArmLook.ArmGlyphs[colour],
           MakeAttr(ArmLook.ArmBackground[colour], ArmLook.ArmForeground[colour]));
    };
    arm(0, 2, t.Arm[0]);
    arm(2, 2, t.Arm[2]);
    arm(1, 0, t.Arm[3]);
    arm(1, 4, t.Arm[1]);
    pair(1, 2, ' ', AttrTolvLabel);
  }
  RestoreRect(row, col, 3, 6, block);
  // The marks' last write once more, so that NextOffset ends where theirs did.
  WriteAt(row + 2, col + 4, mark, marked ? std::string_view("\xDF ") : std::string_view(Blanks));
}

bool RoundInPlay() {
  return GameState.Round >= 1 && GameState.Round <= 3;
}

}  // namespace

std::string CreditLine() {
  const CreditTextsRecord& t = CreditTexts;
  return Cut(t.ProductName, 15) + " " + Cut(t.Version, 10) + ", " + Cut(t.Rights, 23) + ", " +
         Cut(t.Author, 13);
}

void DrawPlayScreen(uint8_t top, uint8_t left, const std::string& title, bool keepScreen,
                    bool noReveal) {
  const bool paged = Paged();
  if (paged) SelectPage(1);
  if (!keepScreen) FillRect(1, 1, 25, 80, AttrScreen, ' ');
  SetBorder(ScreenBackground);
  AttrPlayerBox = PlayerMarkAttr();
  DrawBox(top, left, BoardRows, BoardCols, FrameStyle, AttrPlayerBox, AttrPlayerBox, NoShadow,
          AttrPlayerBox, Cut(title, 10));
  DrawBoard(top, left);
  if (paged && (!keepScreen || (!noReveal && GameState.PlayerCount > 1)))
    SpiralReveal(1, 0, top, left, BoardRows, BoardCols, 1);
  if (paged) SelectPage(0);
  WriteCentred(24, 1, 80, MakeAttr(ScreenBackground, 15), CreditLine());
}

void DrawBoard(uint8_t top, uint8_t left) {
  for (uint8_t r = 1; r <= 7; ++r)
    for (uint8_t c = 1; c <= 7; ++c) {
      const Tolv& t = GameState.Board[r][c];
      if (IsEmpty(t))
        DrawBoardHole(top, left, r, c);
      else
        DrawBoardTolv(top, left, r, c, TolvLabel(r, c, t));
    }
}

void DrawBoardHole(uint8_t top, uint8_t left, uint8_t r, uint8_t c) {
  DrawEmptyHole(HoleRow(top, r), HoleCol(left, c));
}

void DrawBoardTolv(uint8_t top, uint8_t left, uint8_t r, uint8_t c, const std::string& label) {
  DrawTolvAt(HoleRow(top, r), HoleCol(left, c), GameState.Board[r][c], label);
}

void DrawEmptyHole(uint8_t row, uint8_t col) {
  const uint8_t attr = MakeAttr(0, 7);
  FillRect(row, col + 2, 3, 2, attr, ' ');
  FillRect(row + 1, col, 1, 6, attr, ' ');
  // Black holes on a black mono screen would vanish: mark the centre.
  if (Options.MonoPalette) FillRect(row + 1, col + 2, 1, 2, attr, ':');
}

void DrawTolvAt(uint8_t row, uint8_t col, const Tolv& t, const std::string& label) {
  WriteAt(row + 1, col + 2, AttrTolvLabel, label);
  if (!ValidArms(t)) return;
  DrawArm(row, col + 2, t.Arm[0]);
  DrawArm(row + 2, col + 2, t.Arm[2]);
  DrawArm(row + 1, col, t.Arm[3]);
  DrawArm(row + 1, col + 4, t.Arm[1]);
}

void MarkCell(uint8_t row, uint8_t col, uint8_t attr) {
  WriteAt(row, col, attr, " \xDC");
  WriteAt(row, col + 4, attr, "\xDC ");
  WriteAt(row + 2, col, attr, " \xDF");
  WriteAt(row + 2, col + 4, attr, "\xDF ");
}

void UnmarkCell(uint8_t row, uint8_t col, uint8_t attr) {
  WriteAt(row, col, attr, Blanks);
  WriteAt(row, col + 4, attr, Blanks);
  WriteAt(row + 2, col, attr, Blanks);
  WriteAt(row + 2, col + 4, attr, Blanks);
}

void MarkBoardCell(uint8_t top, uint8_t left, uint8_t r, uint8_t c) {
  // Blinking marks say the hole cannot take a tolv.
  const uint8_t attr = PlayerMarkAttr() + (IsEmpty(GameState.Board[r][c]) ? 0 : 128);
  MarkCell(HoleRow(top, r), HoleCol(left, c), attr);
}

void UnmarkBoardCell(uint8_t top, uint8_t left, uint8_t r, uint8_t c) {
  UnmarkCell(HoleRow(top, r), HoleCol(left, c), PlayerMarkAttr());
}

void DrawHand(bool framed, uint8_t selected) {
  if (!RoundInPlay()) return;  // no hand between games
  const uint8_t round = GameState.Round;
  const bool paged = Paged() && framed;
  if (paged) {
    // The old hand leaves to the left, pushed out by blank screen.
    SelectPage(1);
    FillRect(1, 1, 23, 16, AttrScreen, ' ');
    SlideLeft(1, 0, 1, 1, 23, 16, 1, 8);
    SelectPage(1);
  }
  // Drawn straight on the screen, a shorter frame would leave the corners of a taller one from
  // the round before (round 3, then round 1 of the next game): clear the hand area first.
  if (framed && !paged) FillRect(1, 1, 23, 16, AttrScreen, ' ');
  if (framed)
    DrawBox(HandTop[round], 2, 4 * HandSize[round] + 3, 14, FrameStyle, AttrPlayerBox,
            AttrPlayerBox, NoShadow, AttrPlayerBox, "Hand");
  const uint8_t mark = PlayerMarkAttr();
  for (uint8_t i = 1; i <= HandSize[round]; ++i) {
    DrawHandSlot(HandSlotRow(i), HandSlotCol, GameState.Hand[i], i == selected, mark);
  }
  if (paged) SlideRight(1, 0, 1, 1, 23, 16, 1, 8);
}

void SpiralClearBoard(uint8_t top, uint8_t left) {
  for (const HolePos& h : SpiralOrder) {
    DrawBoardHole(top, left, h.R, h.C);
    if (!Options.FastMode) Delay(5);
  }
  ClearBoard();
}

}  // namespace tolv

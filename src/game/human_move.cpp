/*
 * Turns one key or click into one step of a human turn. HumanMove waits for input, rewrites a
 * mouse click as a cursor position, a slot request or a key code in LastKey, offers the key to the
 * command dispatcher, and then switches on LastKey. Results go back through the reference
 * parameters, and the caller's step loop acts on them. A placement is only requested here by
 * setting lockRequest; the caller puts the tolv on the board and scores it.
 */
#include "game/human_move.hpp"

#include "game/computer.hpp"
#include "rules/pieces.hpp"
#include "rules/scoring.hpp"
#include "screens/all_scores.hpp"
#include "screens/board.hpp"
#include "session/command_keys.hpp"
#include "ui/boxes.hpp"
#include "ui/help.hpp"
#include "ui/input.hpp"
#include "ui/key_bar.hpp"
#include "ui/mouse.hpp"

namespace tolv {

namespace {

// Every question of a placement attempt and the lettered-display question share one place.
constexpr uint8_t kQuestionRow = 3;
constexpr uint8_t kQuestionCol = 27;

const std::string kPlayKeys = std::string{
    static_cast<char>(key::Up),    static_cast<char>(key::Down), static_cast<char>(key::Left),
    static_cast<char>(key::Right), static_cast<char>(key::Home), static_cast<char>(key::End),
    static_cast<char>(key::Esc),   static_cast<char>(key::F1)};

// The search writes straight into the cursor and the slot, and row 0 is its sign that it found
// nothing. The kept values are then put back, since the board's rows and the hand's slots count
// from 1.
void Hint(uint8_t& row, uint8_t& col, uint8_t& requestedSlot) {
  bool sounds = Options.SoundsOn;
  Options.SoundsOn = false;  // the search turns tolves; it must do so silently
  uint8_t keptRow = row, keptCol = col, keptSlot = requestedSlot;
  FindBestPlacement(row, col, requestedSlot);
  if (row == 0) {
    row = keptRow;
    col = keptCol;
    requestedSlot = keptSlot;
  }
  Options.SoundsOn = sounds;
}

// The question is asked in terms of letters, the opposite of PictureArms, so the answer is negated
// when stored. Glyphs are chosen before the board is redrawn, and neither happens when the answer
// changes nothing.
void LetteredQuestion(uint8_t top, uint8_t left) {
  bool letters = !Options.PictureArms;
  bool answer = letters;
  AskYesNo(kQuestionRow, kQuestionCol, "Show \"lettered\" tolves (eg: RR=Red)", letters, answer);
  if (answer != letters) {
    Options.PictureArms = !answer;
    SelectArmGlyphs();
    DrawBoard(top, left);
  }
}

// Decides what Enter means at this hole, reporting through turnDone and lockRequest. A match count
// above 0 locks at once, 0 asks first, and a negative count is an invalid move. The first tolv of
// a turn (placedCount 0) locks without the question, because it has no neighbours to match.
void PlacementAttempt(uint8_t top, uint8_t left, uint8_t row, uint8_t col, uint8_t selectedSlot,
                      uint8_t placedCount, bool& turnDone, bool& lockRequest) {
  const auto& board = GameState.Board;
  if (!IsEmpty(board[row][col])) {
    AskYesNo(kQuestionRow, kQuestionCol, "Invalid move.  End your turn?", false, turnDone);
    return;
  }
  int8_t m = CountMatches(row, col, GameState.Hand[selectedSlot]);
  if (m > 0 || (m == 0 && placedCount == 0)) {
    lockRequest = true;
  } else if (m == 0) {
    bool take = false;
    AskYesNo(kQuestionRow, kQuestionCol, "No matches.  Take a zero?", false, take);
    if (take) lockRequest = true;
  } else {
    AskYesNo(kQuestionRow, kQuestionCol, "Invalid move.  End your turn?", false, turnDone);
    // The caller drew the tolv here as a preview although the board cell is empty, so the picture
    // must be wiped before the turn ends.
    if (turnDone) DrawBoardHole(top, left, row, col);
  }
}

}  // namespace

void PlayKeyBar() {
  AddKeyBarItem(CentreCol(74), "F1", "-Help", key::F1);
  AddKeyBarItem(1, std::string(1, UpCaseIf(Options.SoundsOn, 's')), "ound", 'S');
  AddKeyBarItem(1, "A", "llScores", 'A');
  AddKeyBarItem(1, std::string(1, UpCaseIf(Options.FastMode, 'f')), "ast", 'F');
  AddKeyBarItem(1, "T", "", 'T');
  AddKeyBarItem(1, "I", "", 'I');
  AddKeyBarItem(1, "Esc", "-Exit", key::Esc);
  // Four arrow keys share this item, so it carries 0 instead of a key code.
  AddKeyBarItem(1, "\x18\x19\x1A\x1B", "-Move", 0);
  AddKeyBarItem(1, "PgDn", "-Turn", key::PgDn);
  AddKeyBarItem(1, "H", "int", 'H');
  AddKeyBarItem(1, EnterGlyph, "-Done", key::Enter);
}

void ForwardCommandKey() {
  if (LastKey == 'A' || LastKey == 'a') {
    const PlayerBox box;  // the player's own table waits for him, also in demo mode
    ShowAllScores("All Scores");
  } else {
    DoCommandKey();
  }
}

// Walks on copies, so row and col stay untouched when no empty hole follows. The starting hole
// itself is not tested. From (2,7) the next one looked at is (3,1), and at (7,7) the loop does not
// run.
void NextEmptyHole(uint8_t& row, uint8_t& col) {
  uint8_t r = row, c = col;
  while (!(r == 7 && c == 7)) {
    if (c < 7) {
      ++c;
    } else {
      c = 1;
      ++r;
    }
    if (IsEmpty(GameState.Board[r][c])) {
      row = r;
      col = c;
      return;
    }
  }
}

// The mirror of NextEmptyHole: from (3,1) it looks at (2,7) next, and it stops at (1,1).
void PrevEmptyHole(uint8_t& row, uint8_t& col) {
  uint8_t r = row, c = col;
  while (!(r == 1 && c == 1)) {
    if (c > 1) {
      --c;
    } else {
      c = 7;
      --r;
    }
    if (IsEmpty(GameState.Board[r][c])) {
      row = r;
      col = c;
      return;
    }
  }
}

void HumanMove(uint8_t top, uint8_t left, uint8_t& cursorRow, uint8_t& cursorCol, uint8_t prevRow,
               uint8_t prevCol, uint8_t selectedSlot, uint8_t& requestedSlot, uint8_t placedCount,
               bool& turnDone, bool& lockRequest) {
  (void)prevRow;
  (void)prevCol;
  WaitInput(MousePresent ? HelpPlayMouse : HelpPlayKeyboard, PlayKeyBar, false, kPlayKeys);

  if (MouseButtons == 1) {
    if (MouseInRect(top + 1, left + 2, 21, 42)) {
      UnmarkBoardCell(top, left, cursorRow, cursorCol);
      // A hole is 3 text rows by 6 columns, so the 21 by 42 area gives 1..7 both ways. A click 7
      // rows below the area's first row gives 7 / 3 + 1 = row 3.
      uint8_t r = static_cast<uint8_t>((MouseRow - (top + 1)) / 3 + 1);
      uint8_t c = static_cast<uint8_t>((MouseCol - (left + 2)) / 6 + 1);
      // A click on the hole that already has the cursor counts as Enter, so placing by mouse takes
      // one click to move and another to place.
      if (r == cursorRow && c == cursorCol) {
        LastKey = key::Enter;
      } else {
        if (IsEmpty(GameState.Board[cursorRow][cursorCol]))
          DrawBoardHole(top, left, cursorRow, cursorCol);
        cursorRow = r;
        cursorCol = c;
      }
    } else {
      for (uint8_t i = 1; i <= HandSize[GameState.Round]; ++i)
        if (MouseInRect(HandSlotRow(i), HandSlotCol, 3, 6)) requestedSlot = i;
    }
  } else if (MouseButtons == 2) {
    LastKey = key::PgDn;
  }

  // Runs after the mouse code, so that a click turned into a key takes the same path as a typed
  // one.
  ForwardCommandKey();

  // A reference, so PgUp and PgDn turn the tolv in the hand itself and the turn stays for later
  // steps.
  Tolv& tolv = GameState.Hand[selectedSlot];
  uint8_t size = HandSize[GameState.Round];
  switch (LastKey) {
    case key::Up:
      if (cursorRow > 1) --cursorRow;
      break;
    case key::Down:
      if (cursorRow < 7) ++cursorRow;
      break;
    case key::Left:
      if (cursorCol > 1) --cursorCol;
      break;
    case key::Right:
      if (cursorCol < 7) ++cursorCol;
      break;
    case key::Tab:
      NextEmptyHole(cursorRow, cursorCol);
      break;
    case key::ShiftTab:
      PrevEmptyHole(cursorRow, cursorCol);
      break;
    case key::Home:
      // Wraps round: from slot 1 Home goes to the last slot of this round's hand, and End does the
      // reverse.
      requestedSlot = selectedSlot == 1 ? size : selectedSlot - 1;
      Beep(500, 5);
      break;
    case key::End:
      requestedSlot = selectedSlot == size ? 1 : selectedSlot + 1;
      Beep(400, 5);
      break;
    case key::PgUp:
      RotateAnticlockwise(tolv);
      break;
    case key::PgDn:
      RotateClockwise(tolv);
      break;
    case 'H':
    case 'h':
      Hint(cursorRow, cursorCol, requestedSlot);
      break;
    case 'P':
    case 'p':
      LetteredQuestion(top, left);
      break;
    case key::Enter:
      PlacementAttempt(top, left, cursorRow, cursorCol, selectedSlot, placedCount, turnDone,
                       lockRequest);
      break;
    default:
      break;
  }
}

}  // namespace tolv

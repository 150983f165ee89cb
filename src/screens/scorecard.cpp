/*
 * Paints two panels at columns 65 to 79 in the current player's colours, so that player must be
 * set before a call. When paging applies, a panel's area is blanked on page 1 and slid out, then
 * the panel is drawn on page 1 and slid back in. Otherwise the same drawing runs without slides.
 */
#include "screens/scorecard.hpp"

#include <string>
#include <string_view>

#include "platform/screen.hpp"
#include "rules/pieces.hpp"
#include "rules/scoring.hpp"
#include "screens/effects.hpp"
#include "ui/boxes.hpp"
#include "ui/palette.hpp"

namespace tolv {

namespace {

constexpr uint8_t PanelCol = 65, PanelCols = 15;
constexpr uint8_t CardRow = 2, CardRows = 8;
constexpr uint8_t RoundPanelRow = 11, RoundPanelRows = 12;

// Fixed words white, values yellow, both on the dark shade of the player's colour.
uint8_t LabelAttr() {
  // Taking 8 off a bright colour gives its dark shade, so 9 becomes 1; this relies on Colour being
  // at least 8.
  return MakeAttr(Current().Colour - 8, 15);
}
uint8_t ValueAttr() {
  return MakeAttr(Current().Colour - 8, 14);
}

// The value follows straight after the label, so the label's length sets its column: "Total:" at
// 68 puts it at 74, under the round scores.
void Line(uint8_t row, uint8_t col, std::string_view text, int16_t value, uint8_t width) {
  WriteAt(row, col, LabelAttr(), text);
  WriteNext(ValueAttr(), IntToText(value, width, false));
}

}  // namespace

void DrawScorecard(bool full) {
  const uint8_t label = LabelAttr(), value = ValueAttr();
  const bool paged = Paged() && full;
  if (paged) {
    // The old card moves up out of view while the cleared area comes up from below.
    SelectPage(1);
    FillRect(CardRow, PanelCol, CardRows, PanelCols, AttrScreen, ' ');
    SlideUp(1, 0, 1, PanelCol, 10, PanelCols, 1, 10);
    SelectPage(1);
  }
  if (full)
    DrawBox(CardRow, PanelCol, CardRows, PanelCols, 5, label, label, AttrShadow, label,
            "Scorecard");
  const Player& p = Current();
  WriteCentred(3, PanelCol, PanelCol + PanelCols - 1, value,
               std::string_view(p.Name).substr(0, 10));
  // Entry 0 is filler, so n indexes both the labels and RoundScore.
  constexpr std::string_view RoundLabels[] = {"", "Round1:", "Round2:", "Round3:"};
  for (uint8_t n = 1; n <= 3; ++n) {
    WriteAt(3 + n, 67, label, RoundLabels[n]);
    WriteNext(value, IntToText(p.RoundScore[n], 4, false));
    // The arrow replaces the label's colon (67 + 6 = 73); rewriting all three labels first removes
    // an earlier round's arrow.
    if (n == GameState.Round) WriteAt(3 + n, 73, label, "\x1A");
  }
  Line(8, 68, "Total:", p.Total, 4);
  if (paged) SlideDown(1, 0, CardRow, PanelCol, CardRows, PanelCols, 1, 10);
}

void DrawRoundPanel() {
  const uint8_t label = LabelAttr(), value = ValueAttr();
  const bool paged = Paged();
  if (paged) {
    // The old panel leaves to the right.
    SelectPage(1);
    FillRect(RoundPanelRow, PanelCol, RoundPanelRows, PanelCols, AttrScreen, ' ');
    SlideRight(1, 0, RoundPanelRow, PanelCol, RoundPanelRows, PanelCols, 1, 10);
    SelectPage(1);
  }
  DrawBox(RoundPanelRow, PanelCol, RoundPanelRows, PanelCols, 5, label, label, AttrShadow, value,
          "");
  // A round above 3 becomes 0, which is both the number shown and the index into the three tables.
  const uint8_t round = GameState.Round <= 3 ? GameState.Round : 0;
  Line(12, 69, "Round: ", round, 2);
  Line(14, 68, "Colors: ", ColoursPerRound[round], 2);
  for (uint8_t m = 1; m <= 4; ++m)
    Line(15 + m, 67, "Match " + std::to_string(m) + ": ", PointTable[round][m], 2);
  Line(21, 69, "Bonus:", BoardFilledBonus[round], 3);
  if (paged) SlideLeft(1, 0, RoundPanelRow, PanelCol, RoundPanelRows, PanelCols, 1, 10);
}

}  // namespace tolv

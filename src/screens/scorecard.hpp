// The two panels right of the board in the current player's colour: the scorecard (name, round
// scores with an arrow at the current round, total) and the round panel (round, colours, points
// per match, board-filled bonus).
#pragma once

namespace tolv {

// full: the whole box, through the slides when paged. Otherwise only the name, the round lines
// and the total are rewritten on the write page (the count-up calls this after every point).
void DrawScorecard(bool full);
// The whole round panel, through the slides when paged.
void DrawRoundPanel();

}  // namespace tolv

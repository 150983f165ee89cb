// The All Scores table: every seat's round scores and total, the leaders marked by a blinking
// arrow, over the middle of the screen until Enter or a click in it.
#pragma once
#include <string>

namespace tolv {

// Shows the table titled title (up to 20 characters), waits for Enter or a left click inside,
// and puts back the screen under it. LastKey is 0 on return.
void ShowAllScores(const std::string& title);
// The A command: the table titled "All Scores".
void AllScoresCommand();

}  // namespace tolv

// Help pages: a title and ten lines in a blue box, opened by F1 during a wait.
#pragma once
#include <array>
#include <string>

namespace tolv {

struct HelpTopic {
  std::string Title;               // empty: NoHelp, F1 does nothing
  std::array<std::string, 10> Lines;  // Lines[0] is line 1
};

extern const HelpTopic HelpAllScores;
extern const HelpTopic HelpAnnounceBonus;
extern const HelpTopic HelpPlayKeyboard;
extern const HelpTopic HelpPlayMouse;
extern const HelpTopic HelpYesNo;
extern const HelpTopic HelpTopTen;
extern const HelpTopic HelpStatistics;
extern const HelpTopic HelpProgramInfo;
extern const HelpTopic HelpRoundPrompt;
extern const HelpTopic HelpNextPlayer;
extern const HelpTopic HelpPlayerNames;
extern const HelpTopic NoHelp;

void ShowHelp(const HelpTopic& topic);

}  // namespace tolv

#include "session/command_keys.hpp"

#include "platform/console.hpp"
#include "rules/state.hpp"
#include "session/info_exit.hpp"
#include "session/statistics.hpp"
#include "session/top_ten.hpp"
#include "ui/boxes.hpp"
#include "ui/input.hpp"
#include "ui/key_bar.hpp"

namespace tolv {

namespace {
// An option toggle: the answer becomes the option, and Enter at once keeps it.
void Toggle(const std::string& question, bool& option) {
  AskYesNo(CommandQuestionRow, Centred, question, option, option);
}
}  // namespace

std::string ExitQuestion() {
  return "Exit " + CreditTexts.ProductName + "?";
}

void AskExit() {
  const WaitingFor everyone(InputFor::Everyone);
  const PlayerBox box;
  bool leave = false;
  AskYesNo(CommandQuestionRow, Centred, ExitQuestion(), false, leave);
  if (leave) ExitScreen();
}

void DoCommandKey() {
  // What a command key opens waits for the player, also in demo mode, and is everyone's, also
  // at a seat's turn.
  const WaitingFor everyone(InputFor::Everyone);
  const PlayerBox box;
  switch (LastKey) {
    case key::Esc:
      AskExit();
      break;
    case 'B':
    case 'b':
      QuickHide();
      break;
    case 'D':
    case 'd':
      Toggle(QuestionDemoMode, Options.DemoMode);
      break;
    case 'F':
    case 'f':
      Toggle(QuestionFastMode, Options.FastMode);
      break;
    case 'I':
    case 'i':
      ShowProgramInfo();
      break;
    case 'N':
    case 'n':
      Toggle(QuestionNextPlayerPrompts, Options.NextPlayerPrompts);
      break;
    case 'R':
    case 'r':
      Toggle(QuestionRoundPrompts, Options.RoundPrompts);
      break;
    case 'S':
    case 's':
      Toggle(QuestionSounds, Options.SoundsOn);
      break;
    case 'T':
    case 't':
      ShowTopTen(0);
      break;
    case 'W':
    case 'w':
      ShowStats();
      break;
    case 'A':
    case 'a':
      if (AllScoresAction) AllScoresAction();
      break;
    default:
      break;
  }
}

}  // namespace tolv

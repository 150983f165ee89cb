#include "game/program.hpp"

#include "game/game_loop.hpp"
#include "game/startup.hpp"
#include "platform/screen.hpp"
#include "rules/state.hpp"
#include "screens/all_scores.hpp"
#include "screens/screens_state.hpp"
#include "session/command_keys.hpp"
#include "session/info_exit.hpp"
#include "session/session_state.hpp"
#include "ui/input.hpp"
#include "ui/ui_state.hpp"

namespace tolv {

void RunProgram() {
  DetectScreen();
  StartSession();
  IdleLimit = 300;
  ApplyOptionSwitches();
  AllScoresAction = AllScoresCommand;
  DemoEscAction = AskExit;
  do {
    RunStartUpCycle();
  } while (Options.DemoMode);
  ExitScreen();
}

void ResetAllState() {
  ResetRulesState();
  ResetUiState();
  ResetSessionState();
  ResetScreensState();
}

}  // namespace tolv

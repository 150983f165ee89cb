/*
 * Runs the game from start-up to an exit code. RunOnHost installs the host in the emulated PC and
 * calls RunProgram, and exceptions bring control back to it. The type of exception decides the
 * code, with 70 for an internal error.
 */
#include "game/program.hpp"

#include <cstdio>
#include <exception>
#include <string>

#include "game/game_loop.hpp"
#include "game/startup.hpp"
#include "platform/console.hpp"
#include "platform/host.hpp"
#include "platform/pc.hpp"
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
  const WaitingFor everyone(InputFor::Everyone);
  DetectScreen();
  StartSession();
  IdleLimit = 300;
  ApplyOptionSwitches();
  AllScoresAction = AllScoresCommand;
  DemoEscAction = AskExit;
  // The test follows the body, so one cycle runs outside demo mode too; a demo starts again from
  // the titles.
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

int RunOnHost(Host& host) {
  ThePc().host = &host;
  int code = 0;
  std::string failure;
  try {
    RunProgram();
  } catch (const ProgramExit& exit) {
    code = exit.code;
  } catch (const HostStop& stop) {
    // A stop without a reason ends quietly with 0; one with a reason ends with 1, its line held
    // until the host is shut down.
    if (!stop.reason.empty()) DeferMessage("tolv: " + stop.reason);
    code = stop.reason.empty() ? 0 : 1;
  } catch (const std::exception& e) {
    failure = e.what();
    code = 70;
  }
  host.shutdown();
  ThePc().host = nullptr;
  for (const std::string& line : TakeDeferredMessages()) std::fprintf(stderr, "%s\n", line.c_str());
  if (!failure.empty()) std::fprintf(stderr, "tolv: internal error: %s\n", failure.c_str());
  return code;
}

}  // namespace tolv

/*
 * Gives a piece of the program a freshly reset PC and a scratch folder, runs it, and turns the
 * ways it can stop into a result. The PC is global, so one KitScenario at a time can be its host.
 * The destructor returns to the old folder before deleting the scratch one.
 */
#include "support/kit_scenario.hpp"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/console.hpp"
#include "platform/screen.hpp"
#include "rules/state.hpp"
#include "ui/key_bar.hpp"
#include "ui/mouse.hpp"
#include "ui/palette.hpp"
#include "ui/ui_state.hpp"

namespace tolv {

KitScenario::KitScenario(const std::vector<std::string>& args, Adapter adapter) {
  ThePc().host = nullptr;
  ThePc().onQuitRequest = nullptr;
  ResetPc(adapter);
  ThePc().host = this;
  SetProgramArgs(args);
  ResetRulesState();
  ResetUiState();
  TakeDeferredMessages();
  DetectScreen();
  if (char* cwd = getcwd(nullptr, 0)) {
    oldDir_ = cwd;
    free(cwd);
  }
  std::string pattern = (std::filesystem::temp_directory_path() / "tolv-test-XXXXXX").string();
  if (mkdtemp(pattern.data())) {
    dir_ = pattern;
    // With dir_ empty the destructor deletes nothing, and the code runs in the old folder.
    if (chdir(dir_.c_str()) != 0) dir_.clear();
  }
}

KitScenario::~KitScenario() {
  if (!oldDir_.empty() && chdir(oldDir_.c_str()) != 0) {
  }
  if (!dir_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  ThePc().host = nullptr;
  ThePc().onQuitRequest = nullptr;
}

bool KitScenario::runCode(const std::function<void()>& code) {
  try {
    code();
    PresentScreen();
    return true;
  } catch (const ScenarioStop&) {
    PresentScreen();
    if (failure_.empty()) failure_ = "the script ran out while the code still waited\n" + dump();
    return false;
  } catch (const ProgramExit& e) {
    // Ending the program counts as success, so a test that expects the code to return must check
    // exited() too.
    exited_ = true;
    exitCode_ = e.code;
    return true;
  }
}

void KitScenario::startKit(bool mouseCursor) {
  DetectScreen();
  SetupPalette();
  InitMouse();
  MouseCursorOn = mouseCursor && MousePresent;
  FillRect(1, 1, 25, 80, AttrScreen, ' ');
  ClearKeyBar();
  GameState.CurrentPlayer = 1;
  PresentScreen();
}

}  // namespace tolv

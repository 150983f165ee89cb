/*
 * Runs the whole program under a script and turns the exceptions that end it, the script's stop or
 * the program's exit, into a pass or fail result.
 */
#include "support/scenario.hpp"

#include <sstream>

#include "game/program.hpp"
#include "platform/console.hpp"

namespace tolv {

namespace {
std::vector<std::string> SplitArgs(const std::string& args) {
  std::vector<std::string> out;
  std::istringstream in(args);
  for (std::string a; in >> a;) out.push_back(a);
  return out;
}
}  // namespace

Scenario::Scenario(const std::string& args, Adapter adapter)
    : KitScenario(SplitArgs(args), adapter) {
  ResetAllState();
}

bool Scenario::run() {
  try {
    RunProgram();
  } catch (const ScenarioStop&) {
    PresentScreen();
    return failure_.empty();
  } catch (const ProgramExit& e) {
    exited_ = true;
    exitCode_ = e.code;
  }
  // Both a normal return and a ProgramExit arrive here, and a recorded failure still makes either
  // one false.
  return failure_.empty();
}

bool Scenario::runUntilText(const std::string& text) {
  untilText(text).stop();
  return run();
}

}  // namespace tolv

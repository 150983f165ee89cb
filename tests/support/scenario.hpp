// A headless PC with the whole program on it, driven by a script.
//
//   Scenario s{"F"};                                  // switch letters "F"
//   s.untilText(25, "AnyKey-Continue").key(' ');
//   ASSERT_TRUE(s.runUntilText("Press \x11\xd9 for Zub's turn."));
//   EXPECT_EQ(s.text(2, 29, 24), "Press \x11\xd9 for Zub's turn.");
#pragma once
#include <string>
#include <vector>

#include "support/kit_scenario.hpp"

namespace tolv {

class Scenario : public KitScenario {
 public:
  // Arguments split at blanks: Scenario{"F"} is the command line "tolv F".
  explicit Scenario(const std::string& args = "", Adapter adapter = Adapter::Vga);

  // Runs the whole program until the script ends (true) or the program leaves (true, exited()).
  // False with failure() set when a step timed out.
  bool run();
  // Adds untilText(text) and stop(), then run().
  bool runUntilText(const std::string& text);
};

}  // namespace tolv

// A headless PC driven by a script, for pieces of the program (a box, a question, a screen).
//
//   KitScenario s;
//   s.startKit();
//   s.key(key::Left).key(key::Enter);
//   bool answer = false;
//   ASSERT_TRUE(s.runCode([&] { AskYesNo(10, Centred, "Play again?", false, answer); }));
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "hosts/headless/headless_host.hpp"
#include "platform/pc.hpp"

namespace tolv {

class KitScenario : public HeadlessHost {
 public:
  // Resets the PC (adapter profile), the rules and kit state, installs this host, sets the
  // program's arguments, and moves into a fresh temporary directory (for the top-ten file).
  explicit KitScenario(const std::vector<std::string>& args = {}, Adapter adapter = Adapter::Vga);
  ~KitScenario();
  KitScenario(const KitScenario&) = delete;
  KitScenario& operator=(const KitScenario&) = delete;

  // Runs a piece of the program under the script; false (failure() says why) on a time-out or
  // when the script ran out while the code still waited. A ProgramExit ends it too (exited()).
  bool runCode(const std::function<void()>& code);
  // What a kit test needs before runCode: screen detection, palette, mouse (pointer shown during
  // waits when mouseCursor), a blank screen, the key bar cleared.
  void startKit(bool mouseCursor = true);

  bool exited() const { return exited_; }
  int exitCode() const { return exitCode_; }
  const std::string& directory() const { return dir_; }

 protected:
  bool exited_ = false;
  int exitCode_ = -1;
  std::string dir_;
  std::string oldDir_;
};

}  // namespace tolv

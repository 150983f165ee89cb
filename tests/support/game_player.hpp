// A player for whole games through the real program, driven the way a person would: each
// decision is taken when the program waits, from what the screen shows.
#pragma once
#include <algorithm>
#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "platform/pc.hpp"
#include "support/scenario.hpp"
#include "ui/input.hpp"

namespace tolv {

// Plays the game from the screen: answers every wait by keys or by mouse clicks.
class GamePlayer {
 public:
  enum class Hands { Keys, Mouse };
  GamePlayer(Scenario& s, Hands hands) : s_(s), hands_(hands) {
    s_.stepTimeoutMs = 5 * 60 * 1000;  // a computer turn takes virtual seconds; a stall fails
  }

  // Names typed in the names box, then the answer to "Play against the PC?".
  std::vector<std::string> names{"Zub"};
  bool againstPc = false;
  int gamesToPlay = 1;
  bool samePlayers = true;
  // Called at each wait of a turn, before the move is made (may change the game's state).
  std::function<void()> beforeMove;
  // Returns true when it took the decision itself (the default policy is then skipped).
  std::function<bool()> override;

  std::vector<std::string> seen;  // box titles and questions, in the order they were met
  int moves = 0;

  void start() { next(); }

 private:
  bool has(int row, const std::string& text) const {
    return s_.rowText(row).find(text) != std::string::npos;
  }
  bool anywhere(const std::string& text) const { return s_.screenHas(text); }
  void note(const std::string& what) {
    if (seen.empty() || seen.back() != what) seen.push_back(what);
  }

  // One input, then wait until the program has taken it and waits again.
  void key(uint8_t code) {
    s_.key(code);
    next();
  }
  // A person's clicks are some time apart; the wait also lets the program see the last click's
  // release before the next press.
  void click(int row, int col, int button = 1) {
    s_.wait(30).click(row, col, button);
    next();
  }
  void next() {
    s_.until(Waiting, "a wait").call([this] { decide(); });
  }
  // The program sits in an input wait: nothing pending, nothing done since its last empty poll.
  static bool Waiting() {
    const Pc& pc = ThePc();
    return pc.keyBytes.empty() && pc.mouse.buttons == 0 && !pc.busy && LastKey == 0;
  }

  // The hole under the cursor marks, from the half blocks of its top corners.
  bool cursorHole(int& row, int& col) const {
    for (int r = 2; r <= 22; r += 3)
      for (int c = 21; c <= 61; c += 6)
        if (s_.charAt(r, c) == 220 && s_.charAt(r, c + 3) == 220) {
          row = r + 1;
          col = c + 1;
          return true;
        }
    return false;
  }

  void yes(bool answer) {
    if (hands_ == Hands::Mouse)
      click(25, answer ? 32 : 36);
    else
      key(answer ? 'Y' : 'N');
  }
  void enter(int row, int col) {
    if (hands_ == Hands::Mouse)
      click(row, col);
    else
      key(key::Enter);
  }

  void decide() {
    if (override && override()) return next();
    const std::string bar = s_.rowText(25);
    if (bar.find("-Point") != std::string::npos) return question();
    // The second title screen leaves its bar up after it ends: answer each screen once.
    if (bar.find("AnyKey-Continue") != std::string::npos && titles_ < 2) {
      ++titles_;
      note("title");
      return hands_ == Hands::Mouse ? click(12, 40) : key(' ');
    }
    if (bar.find("F2-Color") != std::string::npos) return namesEntry();
    if (bar.find("PgDn-Turn") != std::string::npos) return move();
    if (bar.find("-Continue") != std::string::npos) {  // prompts and the bonus box
      if (anywhere("Board filled:")) note("bonus");
      if (anywhere("to start your round #")) note("round prompt");
      if (anywhere("Press \x11\xD9 for ")) note("next player");
      return enter(25, 13);
    }
    if (bar.find("-Done") != std::string::npos) {  // All Scores, top ten, statistics
      for (const char* title : {"End Of Round 1", "End Of Round 2", "End Of Game  1",
                                "End Of Game  2", "Stats after game", "Top Ten"})
        if (anywhere(title)) note(title);
      return enter(25, 42);
    }
    // Between waits (an effect, the computer thinking): look again at the next poll.
    s_.wait(1);
    next();
  }

  void question() {
    if (anywhere("Play again?")) {
      note("Play again?");
      return yes(--gamesToPlay > 0);
    }
    if (anywhere("Same players?")) {
      note("Same players?");
      return yes(samePlayers);
    }
    if (anywhere("Play against the PC?")) return yes(againstPc);
    if (anywhere("Take a zero?")) return yes(true);
    if (anywhere("End your turn?")) {
      note("end turn");
      return yes(true);
    }
    yes(false);
  }

  void namesEntry() {
    if (typed_ < names.size()) {
      const std::string name = names[typed_++];
      if (hands_ == Hands::Mouse) {
        // The key bar's alphabet: A at column 32, B..Z from column 33.
        for (char ch : name)
          s_.wait(30).click(25, ch == 'A' || ch == 'a' ? 32 : 33 + (std::toupper(ch) - 'B'));
        return click(25, 60);
      }
      s_.type(name);
      return key(key::Enter);
    }
    typed_ = 0;
    enter(25, 60);  // an empty name ends the list
  }

  void move() {
    if (beforeMove) beforeMove();
    ++moves;
    if (!hinted_) {
      hinted_ = true;
      return hands_ == Hands::Mouse ? click(25, 67) : key('H');
    }
    hinted_ = false;
    int row, col;
    if (hands_ == Hands::Mouse && cursorHole(row, col)) return click(row, col);
    key(key::Enter);
  }

  Scenario& s_;
  Hands hands_;
  size_t typed_ = 0;
  int titles_ = 0;
  bool hinted_ = false;
};

}  // namespace tolv

// The key bar on row 25: a legend of the keys a wait accepts; clicking an item gives its key.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tolv {

using KeyCode = uint8_t;
// A legend: a procedure that adds its items with AddKeyBarItem. Compared by identity.
using KeyBarLayout = void (*)();

constexpr uint8_t KeyBarRow = 25;
inline uint8_t KeyBarCol = 0;
inline std::array<KeyCode, 81> KeyBarHit{};  // columns 1..80 (index 0 unused)
void KeyBarCleared();
inline KeyBarLayout CurrentKeyBar = KeyBarCleared;

// A box the player opened himself (a command key's question or screen) waits for him even in
// demo mode, with its own legend; the demo answers and shows its banner everywhere else.
inline int PlayerBoxes = 0;
struct PlayerBox {
  PlayerBox() { ++PlayerBoxes; }
  ~PlayerBox() { --PlayerBoxes; }
  PlayerBox(const PlayerBox&) = delete;
  PlayerBox& operator=(const PlayerBox&) = delete;
};
bool DemoAnswersWaits();
inline bool KeyBarBanner = false;  // row 25 shows the demo banner

void ClearKeyBar();
void AddKeyBarItem(uint8_t gap, std::string_view key, std::string_view label, KeyCode code);
void SetKeyBar(KeyBarLayout layout);

uint8_t CentreCol(uint8_t width);
uint8_t CentreRow(uint8_t height);
char UpCaseIf(bool flag, char ch);

// The kit's layouts.
void KeyBarNone();
void KeyBarHelp();
void KeyBarYesNo();
void KeyBarMessage();
void KeyBarNames();  // with a mouse: the clickable alphabet
void KeyBarAnyKey();
void KeyBarCommands();

// The Enter sign and the arrows as code page 437 text.
inline const std::string EnterGlyph = "\x11\xD9";
inline const std::string ArrowsGlyph = "\x1B\x1A";

}  // namespace tolv

// The one input wait loop: key bar, mouse pointer, keys as KeyCodes, clicks on the key bar,
// F1 help, the idle count and screen saver, and demo mode answering by itself.
#pragma once
#include <cstdint>
#include <string>

#include "ui/help.hpp"
#include "ui/key_bar.hpp"

namespace tolv {

namespace key {
constexpr KeyCode Backspace = 8, Tab = 9, Enter = 13, Esc = 27, ShiftTab = 143, AltC = 174,
                  F1 = 187, F2 = 188, F3 = 189, Home = 199, Up = 200, PgUp = 201, Left = 203,
                  Right = 205, End = 207, Down = 208, PgDn = 209, Ins = 210, Del = 211,
                  CtrlLeft = 243, CtrlRight = 244;
}

inline KeyCode LastKey = 0;
inline uint16_t IdleSeconds = 0;
inline uint16_t IdleLimit = 300;
inline uint16_t LastSecond = 0;

// What Esc does at a wait that demo mode answers by itself (the banner offers Esc-Exit on every
// one): the exit question, installed by the game at start-up. Without it Esc is returned.
inline void (*DemoEscAction)() = nullptr;

void WaitInput(const HelpTopic& topic, KeyBarLayout layout, bool showCursor,
               const std::string& keys);
void PollInput(bool showCursor, const std::string& keys);

// The key texts callers pass: any non-empty text makes the wait block.
inline const std::string AnyKeys = "\x0D";

}  // namespace tolv

// Program Info, the exit screen, the quick-hide DOS prompt, and the start and end of the session
// (keyboard lock states, the way out on a quit request).
#pragma once
#include <cstdint>

#include "platform/screen.hpp"

namespace tolv {

constexpr int kLogoRows = 7, kLogoCols = 69;
// The first title screen's logo box (rows 10..16, columns 6..74), shown again on the exit screen.
inline CellBuffer SavedLogo[kLogoRows * kLogoCols * 2]{};
// The BIOS shift and lock flags at session start, written back when the program leaves.
inline uint8_t KeyboardFlags = 0;

// At program start: keeps KeyboardFlags and makes a window close or a signal leave as Esc then
// Yes do, through the exit screen (top ten saved, flags restored), with the request's code.
void StartSession();

// The Program Info box until Enter or a click inside.
void ShowProgramInfo();
// Rows of the Program Info box: 13, plus the non-empty product lines and 2 when there are any.
uint8_t ProgramInfoHeight();
// Saves the top ten when the program would save it on leaving: changed, the file option on, not
// demo mode.
void SaveTopTenIfNeeded();
// The exit screen; saves the top ten when needed (changed, file option on, not demo mode),
// restores the keyboard flags and ends the program with code.
[[noreturn]] void ExitScreen(int code = 0);
// A DOS prompt answering "Bad command or file name" until exactly OK or ok is typed.
void QuickHide();

}  // namespace tolv

// The terminal's set-up for the game and giving it back on every way out: its modes, the signal
// handlers (one terminal per process), and what a signal asks the host to do.
#pragma once
#include <string>

#include "hosts/terminal/terminal_renderer.hpp"

namespace tolv {

// The modes the game sets on the terminal, and how they are left.
struct TerminalModes {
  std::string smcup, rmcup, smkx, rmkx, enacs, cursorReset;
  std::string mouseOn;  // what turns the mouse reports on, or nothing
};

// Puts the terminal in the game's modes (again, after a stop or a resize): keys one by one, no
// echo, signals kept; the alternate screen, the keypad's keys and mouse reports.
void EnterProgramModes(const TerminalModes& modes, TerminalRenderer& r);

// Gives the terminal back as it was: its modes, the last frame left on the normal screen with
// the cursor below it, the signal handlers.
void GiveTerminalBack(const TerminalModes& modes, TerminalRenderer& r);

// Writes the renderer's bytes to the terminal, however long that takes.
void WriteOut(std::string& out);

// The size of the terminal, from the terminal or else its description.
void ReadTerminalSize(int& lines, int& columns);

// What the signals asked for, as the host sees it between reads.
int TakeQuitSignal();      // a quit signal not yet delivered (taken now), or 0
bool QuitSignalPending();  // one waits to be taken
bool TakeResize();         // the terminal was resized, or the program continued after a stop
void NoteInputClosed();    // the terminal went away: as good as a hang-up
int WakeFd();              // readable when a signal came
// The line a second quit signal writes on stderr as it ends the program at once (empty: none).
void SetForcedExitLine(const std::string& line);
void DrainWake();

}  // namespace tolv

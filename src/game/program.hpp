#pragma once

namespace tolv {

// The main program block: start-up, then the outer loop of start-up cycles and games. Leaves
// only by ExitProgram (a ProgramExit exception).
void RunProgram();

// Every global record of every layer back to its start value.
void ResetAllState();

}  // namespace tolv

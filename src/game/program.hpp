#pragma once

namespace tolv {

class Host;

// The main program block: start-up, then the outer loop of start-up cycles and games. Leaves
// only by ExitProgram (a ProgramExit exception).
void RunProgram();

// The whole program on a host: runs it on the emulated PC, gives the host back on every way
// out, then prints the lines kept for after that. The process's exit code.
int RunOnHost(Host& host);

// Every global record of every layer back to its start value.
void ResetAllState();

}  // namespace tolv

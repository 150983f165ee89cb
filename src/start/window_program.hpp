// The window runs in a program of its own, which links SDL, so that this one (the terminal's)
// maps none of it at start; the game server too, which links the network's libraries.
#pragma once
#include <string>

namespace tolv {

// Runs the window program in place of this process with the same arguments. It is looked for
// beside this program (a build tree) and then where it is installed relative to it. Returns only
// when it could not be started, with why in error.
void StartWindowProgram(char** argv, std::string& error);
// The same for another of the program's own programs (the game server, tolv-server).
void StartProgramBeside(const std::string& name, char** argv, std::string& error);
// This program's own file (empty, with why in error, when it cannot be known).
std::string OwnProgramPath(std::string& error);

}  // namespace tolv

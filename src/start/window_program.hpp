// The window runs in a program of its own, which links SDL, so that this one (the terminal's)
// maps none of it at start.
#pragma once
#include <string>

namespace tolv {

// Runs the window program in place of this process with the same arguments. It is looked for
// beside this program (a build tree) and then where it is installed relative to it. Returns only
// when it could not be started, with why in error.
void StartWindowProgram(char** argv, std::string& error);

}  // namespace tolv

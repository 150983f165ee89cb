// Loads the terminal's description for TERM before anything of the terminal is changed.
#pragma once
#include <string>

namespace tolv {

// False with the reason in error, a line in the program's voice, when TERM names no usable
// terminal; otherwise the description stays loaded for tigetstr() and friends.
bool LoadTerminalType(std::string& error);

}  // namespace tolv

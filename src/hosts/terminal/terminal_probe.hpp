// Checks TERM against the terminal database before anything of the terminal is changed.
#pragma once
#include <string>

namespace tolv {

// False with ncurses' own reason in error when TERM names no usable terminal.
bool ProbeTerminalType(std::string& error);

}  // namespace tolv

// The game server runs in a program of its own (tolv-server), which links the network's
// libraries and none of the game: `tolv --serve` starts it in its place.
#pragma once
#include <string>

#include "command_line.hpp"

namespace tolv {

// Runs tolv-server in place of this process with the server's options, this program's own file
// for its rooms, and the switch letters and level the rooms' games start with. Returns only when
// it could not be started, with why in error.
void StartServerProgram(const CommandLine& cl, std::string& error);

}  // namespace tolv

// Kept apart: term.h defines hundreds of capability macros with everyday names.
#include "hosts/terminal/terminal_probe.hpp"

#include <curses.h>
#include <term.h>
#include <unistd.h>

#include <cstdlib>

namespace tolv {

bool LoadTerminalType(std::string& error) {
  const char* env = std::getenv("TERM");
  std::string name = env ? env : "";
  int status = 0;
  // With a status pointer setupterm reports instead of printing; the texts are its own.
  if (setupterm(nullptr, STDOUT_FILENO, &status) != OK) {
    if (status == -1) {
      error = "terminals database is inaccessible";
    } else if (name.empty()) {
      error = "TERM environment variable not set.";
    } else if (status == 1) {
      error = "'" + name + "': I can't handle hardcopy terminals.";
    } else {
      error = "'" + name + "': unknown terminal type.";
    }
    return false;
  }
  bool generic = tigetflag("gn") > 0;
  const char* cup = tigetstr("cup");
  bool addressable = cup && cup != reinterpret_cast<char*>(-1);
  if (generic || !addressable) {
    del_curterm(cur_term);
    error = "'" + name + "': I need something more specific.";
    return false;
  }
  return true;
}

}  // namespace tolv

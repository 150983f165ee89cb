// Kept apart: term.h defines hundreds of capability macros with everyday names.
#include "hosts/terminal/terminal_probe.hpp"

#include <curses.h>
#include <term.h>
#include <unistd.h>

#include <cstdlib>

namespace tolv {

bool LoadTerminalType(std::string& error) {
  const char* env = std::getenv("TERM");
  const std::string name = env ? env : "";
  int status = 0;
  // With a status pointer setupterm reports instead of printing.
  if (setupterm(nullptr, STDOUT_FILENO, &status) != OK) {
    // setupterm's status: 1 is a hardcopy terminal, -1 a database that cannot be found, and 0 a
    // name without a usable entry.
    if (status == 1) {
      error = "tolv: terminal type '" + name + "' is a printing terminal; the game needs a screen";
    } else if (status == -1) {
      error = "tolv: no terminal descriptions (terminfo) can be read to look up '" + name + "'";
    } else {
      error = "tolv: unknown terminal type '" + name +
              "'; set TERM to your terminal's type (for example xterm-256color)";
    }
    return false;
  }
  bool generic = tigetflag("gn") > 0;
  const char* cup = tigetstr("cup");
  // tigetstr answers null for a capability the terminal lacks and -1 for a name that is no string
  // capability; neither may be used as a string.
  bool addressable = cup && cup != reinterpret_cast<char*>(-1);
  if (generic || !addressable) {
    // The description did load, so it is freed before failing; after a failed setupterm there is
    // nothing to free.
    del_curterm(cur_term);
    error = "tolv: terminal type '" + name +
            "' cannot place the cursor; set TERM to your terminal's own type";
    return false;
  }
  return true;
}

}  // namespace tolv

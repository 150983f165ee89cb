// Where a user's own top-ten file lies, for a game started from the desktop's menu: never in
// whatever folder the launcher happened to use.
#pragma once
#include <string>

namespace tolv {

// $XDG_DATA_HOME/tolv/ZNTOLV.SCR, or HOME/.local/share/tolv/ZNTOLV.SCR when XDG_DATA_HOME is
// unset, empty or not absolute (such a value is to be ignored); empty when neither is known
// (a HOME that is not absolute is not known).
std::string UserScoresFile(const char* xdgDataHome, const char* home);

// That file for this process's environment (an absolute HOME, else the password entry's home
// folder), with its folders made (mode 0700, as for the user's own data) when they are missing.
// False, with the reason in error, when no home folder is known or a folder cannot be made.
bool PrepareUserScoresFile(std::string& path, std::string& error);

// Whether a top-ten file named on the command line can be kept where it is: its folder is there
// (it is not made, as a mistyped name would then make folders), its name leaves room on the file
// system for the names kept beside it, and what has that name, if anything, is a regular file
// the player may read. False, with the reason in error, otherwise: told at start, before a game
// whose scores could not be kept.
bool CheckScoresFile(const std::string& path, std::string& error);

}  // namespace tolv

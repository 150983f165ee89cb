/*
 * Turns the program's arguments into a CommandLine and writes the texts of --help and --version.
 * The option table kLongOptions drives both the parsing and the help: a row joins an option's name
 * and help to the setter that checks its value and stores it. ParseCommandLine walks the arguments
 * once, has FindOption pick the row for one that starts with "--", and calls that row's setter;
 * other arguments, but for "-h", are collected for the game. Rules between options are tested
 * after the last argument, so the order in which they were typed does not matter there. Parsing
 * stops at the first failure, with its reason in error.
 */
#include "command_line.hpp"

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace tolv {

namespace {

using Setter = bool (*)(CommandLine& cl, const std::string& value, std::string& error);

// A row of the option table. A null value decides how ParseCommandLine reads the option: it then
// refuses "=..." and hands the setter an empty string. The setter returns false, with the reason
// in its error, when it refuses a value; the option's name is put in front of that reason by the
// caller.
struct LongOption {
  const char* name;   // without the leading "--"
  const char* value;  // the value as --help names it; nullptr when the option takes none
  const char* help;   // what it does and its default; '\n' starts a further line
  Setter set;
  // The value may be left out (then only --name=VALUE gives one; --help shows [=VALUE]).
  bool optional = false;
  // Hides the option from --help only: FindOption still finds it, by a beginning of its name too.
  bool hidden = false;  // not for people: --help leaves it out
};

// What the user typed, as a message echoes it: cut short (at a character's first byte), so a
// pasted screenful does not flood the terminal.
std::string Echo(std::string_view text) {
  constexpr size_t kMost = 40;
  if (text.size() <= kMost) return std::string(text);
  // text[cut] is the first byte to be dropped. While it is a UTF-8 continuation byte (10xxxxxx),
  // the cut would split a character, so it moves back. With a two-byte character at bytes 39 and
  // 40, cut goes from 40 to 39, and 39 whole bytes are kept before the dots.
  size_t cut = kMost;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return std::string(text.substr(0, cut)) + "...";
}

// The member is a template argument, so SetFlag<&CommandLine::serve> is a plain function that fits
// Setter, and a new switch needs no setter of its own. The value is ignored, as such rows take
// none.
template <bool CommandLine::*Flag>
bool SetFlag(CommandLine& cl, const std::string&, std::string&) {
  cl.*Flag = true;
  return true;
}

// A path or file name: anything but empty, which would name nothing.
template <std::string CommandLine::*Text>
bool SetText(CommandLine& cl, const std::string& value, std::string& error) {
  if (value.empty()) {
    error = "the file name is empty";
    return false;
  }
  cl.*Text = value;
  return true;
}

bool SetAdapter(CommandLine& cl, const std::string& value, std::string& error) {
  if (!ParseAdapter(value, cl.adapter)) {
    error = "unknown adapter '" + Echo(value) + "' (vga, ega, cga or mda)";
    return false;
  }
  // Set only once the name was accepted, so it tells an adapter that was asked for from the one cl
  // held before.
  cl.adapterGiven = true;
  return true;
}

bool SetVolume(CommandLine& cl, const std::string& value, std::string& error) {
  char* end = nullptr;
  const long v = std::strtol(value.c_str(), &end, 10);
  // The empty string needs its own test: strtol converts nothing there and leaves end at the
  // terminating zero, which looks like a complete number 0. Trailing text such as "30x" leaves
  // *end at 'x', and a number too large for a long comes back as LONG_MAX, above 100.
  if (value.empty() || *end || v < 0 || v > 100) {
    error = "a number from 0 to 100 is wanted, not '" + Echo(value) + "'";
    return false;
  }
  cl.volume = static_cast<int>(v);
  return true;
}

// ParseCommandLine compares a row's setter with this function to learn that a level was given, so
// --level must keep it as its setter.
bool SetLevel(CommandLine& cl, const std::string& value, std::string& error) {
  if (!ParseComputerLevel(value, cl.level)) {
    error = "unknown level '" + value + "' (normal, medium or hard)";
    return false;
  }
  return true;
}

// Undoes an earlier --user-scores, as SetUserScores undoes an earlier --scores: the last of the
// two on the line wins. The flag is cleared only after the path was accepted.
bool SetScores(CommandLine& cl, const std::string& value, std::string& error) {
  if (!SetText<&CommandLine::scoresPath>(cl, value, error)) return false;
  cl.userScores = false;
  return true;
}

// An empty value is allowed and means the newest recording, so the path alone could not tell that
// a replay was asked for; the flag does.
bool SetReplay(CommandLine& cl, const std::string& value, std::string&) {
  cl.replay = true;
  cl.replayPath = value;
  return true;
}

bool SetIdleLimit(CommandLine& cl, const std::string& value, std::string& error) {
  // Decimal only: strtod alone would also take "0x10" as 16 and "1e2" as 100.
  const bool decimal = value.find_first_not_of("0123456789.") == std::string::npos;
  char* end = nullptr;
  const double v = std::strtod(value.c_str(), &end);
  // The character test lets stray dots through, and *end catches them: "1.2.3" stops at the second
  // dot, and "." converts nothing. The limit is one day of seconds. An accepted value is above 0,
  // which ParseCommandLine relies on to see that the option was given.
  if (value.empty() || !decimal || *end || !(v > 0) || v > 86400) {
    error = "a number of seconds above 0 is wanted, not '" + value + "'";
    return false;
  }
  cl.idleLimit = v;
  return true;
}

// Playing together.
bool SetListen(CommandLine& cl, const std::string& value, std::string& error) {
  // The last colon splits off the port, so an address with colons of its own, such as [::1]:8080,
  // keeps them.
  const size_t colon = value.rfind(':');
  const std::string port = colon == std::string::npos ? "" : value.substr(colon + 1);
  char* end = nullptr;
  const long p = std::strtol(port.c_str(), &end, 10);
  // The digit test refuses what strtol would take, a sign or leading blanks as in ":+80". Port 0
  // passes. Only the port is checked here; the address need only be there, and the value is stored
  // whole.
  if (colon == 0 || colon == std::string::npos || port.empty() || *end || p < 0 || p > 65535 ||
      port.find_first_not_of("0123456789") != std::string::npos) {
    error = "an address and a port are wanted (127.0.0.1:8080), not '" + Echo(value) + "'";
    return false;
  }
  cl.listen = value;
  return true;
}

// [ADDR:]PORT: the address is --listen's when it is left out.
bool SetSsh(CommandLine& cl, const std::string& value, std::string& error) {
  // Without a colon the whole value is the port, so "2222" passes, while ":2222" is refused for
  // its empty address.
  const size_t colon = value.rfind(':');
  const std::string port = colon == std::string::npos ? value : value.substr(colon + 1);
  const long p = std::strtol(port.c_str(), nullptr, 10);
  // At most five digits, as in 65535, and nothing but digits: strtol then reads the whole text and
  // cannot overflow, so no end pointer is needed.
  if (colon == 0 || port.empty() || port.size() > 5 ||
      port.find_first_not_of("0123456789") != std::string::npos || p < 0 || p > 65535) {
    error = "a port (2222) or an address and a port (0.0.0.0:2222) are wanted, not '" +
            Echo(value) + "'";
    return false;
  }
  cl.ssh = value;
  return true;
}

bool SetMaxRooms(CommandLine& cl, const std::string& value, std::string& error) {
  char* end = nullptr;
  const long v = std::strtol(value.c_str(), &end, 10);
  // The lower bound of 1 matters beyond this function: ParseCommandLine takes a maxRooms above 0
  // as the sign that the option was given.
  if (value.empty() || *end || v < 1 || v > 100000 ||
      value.find_first_not_of("0123456789") != std::string::npos) {
    error = "a number from 1 to 100000 is wanted, not '" + Echo(value) + "'";
    return false;
  }
  cl.maxRooms = static_cast<int>(v);
  return true;
}

bool SetServerName(CommandLine& cl, const std::string& value, std::string& error) {
  if (value.empty() || value.size() > 40 ||
      value.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-") !=
          std::string::npos) {
    error = "a name of letters, digits and '-' (at most 40) is wanted, not '" + Echo(value) + "'";
    return false;
  }
  cl.serverName = value;
  return true;
}

bool SetPublicUrl(CommandLine& cl, const std::string& value, std::string& error) {
  const bool scheme = value.starts_with("http://") || value.starts_with("https://");
  // A '?' or '#' would begin a query or a fragment, and blanks, quotes or angle brackets would
  // break the address where it is printed or quoted.
  if (!scheme || value.size() > 200 || value.find_first_of(" \t\r\n\"'<>#?") != std::string::npos) {
    error = "an http:// or https:// address without a query is wanted, not '" + Echo(value) + "'";
    return false;
  }
  cl.publicUrl = value.back() == '/' ? value.substr(0, value.size() - 1) : value;
  return true;
}

bool SetJoin(CommandLine& cl, const std::string& value, std::string& error) {
  // "-": the link is in TOLV_ROOM_LINK, where other users cannot read its token (the SSH door
  // starts the client so).
  if (value != "-" && value.find("#play-") == std::string::npos &&
      value.find("#watch-") == std::string::npos) {
    // The value is not echoed, as other setters do, because a mistyped link can still hold its
    // room's token.
    error = "a room's play or watch link is wanted (ending in #play-... or #watch-...)";
    return false;
  }
  cl.joinLink = value;
  return true;
}

bool SetRoomFd(CommandLine& cl, const std::string& value, std::string& error) {
  char* end = nullptr;
  const long v = std::strtol(value.c_str(), &end, 10);
  // Descriptors 0 to 2 are standard input, output and error, so the first one allowed is 3. The
  // shift binds tighter than the comparison: the upper limit is 1048576. Whether the descriptor is
  // open is not tested here.
  if (value.empty() || *end || v < 3 || v > 1 << 20) {
    error = "a descriptor number is wanted, not '" + Echo(value) + "'";
    return false;
  }
  cl.roomFd = static_cast<int>(v);
  return true;
}

// The counterpart of SetScores: clearing the path keeps an earlier --scores from standing beside
// the flag.
bool SetUserScores(CommandLine& cl, const std::string&, std::string&) {
  cl.userScores = true;
  cl.scoresPath.clear();
  return true;
}

// The program's own options; --help lists them in this order.
constexpr LongOption kLongOptions[] = {
    {"adapter", "vga|ega|cga|mda",
     "the display adapter the game sees (vga; mda on a\nterminal without colours)", SetAdapter},
    {"window", nullptr, "play in a window of its own (off: in the terminal)",
     SetFlag<&CommandLine::window>},
    {"volume", "0..100", "loudness of the speaker (30; 0 is silent)", SetVolume},
    {"level", "NAME",
     "how the computer plays, and the Hint searches:\nnormal (the most matches now; the default),\n"
     "medium (keeps holes matchable too) or hard\n(weighs every refill of the next move too)",
     SetLevel},
    {"font", "PATH", "PSF console font for the window (the system's own)",
     SetText<&CommandLine::fontPath>},
    {"screenshot", "FILE.png", "in the window, F12 and leaving save the screen\nthere (none)",
     SetText<&CommandLine::screenshotPath>},
    {"scores", "PATH", "the top-ten file (ZNTOLV.SCR in the current\nfolder)", SetScores},
    {"user-scores", nullptr,
     "the user's own top-ten file, as from the menu:\n$XDG_DATA_HOME/tolv/ZNTOLV.SCR"
     " (~/.local/share\nwithout XDG_DATA_HOME)",
     SetUserScores},
    {"record", "FILE", "write the run's journal to FILE too (a new file)",
     SetText<&CommandLine::recordPath>},
    {"recordings", nullptr,
     "list the recordings kept, newest first, with the\nnumbers --replay takes",
     SetFlag<&CommandLine::recordings>},
    {"replay", "FILE|N",
     "play a journal back: FILE, number N of\n--recordings, or the newest without a value\n(its "
     "status line names its keys)",
     SetReplay, true},
    {"cast", "OUT.cast",
     "write an asciicast v2 file: of the run played, or\nwith --replay of the replay instead of "
     "playing it",
     SetText<&CommandLine::castPath>},
    {"idle-limit", "SECONDS", "with --cast: no pause in it is longer (none)", SetIdleLimit},
    {"no-resume", nullptr,
     "do not offer to go on with a game left unfinished\n(it is kept as a recording)",
     SetFlag<&CommandLine::noResume>},
    {"serve", nullptr,
     "start a game server for playing together over the\nnetwork (see the README's \"Hosting a "
     "game\n"
     "server\")",
     SetFlag<&CommandLine::serve>},
    {"listen", "ADDR:PORT", "with --serve: where it listens (127.0.0.1:8080)", SetListen},
    {"new-room", nullptr, "with --serve: make a room and print its links",
     SetFlag<&CommandLine::newRoom>},
    {"ssh", "[ADDR:]PORT",
     "with --serve: an SSH door there too, to play and\nwatch with ssh (off; ADDR: --listen's)",
     SetSsh},
    {"ssh-users", "FILE",
     "with --ssh: only these public keys come in (one a\nline, as ssh-keygen writes them; "
     "else anyone)",
     SetText<&CommandLine::sshUsers>},
    {"max-rooms", "N", "with --serve: at most N rooms at once (1000)", SetMaxRooms},
    {"server-name", "NAME",
     "with --serve: the name its links carry, for a\nproxy in front of several", SetServerName},
    {"public-url", "URL",
     "with --serve: the address its links begin with\n(http://ADDR:PORT of --listen)",
     SetPublicUrl},
    {"join", "LINK",
     "play or watch a room of a game server by its link\n(TOLV_ROOM_SECRET: the secret to come "
     "back\nwith, as its owner or a seat's player; LINK -:\nthe link in TOLV_ROOM_LINK)",
     SetJoin},
    {"room-fd", "N", "", SetRoomFd, false, true},
    {"help", nullptr, "show this help and leave (-h too)", SetFlag<&CommandLine::help>},
    {"version", nullptr, "show the version, copyright and licence, and leave",
     SetFlag<&CommandLine::version>},
};

// The game's switch letters as --help lists them (the game reads them itself).
constexpr const char* kSwitchLetters[][3] = {
    {"S", "sounds", "on"},
    {"F", "fast mode", "off"},
    {"N", "next-player prompts", "on"},
    {"R", "round prompts", "on"},
    {"P", "arms as solid blocks", "on"},
    {"D", "demo mode", "off"},
    {"B", "monochrome colours", "on with a monochrome screen"},
    {"T", "top-ten file", "on"},
    {"M", "no mouse", "off"},
};

// The option a name picks: an exact name, or else the one option it is a beginning of.
const LongOption* FindOption(std::string_view name, std::string& error) {
  std::vector<const LongOption*> found;
  for (const LongOption& o : kLongOptions) {
    // An exact name wins at once, even when it begins a longer one: "ssh" is never ambiguous with
    // "ssh-users", nor "record" with "recordings". The shorter "rec" fits both of the latter and
    // is refused.
    if (name == o.name) return &o;
    // Every name starts with the empty string, so without the first test "--=x" would be called
    // ambiguous and list the whole table instead of being unrecognized.
    if (!name.empty() && std::string_view(o.name).starts_with(name)) found.push_back(&o);
  }
  if (found.size() == 1) return found.front();
  if (found.empty()) {
    error = "unrecognized option '--" + Echo(name) + "'";
  } else {
    error = "option '--" + Echo(name) + "' is ambiguous; possibilities:";
    for (const LongOption* o : found) error += " '--" + std::string(o->name) + "'";
  }
  return nullptr;
}

}  // namespace

// On false, cl keeps what the options before the failing one have set, so a caller should use only
// error then. An option given twice is set twice, and the later value stands.
bool ParseCommandLine(const std::vector<std::string>& args, CommandLine& cl, std::string& error) {
  bool options = true, levelGiven = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // "h" is no switch letter, so "-h" can only be a plea for help.
    if (options && arg == "-h") {
      cl.help = true;
      continue;
    }
    if (!options || !arg.starts_with("--")) {
      // After a bare "--" everything lands here, "-h" and a second "--" included.
      cl.gameArgs.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options = false;
      continue;
    }
    const size_t equals = arg.find('=');
    // With no '=' the count is npos, which takes the rest of the argument. In "--volume=30" the
    // '=' is at 8, so 8 - 2 = 6 characters from position 2 give "volume".
    const std::string name = arg.substr(2, equals == std::string::npos ? equals : equals - 2);
    const LongOption* option = FindOption(name, error);
    if (!option) return false;
    const std::string full = std::string("--") + option->name;
    // Stays empty for an option without a value and for an optional one without "=". An optional
    // value is never taken from the next argument: in "--replay 3" the 3 goes to the game, and
    // only "--replay=3" picks a recording.
    std::string value;
    if (!option->value) {
      if (equals != std::string::npos) {
        error = "option '" + full + "' doesn't allow an argument";
        return false;
      }
    } else if (equals != std::string::npos) {
      // The split is at the first '=', so the value may hold others. "--scores=" gives an empty
      // value, which is left to the setter to refuse.
      value = arg.substr(equals + 1);
    } else if (option->optional) {
      // No value.
    } else if (i + 1 < args.size()) {
      // The next argument is consumed whatever it looks like: in "--volume --serve" the value is
      // "--serve", which SetVolume refuses. Moving i on keeps the loop from reading it again as an
      // argument.
      value = args[++i];
    } else {
      error = "option '" + full + "' requires an argument";
      return false;
    }
    std::string why;
    if (!option->set(cl, value, why)) {
      error = "option '" + full + "': " + why;
      return false;
    }
    levelGiven = levelGiven || option->set == SetLevel;
  }
  // A replay keeps no journal: --record would make no file and say nothing.
  if (!cl.recordPath.empty() && cl.replay) {
    error = "option '--record' is for a run that is played, not a replay";
    return false;
  }
  // A replay plays at the level its journal names; another would be passed over without a word.
  if (levelGiven && cl.replay) {
    error = "option '--level' is for a run that is played: a replay plays at its journal's level";
    return false;
  }
  // These options are known by what they left in cl. Their setters accept no empty text and no
  // room count below 1, so an accepted option shows here.
  const bool serverOption = !cl.listen.empty() || cl.newRoom || cl.maxRooms > 0 ||
                            !cl.serverName.empty() || !cl.publicUrl.empty();
  if (serverOption && !cl.serve) {
    error =
        "options '--listen', '--new-room', '--max-rooms', '--server-name' and '--public-url' "
        "are for a server: give --serve too";
    return false;
  }
  // Tested before the --ssh rule, so --ssh-users alone is first told to add --ssh, and then, if
  // need be, --serve.
  if (!cl.sshUsers.empty() && cl.ssh.empty()) {
    error = "option '--ssh-users' is for the SSH door: give --ssh too";
    return false;
  }
  if (!cl.ssh.empty() && !cl.serve) {
    error = "option '--ssh' is for a server: give --serve too";
    return false;
  }
  // Only --replay and --record are ruled out; --cast may go with --join.
  if ((cl.serve || !cl.joinLink.empty()) && (cl.replay || !cl.recordPath.empty())) {
    error = "option '--serve' or '--join' plays no run of its own: no '--replay' or '--record'";
    return false;
  }
  if (cl.serve && !cl.joinLink.empty()) {
    error = "option '--join' is for a client: a server takes no '--join'";
    return false;
  }
  if (cl.idleLimit > 0 && cl.castPath.empty()) {
    error = "option '--idle-limit' is for an asciicast: give --cast too";
    return false;
  }
  return true;
}

// The option list is built in two passes over the table, since the help column can be placed only
// when the widest left side is known.
std::string UsageText(const std::string& readme) {
  std::string text =
      "Usage: tolv [SWITCHES]... [OPTION]...\n"
      "A board game of crosses with coloured arms for one to seven players.\n"
      "\n"
      "Switch letters, in any argument that does not start with \"--\", in either case:\n"
      "each one toggles its option, other characters are passed over, and the first\n"
      "20 characters of an argument count (\"tolv fs\", \"tolv FS\" and \"tolv -f /s\" turn\n"
      "fast mode on and the sounds off):\n";
  for (const auto& s : kSwitchLetters) {
    std::string line = std::string("  ") + s[0] + "  " + s[1];
    // Pads to column 28, but leaves at least one blank after a longer line, which a plain resize
    // to 28 would cut off.
    line.resize(std::max<size_t>(line.size() + 1, 28), ' ');
    text += line + "(" + s[2] + ")\n";
  }
  text +=
      "\n"
      "Options, the program's own, in arguments that start with \"--\" (a value follows\n"
      "\"=\" or comes as the next argument, a unique beginning of a name will do, and\n"
      "\"--\" ends the options):\n";
  size_t width = 0;
  const auto left = [](const LongOption& o) {
    // An optional option must name its value, as this branch adds it without a test for null.
    if (o.optional) return std::string("  --") + o.name + "[=" + o.value + "]";
    return std::string("  --") + o.name + (o.value ? std::string("=") + o.value : "");
  };
  // The widest is "  --adapter=vga|ega|cga|mda" with 27 characters, so the help starts after 29.
  // Hidden options are passed over here too, or a long one would widen the column unseen.
  for (const LongOption& o : kLongOptions)
    if (!o.hidden) width = std::max(width, left(o).size() + 2);
  for (const LongOption& o : kLongOptions) {
    if (o.hidden) continue;
    std::string line = left(o);
    line.resize(width, ' ');
    for (const char* p = o.help; *p; ++p) {
      line += *p;
      // A further line of help is indented to the same column, so a help text must not end in
      // '\n': that would leave a line of blanks.
      if (*p == '\n') line += std::string(width, ' ');
    }
    text += line + "\n";
  }
  text +=
      "\n"
      "Problems: the README says under \"Reporting problems\" what to send:\n  " +
      readme + "\n";
  return text;
}

// firstLine comes without a line end; the text below adds it.
std::string VersionText(const std::string& firstLine) {
  return firstLine +
         "\n"
         "Copyright (c) 2026 The Tolv authors\n"
         "License MIT: <https://opensource.org/licenses/MIT>.\n"
         "This is free software: you are free to change and redistribute it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n";
}

}  // namespace tolv

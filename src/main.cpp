// Picks the host, runs the game on the emulated PC and turns the program's exit into the
// process's exit code.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "game/program.hpp"
#include "hosts/terminal/terminal_host.hpp"
#include "hosts/window/window_host.hpp"
#include "platform/console.hpp"
#include "platform/pc.hpp"
#include "rules/state.hpp"

namespace {

// The defaults shown here repeat the initial values in CommandLine, so a default changed in one
// place has to change in the other.
constexpr const char* kUsage =
    "Usage: tolv [SWITCHES]... [OPTION]...\n"
    "A board game of crosses with coloured arms for one to seven players.\n"
    "\n"
    "Switch letters, in any argument and in either case; each one toggles its option\n"
    "(\"tolv fs\" turns fast mode on and the sounds off):\n"
    "  S  sounds                 (on)\n"
    "  F  fast mode              (off)\n"
    "  N  next-player prompts    (on)\n"
    "  R  round prompts          (on)\n"
    "  P  arms as solid blocks   (on)\n"
    "  D  demo mode              (off)\n"
    "  B  monochrome colours     (on with a monochrome screen)\n"
    "  T  top-ten file           (on)\n"
    "  M  no mouse               (off)\n"
    "\n"
    "Options (an argument that is exactly one of these is not read for switch letters):\n"
    "  --adapter=vga|ega|cga|mda  the display adapter the game sees (vga; mda on a\n"
    "                             terminal without colours)\n"
    "  --window                   play in a window of its own instead of the terminal\n"
    "  --volume=0..100            loudness of the speaker (30; 0 is silent)\n"
    "  --font=PATH                PSF console font for the window\n"
    "  --screenshot=FILE.png      in the window, F12 and leaving save the screen there\n"
    "  --help                     show this help and leave\n"
    "  --version                  show the version and leave\n";

// The parsed arguments. The initial values are the defaults for options that were not given, and
// adapterGiven keeps an explicit --adapter=vga apart from the untouched default.
struct CommandLine {
  bool help = false, version = false, window = false;
  bool adapterGiven = false;
  tolv::Adapter adapter = tolv::Adapter::Vga;
  int volume = 30;
  std::string fontPath, screenshotPath;
  std::vector<std::string> gameArgs;
};

// Writes rest only on a match: "--volume=40" with the prefix "--volume=" leaves "40". A string
// shorter than the prefix compares unequal and gives false.
bool StartsWith(const std::string& s, const char* prefix, std::string& rest) {
  std::string p = prefix;
  if (s.compare(0, p.size(), p) != 0) return false;
  rest = s.substr(p.size());
  return true;
}

// The program's own long options; every other argument is the game's. False with a message
// for a long option whose value is wrong.
bool ParseCommandLine(int argc, char** argv, CommandLine& cl, std::string& error) {
  // Parsing goes on after --help, so a wrong value later in the line still ends in an error. Of a
  // repeated option the last one counts.
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i], value;
    if (arg == "--help") {
      cl.help = true;
    } else if (arg == "--version") {
      cl.version = true;
    } else if (arg == "--window") {
      cl.window = true;
    } else if (StartsWith(arg, "--adapter=", value)) {
      if (!tolv::ParseAdapter(value, cl.adapter)) {
        error = "unknown adapter '" + value + "' (vga, ega, cga or mda)";
        return false;
      }
      cl.adapterGiven = true;
    } else if (StartsWith(arg, "--volume=", value)) {
      char* end = nullptr;
      long v = std::strtol(value.c_str(), &end, 10);
      // Each test catches its own case: "" would parse as 0 with end on the terminator, "30x"
      // stops at the x, and a number too large for long comes back as LONG_MAX and fails the
      // range.
      if (value.empty() || *end || v < 0 || v > 100) {
        error = "the volume must be a number from 0 to 100, not '" + value + "'";
        return false;
      }
      cl.volume = static_cast<int>(v);
    } else if (StartsWith(arg, "--font=", value)) {
      cl.fontPath = value;
    } else if (StartsWith(arg, "--screenshot=", value)) {
      cl.screenshotPath = value;
    } else {
      // Also takes a long option without its equals sign, such as "--volume", which the game then
      // reads as its own argument.
      cl.gameArgs.push_back(arg);
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tolv;
  CommandLine cl;
  std::string error;
  // Exit codes: 2 for a wrong command line, 1 when no host could start, 70 for an internal error,
  // otherwise the game's own code.
  if (!ParseCommandLine(argc, argv, cl, error)) {
    std::fprintf(stderr, "tolv: %s\nTry 'tolv --help' for more information.\n", error.c_str());
    return 2;
  }
  if (cl.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (cl.version) {
    std::printf("%s %s\n", CreditTexts.ProductName.c_str(), CreditTexts.Version.c_str());
    return 0;
  }

  std::unique_ptr<Host> host;
  if (cl.window) {
    WindowOptions options;
    options.fontPath = cl.fontPath;
    options.volume = cl.volume;
    options.screenshotPath = cl.screenshotPath;
    options.keepLastScreen = true;
    host = CreateWindowHost(options, error);
  } else {
    TerminalOptions options;
    options.volume = cl.volume;
    // Held by its own type until monochrome() has been asked, which the Host interface does not
    // have. An adapter named on the command line wins over the terminal's look.
    std::unique_ptr<TerminalHost> terminal = CreateTerminalHost(options, error);
    // A terminal without colours is a monochrome screen to the game.
    if (terminal && !cl.adapterGiven && terminal->monochrome()) cl.adapter = Adapter::Mda;
    host = std::move(terminal);
  }
  if (!host) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }

  SetProgramArgs(cl.gameArgs);
  // Builds the machine for the adapter settled above, so it has to come after the host was chosen.
  ResetPc(cl.adapter);
  ThePc().host = host.get();
  int code = 0;
  std::string failure;
  // ProgramExit is not a std::exception and needs its own handler. If RunProgram simply returns,
  // code stays 0.
  try {
    RunProgram();
  } catch (const ProgramExit& exit) {
    code = exit.code;
  } catch (const std::exception& e) {
    failure = e.what();
    code = 70;
  }
  // The host gives the screen back before anything goes to stderr. The machine's pointer is
  // cleared while the host still lives, since host is destroyed only when main returns.
  host->shutdown();
  ThePc().host = nullptr;
  for (const std::string& line : TakeDeferredMessages()) std::fprintf(stderr, "%s\n", line.c_str());
  if (!failure.empty()) std::fprintf(stderr, "tolv: internal error: %s\n", failure.c_str());
  return code;
}

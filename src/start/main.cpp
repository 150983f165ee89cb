// Picks the host, runs the game on the emulated PC and turns the program's exit into the
// process's exit code.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "command_line.hpp"
#include "game/program.hpp"
#include "game/startup.hpp"
#include "hosts/journal/journal_reader.hpp"
#include "hosts/remote/join.hpp"
#include "hosts/room/room_host.hpp"
#include "hosts/terminal/terminal_host.hpp"
#include "journal_run.hpp"
#include "server_program.hpp"
#ifdef TOLV_WINDOW_PROGRAM
#include "hosts/window/window_host.hpp"
#else
#include "window_program.hpp"
#endif
#include "platform/console.hpp"
#include "platform/file_write.hpp"
#include "platform/pc.hpp"
#include "rules/state.hpp"
#include "session/top_ten.hpp"
#include "user_scores.hpp"

int main(int argc, char** argv) {
  using namespace tolv;
  // A write over the file-size limit then fails with EFBIG, and the save says so, instead of the
  // signal ending the program in the middle of it.
  std::signal(SIGXFSZ, SIG_IGN);
  CommandLine cl;
  std::string error;
  if (!ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), cl, error)) {
    std::fprintf(stderr, "tolv: %s\nTry 'tolv --help' for more information.\n", error.c_str());
    return 2;
  }
  if (cl.help || cl.version) {
    if (cl.help) {
      std::fputs(UsageText().c_str(), stdout);
    } else {
      std::fputs(VersionText(CreditTexts.ProductName + " " + CreditTexts.Version).c_str(), stdout);
    }
    // Output that could not be written (a full disk, a closed pipe) is a failure, not a success.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
      std::fprintf(stderr, "tolv: write error: %s\n", std::strerror(errno));
      return 1;
    }
    return 0;
  }

#ifndef TOLV_WINDOW_PROGRAM
  if (cl.serve) {
    StartServerProgram(cl, error);  // back only when it could not start
    std::fprintf(stderr, "tolv: %s\n", error.c_str());
    return 1;
  }
  if (cl.window) {
    StartWindowProgram(argv, error);  // back only when it could not start
    std::fprintf(stderr, "tolv: %s\n", error.c_str());
    return 1;
  }
#endif

  // A room's link is checked before the terminal or window is taken.
  RoomLink link;
  if (cl.joinLink == "-") {
    const char* l = std::getenv("TOLV_ROOM_LINK");
    cl.joinLink = l ? l : "";
    if (cl.joinLink.empty()) {
      std::fprintf(stderr, "tolv: --join=- takes the link from TOLV_ROOM_LINK, which is not set\n");
      return 2;
    }
  }
  if (!cl.joinLink.empty() && !ParseRoomLink(cl.joinLink, link, error)) {
    std::fprintf(stderr, "tolv: %s\n", error.c_str());
    return 2;
  }

  // A recording or a cast is a new file (a cast may go to a device such as /dev/null): one that
  // is there, a link, a folder or a FIFO is refused before the terminal or window is taken, not
  // when the game ends.
  const struct {
    const std::string& path;
    const char* says;
    bool device;
  } outputs[] = {{cl.recordPath, "cannot record to ", false}, {cl.castPath, "cannot write ", true}};
  for (const auto& out : outputs) {
    if (out.path.empty()) continue;
    if (const int err = CheckNewFile(out.path, out.device)) {
      std::fprintf(stderr, "tolv: %s%s: %s\n", out.says, out.path.c_str(), std::strerror(err));
      return 1;
    }
  }

  // A journal to replay is read and checked before the terminal or window is taken.
  JournalReader replay;
  std::string replayName;
  if (cl.replay) {
    if (!OpenReplay(cl.replayPath, replay, replayName, error)) {
      std::fprintf(stderr, "tolv: %s\n", error.c_str());
      return 1;
    }
    if (!cl.castPath.empty()) {
      if (WriteCast(replay, replayName, cl.castPath, cl.idleLimit, error)) return 0;
      if (!error.empty()) std::fprintf(stderr, "tolv: %s\n", error.c_str());
      return 1;
    }
  }

  // Before the terminal or window is taken, so a folder that cannot be made, or is not there, or
  // a name that is no file the game can keep, is told at once rather than after a game whose
  // scores could not be kept. A replay's own file is in its journal, and never written.
  std::string scoresPath = cl.scoresPath;
  if (cl.replay) {
  } else if (cl.userScores
                 ? !PrepareUserScoresFile(scoresPath, error) || !CheckScoresFile(scoresPath, error)
                 : !scoresPath.empty() && !CheckScoresFile(scoresPath, error)) {
    std::fprintf(stderr, "tolv: %s\n", error.c_str());
    return 1;
  }
  SetTopTenFilePath(scoresPath);

  if (cl.roomFd >= 0) {
    RoomHost room(cl.roomFd);
    const int code = RunJournaled(room, cl);
    room.ended(code);
    return code;
  }

  std::unique_ptr<Host> host;
  TerminalHost* terminalHost = nullptr;
  if (cl.window) {
#ifdef TOLV_WINDOW_PROGRAM
    WindowOptions options;
    options.fontPath = cl.fontPath;
    options.volume = cl.volume;
    options.screenshotPath = cl.screenshotPath;
    options.keepLastScreen = true;
    host = CreateWindowHost(options, error);
#endif
  } else {
    TerminalOptions options;
    options.volume = cl.volume;
    // With the M switch the game has no mouse, and the terminal keeps it for its own use. The
    // game applies the switches again when it starts.
    ApplySwitchLetters(cl.gameArgs);
    options.mouse = !Options.NoMouse;
    std::unique_ptr<TerminalHost> terminal = CreateTerminalHost(options, error);
    // A terminal without colours is a monochrome screen to the game.
    if (terminal && !cl.adapterGiven && terminal->monochrome()) cl.adapter = Adapter::Mda;
    terminalHost = terminal.get();
    host = std::move(terminal);
  }
  if (!host) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }

  if (!cl.joinLink.empty()) {
    // The secret comes from the environment, never the command line, which others can read.
    const char* secret = std::getenv("TOLV_ROOM_SECRET");
    const char* kind = std::getenv("TOLV_ROOM_CLIENT");
    const std::string k = kind && std::string(kind) == "ssh" ? "ssh"
                          : cl.window                        ? "window"
                                                             : "terminal";
    return JoinRoom(*host, terminalHost, link, secret ? secret : "", k);
  }
  if (cl.replay) {
    std::function<void(const std::string&)> status;
    if (terminalHost)
      status = [terminalHost](const std::string& s) { terminalHost->setStatusLine(s); };
    return WatchReplay(*host, replay, replayName, status);
  }
  const int code = RunJournaled(*host, cl);
  // A signal leaves the window with 0, as its close button does; only its journal keeps the run
  // unfinished, to be offered at the next start.
  return cl.window && code >= 128 ? 0 : code;
}

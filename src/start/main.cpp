// Picks the host, runs the game on the emulated PC and turns the program's exit into the
// process's exit code.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "command_line.hpp"
#include "game/program.hpp"
#include "game/startup.hpp"
#include "hosts/journal/journal_reader.hpp"
#include "hosts/terminal/cast_writer.hpp"
#include "hosts/remote/join.hpp"
#include "hosts/room/room_host.hpp"
#include "hosts/terminal/terminal_host.hpp"
#include "journal_files.hpp"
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

#ifndef TOLV_DOC_FROM_BIN
#define TOLV_DOC_FROM_BIN "../share/doc/tolv"
#endif
#ifndef TOLV_DOC_DIR
#define TOLV_DOC_DIR "/usr/local/share/doc/tolv"
#endif

namespace {

// The README installed with the program: found from where the program runs, else where an
// install puts it.
std::string ReadmePath() {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) {
    self[n] = 0;
    std::string dir = self;
    dir.resize(dir.rfind('/') + 1);
    const std::string beside = std::string(TOLV_DOC_FROM_BIN);
    const std::string path = (beside[0] == '/' ? beside : dir + beside) + "/README.md";
    char real[4096];
    if (realpath(path.c_str(), real)) return real;
  }
  return std::string(TOLV_DOC_DIR) + "/README.md";
}

}  // namespace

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
  if (cl.recordings) {
    std::string text;
    if (!ListRecordings(text, error)) {
      std::fprintf(stderr, "tolv: %s\n", error.c_str());
      return 1;
    }
    std::fputs(text.c_str(), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
      std::fprintf(stderr, "tolv: write error: %s\n", std::strerror(errno));
      return 1;
    }
    return 0;
  }
  if (cl.help || cl.version) {
    if (cl.help) {
      std::fputs(UsageText(ReadmePath()).c_str(), stdout);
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
    // The room's previous process may still be ending (its server was just killed): its run is
    // this room's game, so it is waited for rather than taken for another game's.
    std::string dir;
    if (PrepareJournalFolder(dir, error) && !WaitForLiveRuns(dir, 5000)) {
      std::fprintf(stderr, "tolv: the room's game is still held by another process\n");
      return 1;  // ended unannounced: the server starts it again
    }
    RoomHost room(cl.roomFd);
    const int code = RunJournaled(room, cl);
    room.ended(code);
    return code;
  }

  // The cast of the run played: opened before the terminal is taken, so a name it cannot have
  // is told at once.
  CastWriter cast;
  const bool casting = !cl.castPath.empty() && !cl.replay;
  if (casting &&
      !cast.open(cl.castPath, static_cast<int64_t>(std::time(nullptr)), cl.idleLimit, error)) {
    std::fprintf(stderr, "tolv: %s\n", error.c_str());
    return 1;
  }

  std::unique_ptr<Host> host;
  TerminalHost* terminalHost = nullptr;
  std::function<void(const std::string&)> status;
  if (cl.window) {
#ifdef TOLV_WINDOW_PROGRAM
    WindowOptions options;
    options.fontPath = cl.fontPath;
    options.volume = cl.volume;
    options.screenshotPath = cl.screenshotPath;
    options.keepLastScreen = true;
    std::unique_ptr<WindowHost> window = WindowHost::Create(options, error);
    if (WindowHost* w = window.get()) status = [w](const std::string& s) { w->setStatusLine(s); };
    host = std::move(window);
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
    if (terminalHost)
      status = [terminalHost](const std::string& s) { terminalHost->setStatusLine(s); };
    return WatchReplay(*host, replay, replayName, status);
  }
  int code = RunJournaled(*host, cl, casting ? &cast : nullptr);
  if (casting && !cast.close(error)) {
    std::fprintf(stderr, "tolv: %s\n", error.c_str());
    if (code == 0) code = 1;
  }
  // A signal leaves the window with 0, as its close button does; only its journal keeps the run
  // unfinished, to be offered at the next start.
  return cl.window && code >= 128 ? 0 : code;
}

// The program in a browser page: the page passes the switch letters from its address as the
// arguments, the computer's level as --level=NAME and --no-resume for ?resume=no; the game runs on
// the emulated PC behind the web host, journaled as the terminal program's runs are. A recording
// picked on the page is played afterwards through tolv_web_replay.
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <string>

#include "command_line.hpp"
#include "hosts/web/web_host.hpp"
#include "journal_run.hpp"
#include "rules/state.hpp"
#include "session/info_exit.hpp"
#include "session/top_ten_file.hpp"

int main(int argc, char** argv) {
  using namespace tolv;
  // A process's usual mask: emscripten starts with 0777, which leaves new files unreadable.
  umask(022);
  // The browser may drop a page, kept for the back button or hidden, without a word: a changed
  // table is saved at once, as leaving would save it, under the lock of the page's tabs.
  TopTenSaveLock = {HoldStoredFiles, ReleaseStoredFiles};
  WebOptions options;
  options.keepFiles = [] {
    if (TopTenTable != TopTenSeen) SaveTopTenIfNeeded();
  };
  // Only the options the page gives: the rest is the switch letters of its address, never read
  // as the program's own options.
  CommandLine cl;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--no-resume") {
      cl.noResume = true;
    } else if (arg.starts_with("--level=")) {
      // Never read for switch letters: its letters would toggle options.
      if (!ParseComputerLevel(arg.substr(8), cl.level))
        std::fprintf(stderr, "tolv: unknown level '%s' (normal, medium or hard)\n",
                     arg.c_str() + 8);
    } else {
      cl.gameArgs.push_back(arg);
    }
  }
  std::string error;
  std::unique_ptr<Host> host = CreateWebHost(options, error);
  if (!host) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  return RunJournaled(*host, cl);
}

// Plays the journal at path (in the program's files) on a new web host, with the viewer's keys;
// shown is the name the player knows it by. The exit code of a replay (1 when it cannot be read
// or does not match).
// Exported to the page by the build (cmake/web.cmake).
extern "C" int tolv_web_replay(const char* path, const char* shown) {
  using namespace tolv;
  JournalReader reader;
  std::string name, error;
  if (!OpenReplay(path, reader, name, error)) {
    // "cannot replay PATH: ..." names the file as the player picked it.
    const std::string said = "cannot replay " + std::string(path);
    if (error.rfind(said, 0) == 0)
      error = "cannot replay " + std::string(shown) + error.substr(said.size());
    std::fprintf(stderr, "tolv: %s\n", error.c_str());
    return 1;
  }
  name = shown;
  std::unique_ptr<Host> host = CreateWebHost(WebOptions{}, error);
  if (!host) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  return WatchReplay(*host, reader, name, ShowReplayStatus);
}

// The program in a browser page: the page passes the switch letters from its address as the
// arguments, and the computer's level as --level=NAME; the game runs on the emulated PC behind
// the web host.
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "game/program.hpp"
#include "hosts/web/web_host.hpp"
#include "platform/console.hpp"
#include "platform/pc.hpp"
#include "rules/state.hpp"
#include "session/info_exit.hpp"
#include "session/top_ten_file.hpp"

int main(int argc, char** argv) {
  using namespace tolv;
  std::vector<std::string> gameArgs;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Never read for switch letters: its letters would toggle options.
    if (arg.starts_with("--level=")) {
      if (!ParseComputerLevel(arg.substr(8), PlayLevel))
        std::fprintf(stderr, "tolv: unknown level '%s' (normal, medium or hard)\n",
                     arg.c_str() + 8);
      continue;
    }
    gameArgs.push_back(arg);
  }
  // A process's usual mask: emscripten starts with 0777, which leaves new files unreadable.
  umask(022);
  // The browser may drop a page, kept for the back button or hidden, without a word: a changed
  // table is saved at once, as leaving would save it, under the lock of the page's tabs.
  TopTenSaveLock = {HoldStoredFiles, ReleaseStoredFiles};
  WebOptions options;
  options.keepFiles = [] {
    if (TopTenTable != TopTenSeen) SaveTopTenIfNeeded();
  };
  std::string error;
  std::unique_ptr<Host> host = CreateWebHost(options, error);
  if (!host) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  SetProgramArgs(gameArgs);
  ResetPc(Adapter::Vga);
  return RunOnHost(*host);
}

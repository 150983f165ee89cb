// tolv-server: started by `tolv --serve`, which has checked the options already and passes them
// on in one form (--name=VALUE), with its own file for the rooms' games.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "server/server.hpp"

#ifndef TOLV_SITE_DIR
// A relative value is taken from the program's folder, so a program in /opt/bin looks in
// /opt/bin/../share/tolv/site.
#define TOLV_SITE_DIR "../share/tolv/site"
#endif

namespace {

// Works from the top down, since mkdir makes one level at a time: "/a/b" tries "/a", then "/a/b".
// Starting at 1 skips the empty name before the leading slash. New folders are open to this user
// alone; those already there keep their mode.
bool MakeFolders(const std::string& path) {
  for (size_t at = 1; at <= path.size(); ++at) {
    if (at == path.size() || path[at] == '/') {
      const std::string part = path.substr(0, at);
      struct stat st {};
      if (stat(part.c_str(), &st) != 0 && mkdir(part.c_str(), 0700) != 0) return false;
    }
  }
  return true;
}

bool HasIndex(const std::string& dir) {
  struct stat st {};
  return stat((dir + "/index.html").c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

int main(int argc, char** argv) {
  using tolv::server::ServerOptions;
  ServerOptions o;
  bool rest = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // The "=" is part of the prefix, so "ssh" does not match "--ssh-users=x". Without a match out
    // is left alone, which keeps the defaults.
    const auto value = [&](const char* name, std::string& out) {
      const std::string prefix = std::string("--") + name + "=";
      if (!a.starts_with(prefix)) return false;
      out = a.substr(prefix.size());
      return true;
    };
    std::string v;
    if (rest) {
      o.roomArgs.push_back(a);
    } else if (a == "--") {
      // The "--" goes along too, so the room's game also sees where its options end.
      rest = true;
      o.roomArgs.push_back(a);
    } else if (a == "--new-room") {
      o.newRoom = true;
    } else if (value("program", o.program) || value("server-name", o.serverName) ||
               value("public-url", o.publicUrl) || value("scores", o.scores)) {
    } else if (value("listen", v)) {
      // The last colon splits, because an IPv6 address has colons of its own: "[::1]:8080" gives
      // "[::1]" and "8080", and then the brackets come off.
      const size_t colon = v.rfind(':');
      o.address = v.substr(0, colon);
      if (o.address.size() > 2 && o.address.front() == '[')
        o.address = o.address.substr(1, o.address.size() - 2);
      o.port = v.substr(colon + 1);
    } else if (value("ssh-users", o.sshUsers)) {
    } else if (value("ssh", v)) {
      const size_t colon = v.rfind(':');
      if (colon != std::string::npos) {
        o.sshAddress = v.substr(0, colon);
        if (o.sshAddress.size() > 2 && o.sshAddress.front() == '[')
          o.sshAddress = o.sshAddress.substr(1, o.sshAddress.size() - 2);
      }
      // A value without a colon is the port alone, and sshAddress stays empty.
      o.sshPort = colon == std::string::npos ? v : v.substr(colon + 1);
    } else if (value("max-rooms", v)) {
      o.maxRooms = std::atoi(v.c_str());
    } else if (value("max-per-address", v)) {  // the load benchmark's clients share one address
      o.maxPerAddress = std::atoi(v.c_str());
    } else if (value("adapter", v) || value("level", v)) {
      // The whole argument is passed on; v only serves the match.
      o.roomArgs.push_back(a);
    } else {
      std::fprintf(stderr, "tolv-server: unknown argument '%s' (start it with tolv --serve)\n",
                   a.c_str());
      return 2;
    }
  }
  // The path must be absolute: the search for the site below cuts it at its last slash to get the
  // program's folder.
  if (o.program.empty() || o.program[0] != '/') {
    std::fprintf(stderr, "tolv-server: start it with tolv --serve\n");
    return 2;
  }
  // systemd's StateDirectory=, else the user's state folder.
  if (const char* s = std::getenv("STATE_DIRECTORY"); s && *s == '/') {
    o.stateDir = s;
  } else if (const char* x = std::getenv("XDG_STATE_HOME"); x && *x == '/') {
    o.stateDir = std::string(x) + "/tolv-server";
  } else if (const char* h = std::getenv("HOME"); h && *h == '/') {
    o.stateDir = std::string(h) + "/.local/state/tolv-server";
  } else {
    std::fprintf(stderr, "tolv-server: no state folder: set STATE_DIRECTORY or HOME\n");
    return 1;
  }
  if (!MakeFolders(o.stateDir)) {
    std::fprintf(stderr, "tolv-server: cannot make its state folder %s\n", o.stateDir.c_str());
    return 1;
  }
  if (o.scores.empty()) o.scores = o.stateDir + "/ZNTOLV.SCR";
  // Made absolute so that it names the same file from whatever folder it is opened. If getcwd
  // fails the path stays relative.
  if (o.scores[0] != '/') {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd)) o.scores = std::string(cwd) + "/" + o.scores;
  }
  // The page's site: where ./play --serve built it, beside the program (tolv, not this one) in a
  // build tree, or where it is installed.
  const std::string dir = o.program.substr(0, o.program.rfind('/'));
  // In order of preference: the environment's folder, the build tree's, the installed one. The
  // first with an index.html wins; with none, siteDir stays empty.
  std::vector<std::string> sites;
  if (const char* s = std::getenv("TOLV_SITE_DIR"); s && *s == '/') sites.push_back(s);
  sites.push_back(dir + "/web/site");
  const std::string installed = TOLV_SITE_DIR;
  sites.push_back(installed.starts_with('/') ? installed : dir + "/" + installed);
  for (const std::string& s : sites)
    if (HasIndex(s)) {
      o.siteDir = s;
      break;
    }
  return tolv::server::RunServer(o);
}

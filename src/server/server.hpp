// The game server: HTTP (the page's site, making rooms, a room's journal) and WebSocket on one
// port, rooms as processes of the real program, tokens, seats, fan-out of frames and restarts.
#pragma once
#include <string>
#include <vector>

namespace tolv::server {

struct ServerOptions {
  std::string address = "127.0.0.1", port = "8080";
  bool newRoom = false;
  int maxRooms = 1000;
  int maxPerAddress = 64;  // connections from one address at once
  int maxWatchers = 2000;  // per room
  std::string serverName, publicUrl;
  // The SSH door: off without a port; the address is the web side's unless given.
  std::string sshAddress, sshPort, sshUsers;
  std::string program;                // the game's program, run once per room
  std::string stateDir;               // the rooms' folders
  std::string scores;                 // the top-ten file the rooms share
  std::string siteDir;                // the page's site (empty: none served)
  std::vector<std::string> roomArgs;  // the options and switch letters a room's game starts with
};

// Runs until SIGTERM or SIGINT; the process's exit code.
int RunServer(const ServerOptions& options);

}  // namespace tolv::server

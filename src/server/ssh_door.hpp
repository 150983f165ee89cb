// The game server's SSH door: it listens beside the web port and starts a process of its own
// for each connection (tolv-ssh, which speaks SSH with libssh and runs the terminal client on a
// pseudo-terminal). The door itself links no SSH: it counts connections, tells each what the
// user name may reach, and its closing tells every connection that the server is gone.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tolv {

// What the door needs of the server, and nothing more. Both are called from the door's thread.
struct SshDoorRooms {
  struct Made {
    std::string playToken, watchToken, secret;
  };
  enum class Token { None, Play, Watch };
  // Makes a room for the one who asked (its owner, by the secret); false with the line to tell
  // him when no room can be made.
  std::function<bool(Made& made, std::string& refusal)> makeRoom;
  std::function<Token(const std::string& token)> lookUp;
  // The terminal client's arguments (the program first) and extra environment for a link of the
  // server's own, and the secret (empty unless the room was made for this connection).
  std::function<void(const std::string& link, const std::string& secret,
                     std::vector<std::string>& args, std::vector<std::string>& env)>
      client;
  // One line for the server's log (a refusal and why; never a token or a user name).
  std::function<void(const std::string& line)> log;
};

struct SshDoorConfig {
  std::string address = "127.0.0.1";
  int port = 0;  // 0: any free port (Port() says which)
  std::string hostKeyPath{}, usersPath{};
  std::string sessionProgram{};  // tolv-ssh
  std::string joinBase{};        // the server's own address, for the client's links
  std::string publicBase{};      // the links shown to people
  std::string shownHost{};       // the host in the ssh commands shown; empty: the one reached
  int maxSessions = 256, maxPerAddress = 8, graceSeconds = 30;
  // Whether the door waits for its connections' processes itself; not where the program reaps
  // every child it has (the server does, for its rooms).
  bool reap = true;
};

// Connections in all and per address. Admit says why not, or counts the connection in.
class SshDoorLimits {
 public:
  SshDoorLimits(int maxSessions, int maxPerAddress)
      : maxSessions_(maxSessions), maxPerAddress_(maxPerAddress) {}
  // Empty when the connection may come in (and is counted), else the line to tell it.
  std::string Admit(const std::string& address);
  void Leave(const std::string& address);
  int Sessions() const { return sessions_; }

 private:
  int maxSessions_, maxPerAddress_, sessions_ = 0;
  std::map<std::string, int> perAddress_{};
};

// The line a session process is given to answer what it asks: ask is "new", "play TOKEN" or
// "watch TOKEN"; host and port are what the ssh commands shown name.
std::string SshDoorAnswerFor(const std::string& ask, const SshDoorConfig& config,
                             const SshDoorRooms& rooms, const std::string& host);

class SshDoor {
 public:
  SshDoor();
  ~SshDoor();  // Stop()
  // Checks the users file, makes or checks the host key, listens and starts the door's
  // thread. False with why in error.
  bool Start(const SshDoorConfig& config, SshDoorRooms rooms, std::string& error);
  int Port() const;
  // Stops listening and lets every connection go: each is told the server is going away and
  // how to come back. It waits for them only where it reaps them.
  void Stop();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tolv

// One SSH connection, in a process of its own that the door starts: the key exchange, the
// login, one session channel with a pty, and the terminal client run on a pseudo-terminal of
// ours with its bytes passed to and from the channel. Whatever a client sends, the only thing
// it reaches is the game: no shell, no command, no subsystem, no forwarding.
#pragma once
#include <string>

namespace tolv {

struct SshSessionConfig {
  int connectionFd = -1;  // the accepted TCP connection
  // To the door (SOCK_SEQPACKET): what the user name asks for goes out, what to run comes
  // back. Its closing says the server is gone.
  int doorFd = -1;
  std::string hostKeyPath{};
  std::string usersPath{};  // empty: any user name, no password; else these public keys only
  std::string refusal{};    // not empty: the door is full; the client is told this and let go
  int graceSeconds = 30;    // to log in and ask for a room
};

// Serves the connection to its end; the process's exit code.
int RunSshSession(const SshSessionConfig& config);

}  // namespace tolv

// tolv-ssh, the SSH door's program (not for people): the game server starts it to make or check
// its host key, and once for each SSH connection, which comes as descriptor 3 with the door's
// end as descriptor 4.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "server/ssh_host_key.hpp"
#include "server/ssh_session.hpp"

int main(int argc, char** argv) {
  tolv::SshSessionConfig config;
  bool session = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const auto value = [&](std::string_view name, std::string& out) {
      if (!arg.starts_with(name)) return false;
      out = std::string(arg.substr(name.size()));
      return true;
    };
    std::string grace;
    if (arg == "--session") {
      session = true;
    } else if (value("--grace=", grace)) {
      config.graceSeconds = std::atoi(grace.c_str());
    } else if (!value("--host-key=", config.hostKeyPath) && !value("--users=", config.usersPath) &&
               !value("--refuse=", config.refusal)) {
      std::fprintf(stderr,
                   "tolv-ssh: the game server starts this program, with arguments of its own\n");
      return 2;
    }
  }
  if (config.hostKeyPath.empty()) return 2;
  if (!session) {
    std::string error;
    if (tolv::EnsureSshHostKey(config.hostKeyPath, error)) return 0;
    std::fprintf(stderr, "tolv: %s\n", error.c_str());
    return 1;
  }
  config.connectionFd = 3;
  config.doorFd = 4;
  return tolv::RunSshSession(config);
}

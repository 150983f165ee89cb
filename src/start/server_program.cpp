/*
 * Builds the argument list for tolv-server from the parsed command line and starts that program,
 * coming back to the caller only on failure, with the reason left in error.
 */
#include "server_program.hpp"

#include <cstdlib>
#include <vector>

#include "user_scores.hpp"
#include "window_program.hpp"

namespace tolv {

void StartServerProgram(const CommandLine& cl, std::string& error) {
  const std::string self = OwnProgramPath(error);
  if (self.empty()) return;
  std::vector<std::string> args = {"tolv-server", "--program=" + self};
  if (!cl.listen.empty()) args.push_back("--listen=" + cl.listen);
  if (cl.newRoom) args.push_back("--new-room");
  if (cl.maxRooms > 0) args.push_back("--max-rooms=" + std::to_string(cl.maxRooms));
  if (!cl.serverName.empty()) args.push_back("--server-name=" + cl.serverName);
  if (!cl.publicUrl.empty()) args.push_back("--public-url=" + cl.publicUrl);
  if (!cl.ssh.empty()) args.push_back("--ssh=" + cl.ssh);
  if (!cl.sshUsers.empty()) {
    // Given a null buffer, realpath allocates its result, hence the free; a path it cannot resolve
    // is passed on as typed.
    std::string users = cl.sshUsers;
    // Read again at each connection, so it is named whatever the folder then.
    if (char* full = realpath(users.c_str(), nullptr)) {
      users = full;
      free(full);
    }
    args.push_back("--ssh-users=" + users);
  }
  std::string scores = cl.scoresPath;
  if (cl.userScores && !PrepareUserScoresFile(scores, error)) return;
  if (!scores.empty()) args.push_back("--scores=" + scores);
  // Indexed by the value of Adapter, so the names must keep that enum's order: value 3 gives
  // --adapter=mda.
  static constexpr const char* kAdapters[] = {"vga", "ega", "cga", "mda"};
  if (cl.adapterGiven)
    args.push_back(std::string("--adapter=") + kAdapters[static_cast<int>(cl.adapter)]);
  args.push_back(std::string("--level=") + ComputerLevelName(cl.level));
  // Ends the server's own options, so game arguments that look like options are kept apart from
  // them.
  args.push_back("--");
  for (const std::string& a : cl.gameArgs) args.push_back(a);
  // These pointers reach into the strings of args, which must not grow or change from here on; the
  // null marks the list's end.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  StartProgramBeside("tolv-server", argv.data(), error);
}

}  // namespace tolv

// The program's command line: the game's switch letters in every argument that does not start
// with "--", and the program's own long options, read as getopt_long reads them.
#pragma once
#include <string>
#include <vector>

#include "platform/pc.hpp"
#include "rules/state.hpp"

namespace tolv {

struct CommandLine {
  bool help = false, version = false, window = false;
  bool adapterGiven = false;
  Adapter adapter = Adapter::Vga;
  int volume = 30;
  ComputerLevel level = ComputerLevel::Normal;
  std::string fontPath{}, screenshotPath{};
  // Where the top ten is kept: scoresPath when given, the per-user file with userScores, else
  // the default; the later of --scores and --user-scores counts.
  std::string scoresPath{};
  bool userScores = false;
  std::vector<std::string> gameArgs{};  // the switch-letter arguments, in order
  // Journals: --record=FILE, --replay[=FILE or a number of --recordings] (empty: the newest
  // recording), --cast=FILE (of the replay, or else of the run played) with
  // --idle-limit=SECONDS (0: none), --no-resume, --recordings.
  std::string recordPath{}, replayPath{}, castPath{};
  bool replay = false, noResume = false, recordings = false;
  double idleLimit = 0;
  // Playing together: --serve starts the game server (--listen=ADDR:PORT, --new-room,
  // --max-rooms=N, --server-name=NAME, --public-url=URL); --join=LINK plays or watches a room;
  // --room-fd=N (not for people) runs a room's game for the server on that socketpair.
  bool serve = false, newRoom = false;
  std::string listen{}, serverName{}, publicUrl{}, joinLink{};
  int maxRooms = 0;  // 0: the server's own bound
  // With --serve: --ssh=[ADDR:]PORT opens the SSH door, --ssh-users=FILE lets only its keys in.
  std::string ssh{}, sshUsers{};
  int roomFd = -1;

  bool operator==(const CommandLine&) const = default;
};

// Reads the arguments after the program's name. False, with the reason in error (without the
// program's name), for an unknown long option, a value given to an option that takes none, or
// a missing or wrong value.
bool ParseCommandLine(const std::vector<std::string>& args, CommandLine& cl, std::string& error);

// What --help prints: every switch letter and long option with its default; readme: where the
// README is.
std::string UsageText(const std::string& readme);

// What --version prints: the game's own first line (its name and version), then its copyright
// and licence, as GNU programs give them.
std::string VersionText(const std::string& firstLine);

}  // namespace tolv

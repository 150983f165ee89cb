// A run with its journal: a new run recorded to the state folder, the offer to go on with a
// game left unfinished, and the replays of a journal (watched on a host, or written as an
// asciicast).
#pragma once
#include <string>
#include <vector>

#include "command_line.hpp"
#include "hosts/journal/journal_reader.hpp"
#include "platform/host.hpp"

namespace tolv {

class CastWriter;

// The whole program on the real host with its journal (or without one when the state folder
// cannot be had); cast, when given, gets every frame the real host shows. The process's exit
// code.
int RunJournaled(Host& real, const CommandLine& cl, CastWriter* cast = nullptr);

// Where a run left unfinished stopped, for the question at start: its round and whose turn, and
// whether that is in a game at all.
struct UnfinishedRun {
  int round = 0;
  std::string player;
  bool inGame = false;
  bool reached = false;  // the replay reached the journal's end
};
// Replays the journal headless to where it stopped (any journal the reader took: the program
// stops where the journal does, or where it no longer matches).
UnfinishedRun ProbeUnfinished(const JournalReader& journal);
// The question at start for such a run: "Go on with the unfinished game (round 1, Boss' turn)?".
std::string GoOnQuestion(const UnfinishedRun& u);

// What --recordings says of a recording: when its run began, how long it lasted by the game's
// clock, the players of its last game and their totals, its level, and whether it was finished.
struct RecordingSummary {
  struct Player {
    std::string name;
    int total = 0;
  };
  int64_t startedAt = 0;
  int64_t lengthMs = 0;
  std::vector<Player> players;
  ComputerLevel level = ComputerLevel::Normal;
  bool finished = false;
};
// Replays the journal headless to its end for what it holds.
RecordingSummary SummariseRecording(const JournalReader& journal);
// The lines of --recordings for the recordings in the state folder, newest first and numbered
// from 1 as --replay takes them; false with the line for stderr.
bool ListRecordings(std::string& text, std::string& error);

// Reads FILE into reader: a path, or a number of --recordings, or the newest recording when
// empty; false with the line for stderr.
bool OpenReplay(const std::string& file, JournalReader& reader, std::string& name,
                std::string& error);

// Plays a journal back on a host at its recorded times, with the viewer's keys; status (may be
// empty) shows a line about where the replay is.
int WatchReplay(Host& display, JournalReader& reader, const std::string& name,
                const std::function<void(const std::string&)>& status);

#ifndef __EMSCRIPTEN__
// Writes a journal's run as an asciicast v2 file; false with the line for stderr.
bool WriteCast(JournalReader& reader, const std::string& name, const std::string& castPath,
               double idleLimitSeconds, std::string& error);
#endif

}  // namespace tolv

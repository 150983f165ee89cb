// A run with its journal: a new run recorded to the state folder, the offer to go on with a
// game left unfinished, and the replays of a journal (watched on a host, or written as an
// asciicast).
#pragma once
#include <string>

#include "command_line.hpp"
#include "hosts/journal/journal_reader.hpp"
#include "platform/host.hpp"

namespace tolv {

// The whole program on the real host with its journal (or without one when the state folder
// cannot be had). The process's exit code.
int RunJournaled(Host& real, const CommandLine& cl);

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

// Reads FILE (the newest recording when empty) into reader; false with the line for stderr.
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

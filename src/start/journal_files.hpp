// Where the journals of runs are kept: the user's state folder,
// ${XDG_STATE_HOME:-~/.local/state}/tolv/, made 0700. A run writes NAME.run (NAME: its start
// time) and holds a lock on it while it lives; a finished run's file is renamed to a recording
// named after its date and players (2027-01-04-0819-Ann-Bob.journal), one left unfinished to
// NAME.journal, and the 20 newest recordings are kept. A .run file that nobody holds is a run
// that ended without the player's own way out.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "hosts/journal/journal_writer.hpp"

namespace tolv {

constexpr int kRecordingsKept = 20;

// The folder for this environment's values (empty when neither is known or absolute).
std::string JournalFolder(const char* xdgStateHome, const char* home);
// That folder for this process, made when missing and checked: a folder of this user's, not a
// link. False with the reason in error.
bool PrepareJournalFolder(std::string& dir, std::string& error);

// Reads a journal file whole: only a regular file (a FIFO or a device is refused without
// waiting on it), at most a little more than a journal may grow to. False with the reason.
bool ReadJournalFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);

// The recordings in dir, newest first (the last written; by name when that is the same).
std::vector<std::string> Recordings(const std::string& dir);
// The newest recording in dir, or empty.
std::string NewestRecording(const std::string& dir);
// A finished recording's name, without its folder and ".journal": the local date and time of
// startedAt (seconds since 1970) and the players' names, in letters, digits, '-' and '_' only
// so that any file system takes it.
std::string RecordingName(int64_t startedAt, const std::vector<std::string>& players);
// Removes all but the newest kRecordingsKept recordings.
void PruneRecordings(const std::string& dir);

// Waits, up to patienceMs, until no other process holds a lock on a .run in dir. A room's game
// started again while its previous process still ends (its server just went) must go on with
// that process's run, not find it alive and start a new game. False when one is still held.
bool WaitForLiveRuns(const std::string& dir, int patienceMs);

// The files one run's journal is written to: its own in the state folder and, with --record,
// one more. What the writer hands over goes out by write(2) at once; a file that fails a write (a
// full disk) is written no more, keeps its lock, and is named at the program's exit; the run goes
// on.
class RunJournalFiles final : public JournalSink {
 public:
  RunJournalFiles() = default;
  ~RunJournalFiles() override;
  RunJournalFiles(const RunJournalFiles&) = delete;
  RunJournalFiles& operator=(const RunJournalFiles&) = delete;

  // A new NAME.run in dir, locked, for a run that starts at wall-clock time startSeconds.
  bool create(const std::string& dir, std::string& error);
  // The newest .run in dir that no living run holds: it is locked and taken over (bytes: what
  // it holds). False when there is none.
  bool takeUnfinished(const std::string& dir, std::vector<uint8_t>& bytes);
  // --record=FILE: a new file (never one that is there, nor through a link), written as well.
  bool alsoTo(const std::string& path, std::string& error);
  // Drops what the run's own file holds from offset on; the file given by alsoTo gets the
  // bytes before it.
  void continueAt(const std::vector<uint8_t>& bytes, size_t offset);
  // The run is over: a finished one becomes a recording, named so when a name is given (and
  // the oldest ones go).
  void close(bool finished, const std::string& name = "");
  // An unfinished run not resumed: kept as a recording.
  void keepAsRecording(const std::string& name = "");
  const std::string& path() const { return own_.path; }

  void append(const uint8_t* data, size_t size) override;

 private:
  struct File {
    std::string path;
    int fd = -1;
    size_t size = 0;  // of the whole records written
    bool stopped = false;
  };
  void stop(File& f, int error);
  std::string dir_;
  File own_, extra_;
};

}  // namespace tolv

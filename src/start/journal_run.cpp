#include "journal_run.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <vector>

#include "game/program.hpp"
#include "game/startup.hpp"
#include "hosts/journal/journal_host.hpp"
#include "journal_files.hpp"
#include "journal_seam.hpp"
#include "platform/console.hpp"
#include "platform/cp437.hpp"
#include "platform/pc.hpp"
#include "platform/screen.hpp"
#include "rules/state.hpp"
#include "session/top_ten_file.hpp"
#include "ui/boxes.hpp"
#include "ui/input.hpp"
#include "watch_pacer.hpp"
#ifndef __EMSCRIPTEN__  // the page casts nothing: it has no terminal to draw for
#include "hosts/terminal/cast_writer.hpp"
#endif

namespace tolv {

namespace {

// The test hook: TOLV_TEST_FRAME_LOG names a file that gets a line per frame and tone.
int OpenFrameLog() {
  const char* path = std::getenv("TOLV_TEST_FRAME_LOG");
  if (!path || !*path) return -1;
  return open(path, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
}

class FrameLog {
 public:
  FrameLog() : fd_(OpenFrameLog()) {}
  ~FrameLog() {
    if (fd_ >= 0) close(fd_);
  }
  FrameLog(const FrameLog&) = delete;
  FrameLog& operator=(const FrameLog&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// The program's globals as the journal's run started: its switch letters, adapter, computer's
// level, folder and top-ten file.
void StartFromJournal(const JournalStart& s) {
  ThePc().host = nullptr;
  ResetPc(static_cast<Adapter>(s.adapter));
  ResetAllState();
  SetProgramArgs(s.args);
  PlayLevel = static_cast<ComputerLevel>(s.level);
  SetCurrentDirName(s.currentDir);
  SetTopTenFilePath(s.scoresPath);
}

JournalStart StartOfThisRun(const CommandLine& cl) {
  JournalStart s;
  s.args = cl.gameArgs;
  s.adapter = static_cast<uint8_t>(cl.adapter);
  s.level = static_cast<uint8_t>(cl.level);
  s.currentDir = SystemCurrentDir();
  // Absolute, so that a run resumed from another folder saves to the same file.
  s.scoresPath = TopTenFilePath();
  if (!s.scoresPath.empty() && s.scoresPath[0] != '/')
    s.scoresPath = (s.currentDir == "/" ? "" : s.currentDir) + "/" + s.scoresPath;
  s.startedAt = static_cast<int64_t>(std::time(nullptr));
  return s;
}

// The names at the board of the last game, seat by seat.
std::vector<std::string> PlayersAtTheBoard() {
  std::vector<std::string> names;
  for (int seat = 1; seat <= GameState.PlayerCount && seat < static_cast<int>(PlayerTable.size());
       ++seat)
    names.push_back(Seat(seat).Name);
  return names;
}

// The program on a journal's host with the top-ten seam, then the run's end in its journal
// (startedAt: when the run began, for its recording's name).
int RunRecorded(JournalHost& host, RunJournalFiles* files, bool journaled, int64_t startedAt = 0) {
  JournalTopTenSeam seam(host);
  InstalledSeam installed(&seam);
  const int code = RunOnHost(host);
  // A replay that did not reach its end (it did not match) is no run to go on with.
  const bool diverged = host.replaying() || host.mismatched();
  const bool finished = !host.quitBySignal() && code != 70 && !diverged;
  if (journaled) host.finish(code, finished);
  if (files) {
    if (diverged) files->keepAsRecording();
    files->close(finished, RecordingName(startedAt, PlayersAtTheBoard()));
  }
  return code;
}

}  // namespace

bool ReplayHeadless(JournalReader reader, bool* exited,
                    const std::function<void(JournalHost&)>& ready) {
  StartFromJournal(reader.start());
  JournalHost host(nullptr, nullptr);
  host.replay(&reader, "");
  if (ready) ready(host);
  JournalTopTenSeam seam(host);
  InstalledSeam installed(&seam);
  ThePc().host = &host;
  bool reached = true;
  try {
    RunProgram();
    if (exited) *exited = true;
  } catch (const HostStop& stop) {
    reached = stop.reason.empty();
  } catch (const ProgramExit&) {
    if (exited) *exited = true;
  } catch (const std::exception&) {
    reached = false;
  }
  ThePc().host = nullptr;
  TakeDeferredMessages();  // the replay's, said when the run was
  return reached;
}

int64_t FirstClockReading(const JournalReader& journal) {
  JournalReader all = journal;
  for (JournalRecord r; all.next(r);)
    if (r.kind == JournalRecord::Now) return r.value;
  return 0;
}

UnfinishedRun ProbeUnfinished(const JournalReader& journal) {
  JournalReader reader = journal;
  reader.endAt(journal.resumeOffset());
  bool exited = false;
  bool reached = ReplayHeadless(reader, &exited);
  UnfinishedRun u;
  u.round = GameState.Round;
  u.player = Current().Name;
  // The second title sets a round of its own with no one at the board; every player has a name.
  u.reached = reached;
  u.inGame = reached && !exited && GameState.Round != 0 && !u.player.empty() && !Options.DemoMode;
  return u;
}

RecordingSummary SummariseRecording(const JournalReader& journal) {
  RecordingSummary r;
  r.startedAt = journal.start().startedAt;
  r.level = static_cast<ComputerLevel>(journal.start().level);
  r.finished = journal.finished();
  int64_t first = -1, last = 0;
  JournalReader all = journal;
  for (JournalRecord rec; all.next(rec);) {
    if (rec.kind != JournalRecord::Now) continue;
    if (first < 0) first = rec.value;
    last = rec.value;
  }
  r.lengthMs = first < 0 ? 0 : last - first;
  ReplayHeadless(journal, nullptr);
  for (int seat = 1; seat <= GameState.PlayerCount && seat < static_cast<int>(PlayerTable.size());
       ++seat)
    r.players.push_back({Seat(seat).Name, Seat(seat).Total});
  return r;
}

std::string GoOnQuestion(const UnfinishedRun& u) {
  return "Go on with the unfinished game (round " + std::to_string(u.round) + ", " +
         Possessive(u.player) + " turn)?";
}

namespace {

// Asks on the real host, in the game's own box and colours, before the titles. False when the
// program was asked to end meanwhile (code: its exit code).
bool AskToGoOn(Host& real, const CommandLine& cl, const UnfinishedRun& u, bool& yes, int& code) {
  ThePc().host = nullptr;
  ResetPc(cl.adapter);
  ResetAllState();
  SetProgramArgs(cl.gameArgs);
  ThePc().host = &real;
  yes = true;
  bool asked = true;
  try {
    DetectScreen();
    ApplyOptionSwitches();
    AskYesNo(10, Centred, GoOnQuestion(u), true, yes);
  } catch (const ProgramExit& e) {
    code = e.code;
    asked = false;
  }
  ThePc().host = nullptr;
  return asked;
}

// The cast of the run being played shows what the real host shows, at the program's clock.
void CastTheLiveRun(JournalHost& host, CastWriter* cast) {
#ifndef __EMSCRIPTEN__
  if (!cast) return;
  host.setLiveCopy(cast);
  cast->setClock([&host] { return host.clock(); });
#else
  (void)host, (void)cast;
#endif
}

int Resume(Host& real, RunJournalFiles& files, const std::vector<uint8_t>& bytes,
           JournalReader& reader, const FrameLog& log, CastWriter* cast) {
  const size_t resumeAt = reader.resumeOffset();
  const std::string saved = reader.savedAfterResume();
  reader.endAt(resumeAt);
  StartFromJournal(reader.start());
  JournalWriter writer(files);
  JournalHost host(&real, &writer);
  host.replay(&reader, files.path());
  host.setFrameLog(log.fd());
  CastTheLiveRun(host, cast);
  host.onCaughtUp = [&](size_t offset) {
    files.continueAt(bytes, offset);
    writer.resumeFrom(reader.stateAt(offset));
    // The run saved the top ten as it was stopped: that save is on the disk, so the game
    // goes on as after it, and its entries are not saved twice. Its lines stay in the journal
    // where the run goes on, for every later resume and replay of it to know.
    if (offset == resumeAt && saved.size() == kTopTenFileBytes) {
      TakeSavedTopTen(saved);
      writer.fileWritten(saved);
    }
  };
  return RunRecorded(host, &files, true, reader.start().startedAt);
}

}  // namespace

int RunJournaled(Host& real, const CommandLine& cl, CastWriter* cast) {
  FrameLog log;
  const std::string scoresPath = TopTenFilePath();  // as the command line said; a reset forgets it
  std::string dir, error;
  const bool haveDir = PrepareJournalFolder(dir, error);
  // A room's game goes on wherever its run stopped, titles too, without a question: its players
  // are elsewhere, and it is the same game to them.
  const bool room = cl.roomFd >= 0;
  if (haveDir && cl.noResume) {
    // Not offered: kept as recordings, so that unfinished runs never pile up.
    RunJournalFiles unfinished;
    std::vector<uint8_t> bytes;
    for (int tries = 0; tries < 50 && unfinished.takeUnfinished(dir, bytes); ++tries) {
      unfinished.keepAsRecording();
      unfinished.close(false);
    }
  } else if (haveDir) {
    RunJournalFiles unfinished;
    std::vector<uint8_t> bytes;
    for (int tries = 0; tries < 50 && unfinished.takeUnfinished(dir, bytes); ++tries) {
      JournalReader reader;
      std::string why;
      if (!reader.open(bytes, why) || reader.wasCut() || reader.finished()) {
        unfinished.keepAsRecording();
        unfinished.close(false);
        continue;
      }
      const UnfinishedRun u = ProbeUnfinished(reader);
      if (room ? !u.reached : !u.inGame) {
        unfinished.keepAsRecording();
        unfinished.close(false);
        continue;
      }
      bool yes = room;
      int code = 0;
      if (!room && !AskToGoOn(real, cl, u, yes, code)) {
        real.shutdown();
        return code;
      }
      if (yes) {
        if (!cl.recordPath.empty() && !unfinished.alsoTo(cl.recordPath, error))
          DeferMessage("tolv: " + error);
        return Resume(real, unfinished, bytes, reader, log, cast);
      }
      unfinished.keepAsRecording();
      unfinished.close(false);
      break;
    }
  }

  RunJournalFiles files;
  bool journaled = haveDir && files.create(dir, error);
  if (!haveDir || !journaled) DeferMessage("tolv: this run has no journal: " + error);
  if (!cl.recordPath.empty()) {
    if (files.alsoTo(cl.recordPath, error)) {
      journaled = true;
    } else {
      DeferMessage("tolv: " + error);
    }
  }
  ThePc().host = nullptr;
  ResetPc(cl.adapter);
  ResetAllState();
  SetProgramArgs(cl.gameArgs);
  PlayLevel = cl.level;
  SetTopTenFilePath(scoresPath);
  const JournalStart start = StartOfThisRun(cl);
  SetCurrentDirName(start.currentDir);
  JournalWriter writer(files);
  if (journaled) writer.start(start);
  JournalHost host(&real, journaled ? &writer : nullptr);
  host.setFrameLog(log.fd());
  CastTheLiveRun(host, cast);
  return RunRecorded(host, &files, journaled, start.startedAt);
}

namespace {

// A length of the game's clock as m:ss, or h:mm:ss from an hour on.
std::string ClockText(int64_t ms) {
  const long long secs = std::max<int64_t>(0, ms) / 1000;
  char text[32];
  if (secs >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", secs / 3600, secs / 60 % 60, secs % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", secs / 60, secs % 60);
  }
  return text;
}

// The game's names are code page 437: shown as such, never as the terminal's own bytes.
std::string NameText(const std::string& cp437) {
  std::string out;
  for (const char c : cp437) out += Cp437Utf8(static_cast<uint8_t>(c));
  return out;
}

bool RecordingsFolder(std::string& dir, std::vector<std::string>& paths, std::string& error) {
  if (!PrepareJournalFolder(dir, error)) return false;
  paths = Recordings(dir);
  return true;
}

}  // namespace

bool ListRecordings(std::string& text, std::string& error) {
  std::string dir;
  std::vector<std::string> paths;
  if (!RecordingsFolder(dir, paths, error)) {
    error = "cannot list the recordings: " + error;
    return false;
  }
  text.clear();
  if (paths.empty()) text = "There is no recording in " + dir + " yet.\n";
  for (size_t i = 0; i < paths.size(); ++i) {
    std::vector<uint8_t> bytes;
    std::string why;
    JournalReader reader;
    char number[32];
    std::snprintf(number, sizeof number, "%3zu  ", i + 1);
    text += number;
    if (!ReadJournalFile(paths[i], bytes, why) || !reader.open(std::move(bytes), why)) {
      text += "cannot be read (" + why + "): " + paths[i] + "\n";
      continue;
    }
    const RecordingSummary r = SummariseRecording(reader);
    const std::time_t secs = static_cast<std::time_t>(r.startedAt);
    std::tm tm{};
    localtime_r(&secs, &tm);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M", &tm);
    char line[160];
    std::snprintf(line, sizeof line, "%s  %8s  %-6s  %-10s  ", date, ClockText(r.lengthMs).c_str(),
                  ComputerLevelName(r.level), r.finished ? "finished" : "unfinished");
    text += line;
    std::string players;
    for (const RecordingSummary::Player& p : r.players)
      players += (players.empty() ? "" : ", ") + NameText(p.name) + " " + std::to_string(p.total);
    text += (players.empty() ? "no game" : players) + "\n";
  }
  return true;
}

bool OpenReplay(const std::string& file, JournalReader& reader, std::string& name,
                std::string& error) {
  name = file;
  // A number is one of --recordings (a file of that name is ./N).
  const bool number = !file.empty() && file.size() <= 6 &&
                      file.find_first_not_of("0123456789") == std::string::npos;
  if (name.empty() || number) {
    std::string dir;
    std::vector<std::string> paths;
    if (!RecordingsFolder(dir, paths, error)) {
      error = "cannot replay: " + error;
      return false;
    }
    if (paths.empty()) {
      error = "cannot replay: there is no recording in " + dir + " yet";
      return false;
    }
    const size_t n = number ? std::stoul(file) : 1;
    if (n < 1 || n > paths.size()) {
      error = "cannot replay recording " + file + ": tolv --recordings lists " +
              (paths.size() == 1 ? "one, number 1" : std::to_string(paths.size()) + ", from 1");
      return false;
    }
    name = paths[n - 1];
  }
  std::vector<uint8_t> bytes;
  std::string why;
  if (!ReadJournalFile(name, bytes, why) || !reader.open(std::move(bytes), why)) {
    error = "cannot replay " + name + ": " + why;
    return false;
  }
  return true;
}

int WatchReplay(Host& display, JournalReader& reader, const std::string& name,
                const std::function<void(const std::string&)>& status) {
  FrameLog log;
  int speed = 0, from = -1;
  bool paused = false;
  // Back to an earlier turn is the journal from its beginning again, unshown up to that turn.
  for (;;) {
    JournalReader journal = reader;
    StartFromJournal(journal.start());
    JournalHost host(nullptr, nullptr);
    host.replay(&journal, name);
    WatchPacer pacer(display, journal, status);
    if (from >= 0) pacer.seekTurn(from, speed, paused);
    host.setDisplay(&pacer.display());
    host.setFrameLog(log.fd());
    host.setPacer(&pacer);
    try {
      // The recorded run's own exit code is not the replay's.
      RunRecorded(host, nullptr, false);
      return host.mismatched() ? 1 : 0;
    } catch (const ReplayFromTurn& back) {
      from = back.turn;
      speed = pacer.speed();
      paused = pacer.paused();
    }
  }
}

#ifndef __EMSCRIPTEN__
bool WriteCast(JournalReader& reader, const std::string& name, const std::string& castPath,
               double idleLimitSeconds, std::string& error) {
  // The cast is a new file: never one that is there, such as the journal it replays.
  CastWriter cast;
  if (!cast.open(castPath, reader.start().startedAt, idleLimitSeconds, error)) return false;
  cast.writeInPieces(size_t{1} << 16);
  FrameLog log;
  StartFromJournal(reader.start());
  JournalHost host(nullptr, nullptr);
  host.replay(&reader, name);
  host.setDisplay(&cast);
  host.setFrameLog(log.fd());
  // Times count from the journal's first clock reading, which is the cast's 0.
  const int64_t first = FirstClockReading(reader);
  cast.setClock([&host, first] { return std::max(first, host.clock()); });
  RunRecorded(host, nullptr, false);
  if (!cast.close(error)) return false;
  if (host.mismatched()) {
    error.clear();  // the replay said why
    return false;
  }
  return true;
}
#endif

}  // namespace tolv

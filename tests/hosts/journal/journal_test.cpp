// Runs recorded through the journal's host replay to the same frames and tones; damaged
// journals are refused with their reason.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <tuple>

#include "game/program.hpp"
#include "hosts/journal/journal_host.hpp"
#include "platform/console.hpp"
#include "rules/state.hpp"
#include "session/info_exit.hpp"
#include "session/top_ten_file.hpp"
#include "start/journal_run.hpp"
#include "start/journal_seam.hpp"
#include "support/game_player.hpp"
#include "support/journal_bytes.hpp"

namespace tolv {
namespace {

using MemorySink = test::JournalBytes;

// A temporary file for a frame log, read back whole.
class LogFile {
 public:
  LogFile() {
    char name[] = "/tmp/tolv-frame-log-XXXXXX";
    fd = mkstemp(name);
    path = name;
  }
  ~LogFile() {
    close(fd);
    unlink(path.c_str());
  }
  std::string text() const {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  int fd = -1;
  std::string path;
};

struct Recorded {
  std::vector<uint8_t> journal;
  std::string log;
  int exitCode = -1;
};

// Runs the whole program on host, through the journal's top-ten seam, with its frames logged;
// finish is given the exit code before the log is read.
Recorded RunOn(JournalHost& host, const std::function<void(int)>& finish) {
  LogFile log;
  host.setFrameLog(log.fd);
  JournalTopTenSeam seam(host);
  InstalledSeam installed(&seam);
  ThePc().host = &host;
  Recorded r;
  try {
    RunProgram();
  } catch (const ScenarioStop&) {
  } catch (const HostStop& stop) {
    EXPECT_EQ(stop.reason, "");
  } catch (const ProgramExit& e) {
    r.exitCode = e.code;
  }
  finish(r.exitCode);
  r.log = log.text();
  return r;
}

// Plays through the whole program with a journal recording it; live is the host the journal's
// host wraps (the scenario itself when none).
Recorded Record(Scenario& s, const std::vector<std::string>& args,
                ComputerLevel level = ComputerLevel::Normal, Host* live = nullptr) {
  MemorySink sink;
  JournalWriter writer(sink);
  JournalStart start;
  start.args = args;
  start.level = static_cast<uint8_t>(level);
  PlayLevel = level;
  start.currentDir = "/home/zub";
  writer.start(start);
  SetCurrentDirName(start.currentDir);
  JournalHost host(live ? live : &s, &writer);
  Recorded r = RunOn(host, [&](int exitCode) { host.finish(exitCode, exitCode == 0); });
  ThePc().host = &s;
  r.journal = sink.bytes;
  return r;
}

// Replays a journal headless from the program's start.
Recorded Replay(const std::vector<uint8_t>& bytes) {
  JournalReader reader;
  std::string error;
  EXPECT_TRUE(reader.open(bytes, error)) << error;
  Host* saved = ThePc().host;
  ThePc().host = nullptr;
  ResetPc(static_cast<Adapter>(reader.start().adapter));
  ResetAllState();
  SetProgramArgs(reader.start().args);
  PlayLevel = static_cast<ComputerLevel>(reader.start().level);
  SetCurrentDirName(reader.start().currentDir);
  JournalHost host(nullptr, nullptr);
  host.replay(&reader, "test.journal");
  Recorded r = RunOn(host, [](int) {});
  ThePc().host = saved;
  return r;
}

TEST(Journal, AWholeGameAgainstThePcReplaysToTheSameFramesAndTones) {
  for (const GamePlayer::Hands hands : {GamePlayer::Hands::Keys, GamePlayer::Hands::Mouse}) {
    Scenario s{""};
    GamePlayer p{s, hands};
    p.againstPc = true;
    p.start();
    const Recorded rec = Record(s, {});
    ASSERT_EQ(rec.exitCode, 0) << s.dump();
    ASSERT_GT(rec.log.size(), 1000u);
    EXPECT_NE(rec.log.find("tone "), std::string::npos);
    const Recorded again = Replay(rec.journal);
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_TRUE(again.log == rec.log) << "the replay's frames differ from the run's";
    std::printf("journal of a game against the PC: %zu bytes\n", rec.journal.size());
  }
}

// The names entry left alone for minutes: waits that sleep through the seconds they count, keys
// that come during such sleeps, the screen saver and a key while it sleeps.
void ScriptLongWaits(Scenario& s, int64_t& namesAt) {
  s.untilText(25, "AnyKey-Continue").key(' ');
  s.untilText(25, "AnyKey-Continue").key(' ');
  s.untilText(" Player Names ").call([&] { namesAt = s.now(); }).wait(100500).type("Zub");
  s.untilText("screen save mode").wait(12345).key(' ');
  s.untilText("Zub").wait(61700).key(13).key(13);
  s.untilText("Play against the PC?").stop();
}

// A run that sleeps through long waits replays, and resumes from within such a wait, to the same
// frames: what the program's clock reads after a sleep follows from the journal's readings.
TEST(Journal, ARunThatSleepsThroughLongWaitsReplaysAndResumesToTheSameFrames) {
  Scenario s{""};
  int64_t namesAt = 0;
  ScriptLongWaits(s, namesAt);
  MemorySink sink;
  JournalWriter writer(sink);
  writer.start(JournalStart{});
  Recorded rec;
  {
    JournalHost host(&s, &writer);
    rec = RunOn(host, [](int) {});  // stopped where it waits: no end
    rec.journal = sink.bytes;
  }
  ThePc().host = &s;
  ASSERT_EQ(s.failure(), "");
  ASSERT_TRUE(s.screenHas("Play against the PC?")) << s.dump();
  const auto frames = [](const std::string& log) {
    return std::count(log.begin(), log.end(), '\n');
  };
  const auto samePrefix = [&](const Recorded& again) {
    EXPECT_GE(frames(again.log) + 2, frames(rec.log));
    EXPECT_EQ(rec.log.compare(0, again.log.size(), again.log), 0)
        << "the frames differ from the run's";
  };
  samePrefix(Replay(rec.journal));

  // Cut where the first long sleep of the names entry has ended, and go on live from there with
  // the rest of the script on a clock that goes on from the journal's.
  JournalReader whole;
  std::string error;
  ASSERT_TRUE(whole.open(rec.journal, error)) << error;
  JournalRecord r;
  int64_t clock = 0;
  size_t cut = 0;
  while (whole.next(r)) {
    if (r.kind == JournalRecord::Now) clock = r.value;
    if (r.kind == JournalRecord::PumpEnd && clock >= namesAt + 30000) {
      cut = whole.offset();
      break;
    }
  }
  ASSERT_GT(cut, 0u);
  ASSERT_LT(clock, namesAt + 100500);
  Scenario live{""};
  live.setTime(clock);
  live.wait(namesAt + 100500 - clock).type("Zub");
  live.untilText("screen save mode").wait(12345).key(' ');
  live.untilText("Zub").wait(61700).key(13).key(13);
  live.untilText("Play against the PC?").stop();
  JournalReader reader;
  ASSERT_TRUE(reader.open({rec.journal.begin(), rec.journal.begin() + cut}, error)) << error;
  ResetPc(static_cast<Adapter>(reader.start().adapter));
  ResetAllState();
  SetProgramArgs(reader.start().args);
  SetCurrentDirName(reader.start().currentDir);
  JournalHost resumed(&live, nullptr);
  resumed.replay(&reader, "test.journal");
  samePrefix(RunOn(resumed, [](int) {}));
  ThePc().host = &s;
  EXPECT_EQ(live.failure(), "");
  EXPECT_TRUE(live.screenHas("Play against the PC?")) << live.dump();
}

// Hours of demo mode: the journal stops at its bound with a cut, reads back as cut and ends
// there, and a run that was cut is no run to go on with.
TEST(Journal, StopsAtItsBoundWithACut) {
  MemorySink sink;
  JournalWriter writer(sink);
  writer.start(JournalStart{});
  int64_t ms = 0;
  const std::string table(240, 'z');
  // Each round adds some 250 bytes: well past the bound, should the cut never come.
  for (size_t i = 0; i < kJournalLimit / 200 && !writer.cut(); ++i) {
    writer.now(ms += 3);
    writer.fileWritten(table);
  }
  ASSERT_TRUE(writer.cut());
  const size_t size = sink.bytes.size();
  EXPECT_LE(size, kJournalLimit + 8);
  writer.now(ms + 1);
  writer.end(0, true);
  EXPECT_EQ(sink.bytes.size(), size);  // nothing more, not even the end
  JournalReader reader;
  std::string error;
  ASSERT_TRUE(reader.open(sink.bytes, error)) << error;
  EXPECT_TRUE(reader.wasCut());
  EXPECT_FALSE(reader.ended());
  JournalRecord r;
  int64_t lastClock = -1;
  while (reader.next(r)) {
    ASSERT_NE(r.kind, JournalRecord::Cut);
    if (r.kind == JournalRecord::Now) lastClock = r.value;
  }
  EXPECT_GE(lastClock, ms - 3);
}

// Days at a turn, the screen saver moving on, until the journal is cut: the program, on the
// disk, replays such a file to its cut, frame for frame, and takes it as a journal that ended
// there (no other build's).
TEST(Journal, AJournalCutAtItsBoundReplaysWithTheProgramToItsCut) {
  const char* binary = std::getenv("TOLV_BINARY");
  if (!binary || !*binary) GTEST_SKIP() << "TOLV_BINARY is not set";
  Scenario s{""};
  s.stepTimeoutMs = int64_t{1} << 40;
  s.untilText(25, "AnyKey-Continue").key(' ');
  s.untilText(25, "AnyKey-Continue").key(' ');
  s.untilText(" Player Names ").type("Zub").key(13).type("Ann").key(13).key(13);
  s.untilText("Play against the PC?").type("n");
  MemorySink sink;
  JournalWriter writer(sink);
  writer.start(JournalStart{});
  s.until([&writer] { return writer.cut(); }, "the cut").stop();
  JournalHost host(&s, &writer);
  const Recorded rec = RunOn(host, [](int) {});
  ThePc().host = &s;
  ASSERT_TRUE(writer.cut());
  const std::string dir = s.directory();
  {
    std::ofstream out(dir + "/cut.journal", std::ios::binary);
    out.write(reinterpret_cast<const char*>(sink.bytes.data()),
              static_cast<std::streamsize>(sink.bytes.size()));
  }
  const std::string command = "cd '" + dir + "' && TOLV_TEST_FRAME_LOG=replay.log '" + binary +
                              "' --replay=cut.journal --cast=cut.cast 2>&1; echo rc=$?";
  std::string said;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) said += buf;
    pclose(p);
  }
  EXPECT_EQ(said, "rc=0\n");
  std::ifstream in(dir + "/replay.log");
  std::stringstream replayed;
  replayed << in.rdbuf();
  // The recording's log has the frames shown after the last record that fitted as well.
  ASSERT_GT(replayed.str().size(), 1000u);
  EXPECT_EQ(rec.log.compare(0, replayed.str().size(), replayed.str()), 0)
      << "the replay's frames differ from the run's";
}

// The run died while writing a key or a click in mid-game: the torn record is dropped, and what
// is before it is a game to go on with, at its round and turn.
TEST(Journal, ARecordTornByTheRunsDeathIsDroppedAndTheRunIsOffered) {
  const struct {
    GamePlayer::Hands hands;
    uint8_t tag;
  } cases[] = {{GamePlayer::Hands::Keys, 0x83}, {GamePlayer::Hands::Mouse, 0x84}};
  for (const auto& c : cases) {
    Scenario s{""};
    GamePlayer p{s, c.hands};
    p.names = {"ANN", "ZUB"};  // the mouse types capitals
    p.start();
    test::JournalBytes sink;
    JournalWriter writer(sink);
    writer.start(JournalStart{});
    JournalHost host(&s, &writer);
    const Recorded rec = RunOn(host, [&](int code) { host.finish(code, code == 0); });
    ThePc().host = &s;
    ASSERT_EQ(rec.exitCode, 0) << s.dump();
    // Where each record of that kind begins and ends.
    std::vector<std::pair<size_t, size_t>> at;
    {
      JournalReader whole;
      std::string error;
      ASSERT_TRUE(whole.open(sink.bytes, error)) << error;
      JournalRecord r;
      for (size_t begin = whole.offset(); whole.next(r); begin = whole.offset()) {
        if (sink.bytes[begin] == c.tag) at.push_back({begin, whole.offset()});
      }
    }
    ASSERT_GT(at.size(), 10u) << "no such records in the game";
    const auto [record, recordEnd] = at[at.size() / 2];
    for (size_t cut = record + 1; cut < recordEnd; ++cut) {
      SCOPED_TRACE("tag " + std::to_string(c.tag) + ", cut " + std::to_string(cut - record));
      JournalReader reader;
      std::string error;
      ASSERT_TRUE(reader.open({sink.bytes.begin(), sink.bytes.begin() + cut}, error)) << error;
      EXPECT_EQ(reader.end(), record);
      EXPECT_EQ(reader.resumeOffset(), record);
      const UnfinishedRun u = ProbeUnfinished(reader);
      EXPECT_TRUE(u.inGame);
      EXPECT_GE(u.round, 1);
      EXPECT_TRUE(u.player == "ANN" || u.player == "ZUB") << u.player;
    }
  }
}

// The host a journaled run shows on, watching that whatever leaves the process rests on records
// the sink already has (a frame that changed, a tone, a wait told), that a pump that may wait
// has every input before it written, and that a quiet wait writes at least once a minute.
class OutputWatcher final : public Host, InputSink {
 public:
  OutputWatcher(Host& inner, const MemorySink& sink) : inner_(inner), sink_(sink) {}
  void present(const Frame& frame) override {
    const uint64_t h = FrameHash(frame);
    if (h != lastFrame_) check("a frame");
    lastFrame_ = h;
    inner_.present(frame);
  }
  void pump(InputSink& in, int64_t deadlineMs, bool untilEvent) override {
    const int64_t t = inner_.now();
    if (sink_.bytes.size() != sinkSize_) sinkSize_ = sink_.bytes.size(), grewAt_ = t;
    if (deadlineMs > t) {
      if (sink_.bytes.size() < inputEnd_ && unwritten.empty())
        unwritten = "a pump that may wait before the input at byte " + std::to_string(inputEnd_);
      // A wait of a second at most starts after the minute the writer may hold its readings.
      if (t - grewAt_ > 62'000 && unwritten.empty())
        unwritten = "a quiet wait unwritten since " + std::to_string(grewAt_);
    }
    in_ = &in;
    inner_.pump(*this, deadlineMs, untilEvent);
  }
  int64_t now() override { return inner_.now(); }
  LocalTime localTime() override { return inner_.localTime(); }
  void speaker(unsigned hz) override {
    check("a tone");
    inner_.speaker(hz);
  }
  void shutdown() override { inner_.shutdown(); }
  void waitingFor(InputFor, int, const std::string&) override {
    ++waits;
    check("a wait");
  }
  void keyEvent(uint8_t ch, uint8_t scan) override {
    in_->keyEvent(ch, scan);
    inputEnd_ = writer->size();
  }
  void mouseEvent(int col, int row, int buttons) override {
    in_->mouseEvent(col, row, buttons);
    inputEnd_ = writer->size();
  }
  void quitEvent(int exitCode) override { in_->quitEvent(exitCode); }
  const JournalWriter* writer = nullptr;
  std::string unwritten;  // the first output that went ahead of its records
  int waits = 0;

 private:
  void check(const char* what) {
    if (unwritten.empty() && sink_.bytes.size() != writer->size())
      unwritten = std::string(what) + " at byte " + std::to_string(writer->size());
  }
  Host& inner_;
  const MemorySink& sink_;
  InputSink* in_ = nullptr;
  uint64_t lastFrame_ = 0;
  size_t sinkSize_ = 0;
  int64_t grewAt_ = 0;
  size_t inputEnd_ = 0;  // where the journal's last input record ends
};

// Records gather between outputs, so a run killed at any moment has on its disk all that what
// it showed rests on, and it replays to the same frames and tones: a whole game, and four quiet
// minutes at a question.
TEST(Journal, WhatTheRunShowsAndToldRestsOnRecordsAlreadyWritten) {
  for (const bool quiet : {false, true}) {
    SCOPED_TRACE(quiet ? "a quiet wait" : "a game");
    Scenario s{""};
    GamePlayer p{s, GamePlayer::Hands::Mouse};
    p.againstPc = true;
    if (quiet) {
      s.stepTimeoutMs = int64_t{1} << 40;
      s.untilText(25, "AnyKey-Continue").key(' ');
      s.untilText(25, "AnyKey-Continue").key(' ');
      s.untilText(" Player Names ").type("Zub").key(13).key(13);
      s.untilText("Play against the PC?").wait(240'000).stop();
    } else {
      p.start();
    }
    MemorySink sink;
    JournalWriter writer(sink);
    writer.start(JournalStart{});
    OutputWatcher watcher(s, sink);
    watcher.writer = &writer;
    JournalHost host(&watcher, &writer);
    // The quiet run is stopped as if killed: what it gathered last is not written.
    const Recorded rec = RunOn(host, [&](int code) {
      if (!quiet) host.finish(code, code == 0);
    });
    ThePc().host = &s;
    EXPECT_EQ(watcher.unwritten, "");
    EXPECT_GT(watcher.waits, 0);
    if (!quiet) {
      ASSERT_EQ(rec.exitCode, 0) << s.dump();
      EXPECT_EQ(sink.bytes.size(), writer.size()) << "the run's end is written";
    }
    EXPECT_TRUE(Replay(sink.bytes).log == rec.log) << "the replay's frames differ from the run's";
  }
}

// A clock reading past 2^53 ms either way, a calendar delta past what 64 bits hold, or a
// calendar reading no clock gives is damage: the program adds its waits to the clock's readings
// and computes its seed from the calendar's, and a damaged journal must not make that overflow.
TEST(Journal, ReadingsPastWhatAClockGivesAreDamage) {
  const auto varint = [](std::vector<uint8_t>& out, uint64_t v) {
    for (; v >= 0x80; v >>= 7) out.push_back(static_cast<uint8_t>(v | 0x80));
    out.push_back(static_cast<uint8_t>(v));
  };
  const auto zigzag = [](int64_t v) {
    return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63);
  };
  const auto clock = [&](std::vector<int64_t> deltas) {
    std::vector<uint8_t> out;
    for (int64_t d : deltas) {
      out.push_back(0x80);
      varint(out, zigzag(d));
    }
    return out;
  };
  constexpr int64_t kTop = int64_t{1} << 53;
  const char* const kClock = "a clock record is damaged";
  const char* const kCalendar = "a calendar record is damaged";
  struct Case {
    const char* what;
    std::vector<uint8_t> records;
    const char* error;  // none: taken
  } cases[] = {
      {"the clock at the top of its range", clock({kTop}), nullptr},
      {"the clock at the bottom of its range", clock({-kTop}), nullptr},
      {"from the bottom to the top", clock({-kTop, 2 * kTop}), nullptr},
      {"a delta past the range", clock({-6056778548855968305}), kClock},
      {"two deltas past it together", clock({kTop, 1}), kClock},
      {"below the bottom", clock({-kTop, -1}), kClock},
      {"a one-byte step past the top", clock({kTop}), kClock},
      {"a calendar delta past 64 bits", {0x81}, kCalendar},
      {"an hour no clock shows", {0x82}, kCalendar},
  };
  cases[6].records.push_back(0x05);
  varint(cases[7].records, zigzag(INT64_MAX));
  for (int v : {2026, 12, 21, 1, 100000, 0, 0, 0}) varint(cases[8].records, zigzag(v));
  for (const Case& c : cases) {
    MemorySink sink;
    JournalWriter writer(sink);
    writer.start(JournalStart{});
    writer.flush();
    std::vector<uint8_t> bytes = sink.bytes;
    bytes.insert(bytes.end(), c.records.begin(), c.records.end());
    JournalReader reader;
    std::string error;
    EXPECT_EQ(reader.open(bytes, error), c.error == nullptr) << c.what << ": " << error;
    if (c.error) {
      EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.what << ": " << error;
    }
  }
}

// A calendar reading is read back as it was taken, also one that is no moment (it is kept whole,
// field by field).
TEST(Journal, ACalendarReadingReadsBackAsItWasTaken) {
  const LocalTime cases[] = {
      {2026, 12, 21, 1, 7, 5, 30, 12},   // a real moment
      {2026, 2, 31, 1, 0, 0, 0, 0},      // a day past this month's
      {2016, 12, 31, 6, 23, 59, 60, 0},  // a leap second
      {2026, 12, 21, 3, 7, 5, 30, 12},   // the wrong weekday
      {1850, 1, 1, 2, 0, 0, 0, 0},       // a year before the journal's range
  };
  MemorySink sink;
  JournalWriter writer(sink);
  writer.start(JournalStart{});
  for (const LocalTime& t : cases) writer.localTime(t);
  writer.end(0, true);
  JournalReader reader;
  std::string error;
  ASSERT_TRUE(reader.open(sink.bytes, error)) << error;
  JournalRecord r;
  for (const LocalTime& t : cases) {
    ASSERT_TRUE(reader.next(r));
    ASSERT_EQ(r.kind, JournalRecord::Local);
    EXPECT_EQ(std::tie(r.local.year, r.local.month, r.local.day, r.local.weekday, r.local.hour,
                       r.local.minute, r.local.second, r.local.hundredths),
              std::tie(t.year, t.month, t.day, t.weekday, t.hour, t.minute, t.second, t.hundredths))
        << t.year << "-" << t.month << "-" << t.day;
  }
}

// A level's search polls the keyboard at points set by its work alone, and the level is in the
// journal: the replay plays the same moves, whatever level the replaying program was left at.
// (The medium computer: the hard one's game takes seconds in a build without optimisation.)
TEST(Journal, AGameAgainstTheMediumComputerReplaysToTheSameFrames) {
  Scenario s{""};
  GamePlayer p{s, GamePlayer::Hands::Keys};
  p.againstPc = true;
  p.start();
  const Recorded rec = Record(s, {}, ComputerLevel::Medium);
  ASSERT_EQ(rec.exitCode, 0) << s.dump();
  EXPECT_EQ(Seat(2).Name, "PC Medium");
  PlayLevel = ComputerLevel::Normal;
  const Recorded again = Replay(rec.journal);
  EXPECT_EQ(again.exitCode, 0);
  EXPECT_TRUE(again.log == rec.log) << "the replay's frames differ from the run's";
}

// The level is in the start only above the game's own, so that other journals keep their bytes;
// a level byte no level has is damage.
TEST(Journal, TheStartKeepsTheLevelAboveTheGamesOwn) {
  for (uint8_t level : {0, 1, 2, 3}) {
    MemorySink sink;
    JournalWriter writer(sink);
    JournalStart start;
    start.level = level;
    writer.start(start);
    JournalReader reader;
    std::string error;
    const bool read = reader.open(sink.bytes, error);
    if (level <= 2) {
      ASSERT_TRUE(read) << error;
      EXPECT_EQ(reader.start().level, level);
    } else {
      EXPECT_FALSE(read);
      EXPECT_EQ(error, "its start is damaged");
    }
    if (level == 0) {
      JournalStart one = start;
      one.level = 1;
      MemorySink other;
      JournalWriter w(other);
      w.start(one);
      EXPECT_EQ(other.bytes.size(), sink.bytes.size() + 2) << "a tag and a byte more";
    }
  }
}

// A host that saves a changed top ten at the start of its pump, as the page's does (the browser
// may drop a page without a word).
class SavingInPump final : public Host {
 public:
  explicit SavingInPump(Host& inner) : inner_(inner) {}
  void present(const Frame& frame) override { inner_.present(frame); }
  void pump(InputSink& in, int64_t deadlineMs, bool untilEvent) override {
    if (TopTenTable != TopTenSeen) {
      SaveTopTenIfNeeded();
      ++saves;
    }
    inner_.pump(in, deadlineMs, untilEvent);
  }
  int64_t now() override { return inner_.now(); }
  LocalTime localTime() override { return inner_.localTime(); }
  void speaker(unsigned hz) override { inner_.speaker(hz); }
  void shutdown() override { inner_.shutdown(); }
  int saves = 0;

 private:
  Host& inner_;
};

// The save the live host made in a pump is made again by the replay at the same place, with
// the read the journal has: the same frames follow, and the replay reaches the run's end.
TEST(Journal, ASaveTheLiveHostMadeInAPumpIsMadeAgainByTheReplay) {
  Scenario s{""};
  GamePlayer p{s, GamePlayer::Hands::Keys};
  p.againstPc = true;
  p.start();
  SavingInPump saving(s);
  const Recorded rec = Record(s, {}, ComputerLevel::Normal, &saving);
  ASSERT_EQ(rec.exitCode, 0) << s.dump();
  ASSERT_GT(saving.saves, 0) << "the game entered nothing in the top ten";
  const Recorded again = Replay(rec.journal);
  EXPECT_EQ(again.exitCode, 0);
  EXPECT_TRUE(again.log == rec.log) << "the replay's frames differ from the run's";
}

}  // namespace
}  // namespace tolv

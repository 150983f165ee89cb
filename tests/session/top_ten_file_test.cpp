/*
 * Checks how the top-ten table is loaded, merged and saved, using real files, locks, links and
 * permissions in each test's own temporary directory. A test prepares the file and the in-memory
 * TopTenTable, calls LoadTopTen and SaveTopTen, then compares the table, the bytes on disk, the
 * folder's entries and the deferred messages. The table, its path and the queued messages are
 * state of the process, so tests reset or drain them between steps. Saves that may end the
 * program, hang, or need another user's rights run in a forked child, which starts with a copy of
 * the parent's table and reports back through its exit code and message lines.
 */
#include "session/top_ten_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <thread>

#include "child_process.hpp"
#include "session_fixture.hpp"

namespace tolv {
namespace {

namespace fs = std::filesystem;
using testing::Child;
using testing::ChildResult;
using testing::RunInChild;

// Builds a line with a fixed date whose month is padded with a space, the form SoundTopTenRecord
// accepts, so a table written from such lines does not count as damaged. The merge cases set
// `entered` on lines this game added and leave it off on lines that came from the file.
TopTenEntry Line(int16_t score, const std::string& name, bool entered = false) {
  return {score, name, " 1/01/1990", entered};
}

// Fills from index 1, because the table's lines are numbered 1 to 10. Entries are stored in the
// order given, without sorting or a bounds check, so callers list them highest first and pass ten
// at most.
TopTenLines Lines(std::initializer_list<TopTenEntry> entries) {
  TopTenLines lines{};
  int i = 1;
  for (const TopTenEntry& e : entries) lines[i++] = e;
  return lines;
}

// Empty lines are skipped, so a gap in the middle of a table does not show in the result; a test
// that cares about positions has to look at the lines themselves.
std::vector<std::string> Names(const TopTenLines& lines) {
  std::vector<std::string> v;
  for (int i = 1; i <= 10; ++i) {
    if (!lines[i].Empty()) v.push_back(lines[i].Name);
  }
  return v;
}

// Lists the current directory, which is the test's own. Hidden names are included, so a leftover
// temporary file or an unexpected lock fails an exact comparison; the set makes the order of the
// listing irrelevant.
std::set<std::string> FolderEntries() {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(".")) names.insert(e.path().filename().string());
  return names;
}

// Matches a part of a line, so a test can look for the reason alone wherever it stands in the
// message.
bool HasLine(const std::vector<std::string>& messages, const std::string& part) {
  for (const std::string& m : messages) {
    if (m.find(part) != std::string::npos) return true;
  }
  return false;
}

// Adds ways to set up and inspect the table around the calls under test. WriteTable and FileLines
// encode and decode the file directly, without lock, merge or messages, so they can play another
// game's save or look at the result without disturbing what LoadTopTen and SaveTopTen remember.
class TopTenFileTest : public SessionTest {
 protected:
  void Fill(std::initializer_list<int16_t> scores) {
    int i = 1;
    for (int16_t sc : scores) TopTenTable[i++] = Line(sc, "P" + std::to_string(sc));
  }
  // Returns all ten scores, empty lines included, so the expected lists carry a 0 for each line
  // that was not loaded.
  std::vector<int16_t> Scores() const {
    std::vector<int16_t> v;
    for (int i = 1; i <= 10; ++i) v.push_back(TopTenTable[i].Score);
    return v;
  }
  void WriteTable(const TopTenLines& lines) {
    const auto bytes = EncodeTopTen(lines);
    WriteFile(TopTenFileName, {bytes.begin(), bytes.end()});
  }
  // Decodes whatever the file holds now. When the name is a symbolic link the read goes through
  // it, which the link tests rely on.
  TopTenLines FileLines() {
    const auto bytes = ReadFile(TopTenFileName);
    TopTenLines lines{};
    DecodeTopTen(bytes.data(), bytes.size(), lines);
    return lines;
  }
  // The test's folder, open to the child that runs as another user.
  void OpenFolder(mode_t mode) { chmod(s.directory().c_str(), mode); }
};

// The merge is a three-way comparison. A line of the file that was seen at the load but is gone
// from this game's table was dropped here, and a seen line that is gone from the file was dropped
// elsewhere; both stay out. Lines that only one side has, and that were not seen, are additions
// and are kept, up to ten.
TEST_F(TopTenFileTest, MergingKeepsWhatOthersSavedAndDropsOnlyWhatThisGameDropped) {
  struct Case {
    const char* what;
    // `seen` is the table as this game read it, `mine` is what it holds now, and `file` is what is
    // on disk at the moment of the save.
    TopTenLines seen, mine, file;
    std::vector<std::string> result;
  };
  // The same three lines are used in seen, mine and file, because the merge has to recognise a
  // line as the same one in each table.
  const TopTenEntry a = Line(90, "A"), b = Line(70, "B"), c = Line(50, "C");
  // For example, in the case cleared here, A 90, B 70 and C 50 were seen and are missing from
  // mine, so they go from the file too. Other 60 was not seen, so it stays, and Mine 10 comes in
  // below it.
  const std::vector<Case> cases = {
      {"nothing changed here: the file as another game left it",
       Lines({a, b}),
       Lines({a, b}),
       Lines({a, Line(80, "Other"), b}),
       {"A", "Other", "B"}},
      {"added here and elsewhere: both, in order",
       Lines({a, b}),
       Lines({Line(95, "Mine", true), a, b}),
       Lines({a, Line(80, "Other"), b}),
       {"Mine", "A", "Other", "B"}},
      {"equal totals: the one entered here goes above the one it finds",
       Lines({a}),
       Lines({a, Line(70, "Mine", true)}),
       Lines({a, b}),
       {"A", "Mine", "B"}},
      {"cleared here: the lines seen go, another game's later line stays",
       Lines({a, b, c}),
       Lines({Line(10, "Mine", true)}),
       Lines({a, Line(60, "Other"), b, c}),
       {"Other", "Mine"}},
      {"cleared elsewhere: what this game held of the file goes too",
       Lines({a, b}),
       Lines({a, Line(75, "Mine", true), b}),
       Lines({}),
       {"Mine"}},
      {"pushed below line ten here does not come back",
       Lines({a, b}),
       Lines({Line(99, "M1", true), Line(98, "M2", true), Line(97, "M3", true),
              Line(96, "M4", true), Line(95, "M5", true), Line(94, "M6", true),
              Line(93, "M7", true), Line(92, "M8", true), Line(91, "M9", true), a}),
       Lines({a, b}),
       {"M1", "M2", "M3", "M4", "M5", "M6", "M7", "M8", "M9", "A"}},
      {"ten lines elsewhere: the lowest is cut",
       Lines({}),
       Lines({Line(65, "Mine", true)}),
       Lines({Line(99, "O1"), Line(98, "O2"), Line(97, "O3"), Line(96, "O4"), Line(95, "O5"),
              Line(94, "O6"), Line(93, "O7"), Line(60, "O8"), Line(50, "O9"), Line(40, "O10")}),
       {"O1", "O2", "O3", "O4", "O5", "O6", "O7", "Mine", "O8", "O9"}},
      {"a line held but never read from the file is added",
       Lines({}),
       Lines({c}),
       Lines({b}),
       {"B", "C"}},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(Names(MergeTopTen(k.seen, k.mine, k.file)), k.result) << k.what;
  }
}

// States the merge as a property: merging into an unchanged file gives back exactly this game's
// table, including its order, its duplicates and its clears.
TEST_F(TopTenFileTest, AFileNobodyElseChangedIsSavedAsThisGameHoldsIt) {
  // Random tables, entries and clears (with many equal lines); merged into the file it was read
  // from, the table must come out line for line as the game holds it.
  std::mt19937 random(7);
  // The generator starts from a fixed seed, so a failing run number can be reached again by
  // running the same build.
  for (int run = 0; run < 2000; ++run) {
    TopTenLines seen{};
    const int read = static_cast<int>(random() % 11);
    for (int i = 1; i <= read; ++i) {
      // Four scores (0, 10, 20, 30) and three names make only twelve different lines, so
      // duplicates are frequent. They are not sorted either, so the merge must keep the order it
      // is given instead of sorting by score.
      seen[i] = Line(static_cast<int16_t>(random() % 4 * 10), "N" + std::to_string(random() % 3));
    }
    TopTenLines mine = seen;
    // Up to 13 steps follow, and about one in nine empties the table, so entries before and after
    // a clear get mixed. Thirteen entries can also overfill ten lines, which pushes lines that
    // were read off the end.
    for (int step = static_cast<int>(random() % 14); step > 0; --step) {
      if (random() % 9 == 0) {
        mine = TopTenLines{};
      } else {
        PlaceInTopTen(mine, Line(static_cast<int16_t>(random() % 4 * 10),
                                 "N" + std::to_string(random() % 3), true));
      }
    }
    // Passing `seen` as the file as well says that nobody else saved in between.
    const TopTenLines merged = MergeTopTen(seen, mine, seen);
    // Whole entries are compared by position here, not just names, since swapping two lines of
    // equal score would also be a wrong result.
    for (int i = 1; i <= 10; ++i) {
      ASSERT_EQ(merged[i], mine[i]) << "run " << run << " line " << i;
    }
  }
}

// Three processes load the same table, wait at a common start and then save at the same time. If a
// save wrote its own table without merging under the lock, the last one would erase the entries of
// the others.
TEST_F(TopTenFileTest, GamesFinishingTogetherKeepEachOthersEntries) {
  constexpr int kGames = 3, kRuns = 25;
  for (int run = 0; run < kRuns; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    WriteTable(Lines({Line(500, "Old1"), Line(100, "Old2")}));
    // `ready` carries one byte from each child to the parent once it has loaded. `go` carries no
    // data: its end of file is the starting signal for all children together.
    int ready[2], go[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    // A Child can be neither copied nor moved, so the vector holds pointers to them.
    std::vector<std::unique_ptr<Child>> games;
    for (int g = 0; g < kGames; ++g) {
      games.push_back(std::make_unique<Child>([&, g] {
        // The child has to give up its inherited write end first. A pipe reports end of file only
        // when no writer is left, so the child's own copy would keep the read below waiting for
        // ever.
        close(go[1]);
        ResetSessionState();
        TopTenLockWaitMs = 30000;  // a slow disk's syncs must not look like a hung game
        LoadTopTen();              // every game has read the file before any saves
        char c = 'r';
        // The read must return 0, which means the parent has closed its end; any other result
        // leaves with code 120, which the parent's check of the exit code shows.
        if (write(ready[1], &c, 1) != 1 || read(go[0], &c, 1) != 0) _exit(120);
        PlaceInTopTen(TopTenTable,
                      Line(static_cast<int16_t>(300 + 10 * g), "Game" + std::to_string(g), true));
        TopTenChanged = true;
        SaveTopTen();
      }));
    }
    // One byte per game is collected before the start is given, so no game can save before the
    // last one has loaded.
    for (int g = 0; g < kGames; ++g) {
      char c;
      ASSERT_EQ(read(ready[0], &c, 1), 1);
    }
    close(go[1]);  // all at once
    for (auto& game : games) {
      const ChildResult r = game->Finish();
      EXPECT_EQ(r.exitCode, 0);
      EXPECT_TRUE(r.messages.empty()) << r.messages[0];
    }
    close(ready[0]);
    close(ready[1]);
    close(go[0]);
    // The games enter 300, 310 and 320, so they stand in falling order between 500 and 100,
    // whichever process saved first.
    EXPECT_EQ(Names(FileLines()),
              (std::vector<std::string>{"Old1", "Game2", "Game1", "Game0", "Old2"}));
    // The exact listing also shows that no temporary file and no backup is left behind by the
    // competing saves.
    EXPECT_EQ(FolderEntries(), (std::set<std::string>{TopTenFileName, ".ZNTOLV.SCR.lock"}));
  }
}

// The clear may remove only the two lines this game had seen. Other 200 reached the file after the
// load, so it has to survive the clear and stand above the new entry of 42.
TEST_F(TopTenFileTest, AClearHereKeepsWhatAnotherGameSavedMeanwhile) {
  WriteTable(Lines({Line(500, "Seen1"), Line(100, "Seen2")}));
  LoadTopTen();
  // Another game saves its entry after this one read the file.
  WriteTable(Lines({Line(500, "Seen1"), Line(200, "Other"), Line(100, "Seen2")}));
  // These lines only queue the script: Alt-C, then y to the question. Nothing happens until Run
  // executes ShowTopTen below.
  s.untilText(4, "Top Ten Scores!").key(key::AltC).untilText("Clear TopTenScores?").key('y');
  // Enter is held back until the spot at row 6, column 35 is blank, so the screen is left only
  // after the cleared table is on it.
  s.untilAt(6, 35, "     ").key(key::Enter);
  Run([] { ShowTopTen(0); });
  Seat(1).Name = "Zub";
  Seat(1).Total = 42;
  s.untilText(4, "Top Ten Scores!").key(key::Enter);
  Run([] { EnterTopTen(1); });
  SaveTopTen();
  EXPECT_EQ(Names(FileLines()), (std::vector<std::string>{"Other", "Zub"}));
  // The save also brings the merged result back into memory, so the game goes on with the other
  // game's line in its own table.
  EXPECT_EQ(Names(TopTenTable), (std::vector<std::string>{"Other", "Zub"}));
}

// Covers both ends of the wait: a lock that is held past the limit, where the save goes ahead with
// a message, and one that is freed in time, where it stays silent.
TEST_F(TopTenFileTest, ALockHeldTooLongIsWaitedForAndThenSavedWithout) {
  // An flock lock belongs to the open file description, not to the process. A separate open of the
  // same file therefore conflicts with this one, and the test can block its own SaveTopTen without
  // a second process.
  const int held = open(TopTenLockPath(TopTenFileName).c_str(), O_RDWR | O_CREAT, 0666);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  TopTenLockWaitMs = 300;
  Fill({90});
  const auto start = std::chrono::steady_clock::now();
  SaveTopTen();
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
  EXPECT_EQ(FileLines()[1].Score, 90);
  const auto messages = TakeDeferredMessages();
  ASSERT_EQ(messages.size(), 1u);
  // A search from the end that may match only at position 0 is a test for a prefix. The slash at
  // its end shows that the message gives an absolute path.
  EXPECT_EQ(messages[0].rfind("tolv: another game kept /", 0), 0u) << messages[0];
  EXPECT_NE(messages[0].find(".ZNTOLV.SCR.lock locked for 300 ms"), std::string::npos);

  // A lock given up during the wait is taken, and nothing is said.
  TopTenLockWaitMs = 5000;
  // Closing the only descriptor of the lock releases it. That happens after about 150 ms, well
  // inside the 5000 ms limit, while the main thread is already in SaveTopTen or about to enter it.
  std::thread release([&] {
    usleep(150 * 1000);
    close(held);
  });
  SaveTopTen();
  release.join();
  EXPECT_TRUE(TakeDeferredMessages().empty());
}

TEST_F(TopTenFileTest, AnotherPlayersLockFileStillLocks) {
  // A shared folder: the lock file belongs to whoever saved first and is not the player's to
  // write, yet a game of his waits for the lock held on it.
  Fill({90});
  // This first save creates both the table and the lock file, so their modes can be changed
  // afterwards.
  SaveTopTen();
  const std::string lock = TopTenLockPath(TopTenFileName);
  // Mode 0444 denies writing to the child, whether it runs as another user or, when the tests are
  // not run by root, as the same one. A lock that needed the file open for writing would fail
  // here.
  chmod(lock.c_str(), 0444);
  // The table and the folder are opened to everyone, so the lock file is the only thing the child
  // may not write.
  chmod(TopTenFileName.c_str(), 0666);
  OpenFolder(0777);
  // A read-only descriptor is enough for flock, even for an exclusive lock.
  const int held = open(lock.c_str(), O_RDONLY);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  const ChildResult r = RunInChild(
      [] {
        TopTenLockWaitMs = 200;
        TopTenTable[2] = Line(80, "Zub", true);
        SaveTopTen();
      },
      true);
  close(held);
  EXPECT_EQ(r.exitCode, 0);
  // The message about the wait is the proof that the child found the lock on a file it may only
  // read; without it, the save would have passed in silence.
  ASSERT_EQ(r.messages.size(), 1u);
  EXPECT_NE(r.messages[0].find("locked for 200 ms"), std::string::npos) << r.messages[0];
  EXPECT_EQ(Names(FileLines()), (std::vector<std::string>{"P90", "Zub"}));
}

// Covers names that exist but cannot be read as a table. Since their content is unknown, a save
// must refuse with error 5 and leave them as they are, where a damaged file would be backed up and
// replaced.
TEST_F(TopTenFileTest, ThingsThatAreNotFilesAreNeverReplacedNorBackedUp) {
  struct Case {
    // `reason` is the text expected in the messages, and `toldAtLoad` says whether the load alone
    // already reports it. The unreadable file is reported only by the save.
    const char* what;
    std::function<void()> make;
    bool unprivileged;
    const char* reason;
    bool toldAtLoad;
  };
  const std::vector<Case> cases = {
      {"a directory", [] { fs::create_directory(TopTenFileName); }, false, "Is a directory", true},
      {"a FIFO", [] { mkfifo(TopTenFileName.c_str(), 0644); }, false, "not a regular file", true},
      {"a file the player may not read",
       [] {
         // The content has the 240 bytes of a full table, so its length gives no reason to
         // complain and the permission alone decides.
         std::ofstream(TopTenFileName) << std::string(240, 'x');
         chmod(TopTenFileName.c_str(), 0);
       },
       true, "Permission denied", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The previous case may have left a directory under this name, which a plain remove would not
    // delete if it had content.
    fs::remove_all(TopTenFileName);
    fs::remove(TopTenLockPath(TopTenFileName));
    c.make();
    OpenFolder(0777);
    // Opening a FIFO for reading normally blocks until somebody writes to it, so the load runs in
    // a child that is killed after five seconds and a hang becomes a failed check.
    const ChildResult load = RunInChild([] { LoadTopTen(); }, c.unprivileged, 5000);
    ASSERT_FALSE(load.timedOut) << "the load hangs";
    EXPECT_EQ(load.exitCode, 0);
    // Compared in both directions: the reason must be there when it is due at the load, and must
    // be absent when it is not.
    EXPECT_EQ(HasLine(load.messages, c.reason), c.toldAtLoad);

    // A second child starts from the parent's untouched state, so it has to load again before it
    // saves; what the first child learned ended with it.
    const ChildResult save = RunInChild(
        [] {
          LoadTopTen();
          TopTenTable[1] = Line(90, "Zub", true);
          TopTenChanged = true;
          SaveTopTen();
        },
        c.unprivileged, 5000);
    ASSERT_FALSE(save.timedOut) << "the save hangs";
    EXPECT_EQ(save.exitCode, 5);
    EXPECT_TRUE(HasLine(save.messages, std::string("Runtime error 5 in SaveTopTen (reading ") +
                                           TopTenFileName + "): " + c.reason));
    EXPECT_TRUE(HasLine(save.messages, "tolv: cannot save the top ten to " + s.directory() + "/" +
                                           TopTenFileName + ": it could not be read (" + c.reason +
                                           "), so it was left as it is"));
    // Left as it was, no backup, no temporary file.
    EXPECT_EQ(FolderEntries(), (std::set<std::string>{TopTenFileName, ".ZNTOLV.SCR.lock"}));
    // The size can be read although the file's mode is 0, because that needs access to the folder
    // and not to the file.
    if (c.unprivileged) {
      EXPECT_EQ(fs::file_size(TopTenFileName), 240u);
    }
  }
}

// A first start has no file, which is no error: the load returns without a message and without
// clearing the table.
TEST_F(TopTenFileTest, AMissingFileLeavesTheTableEmptyAndSaysNothing) {
  Fill({90});
  LoadTopTen();
  EXPECT_EQ(TopTenTable[1].Score, 90);  // nothing read, nothing changed
  EXPECT_TRUE(TakeDeferredMessages().empty());
}

// Each case goes through the same steps: load and be told once, load again in silence, save and
// find a new backup, save again and find no further one. The backup number grows by one for each
// case, from 3 to 5.
TEST_F(TopTenFileTest, ShortAndLongFilesAreKeptAsBoundedBackupsThatNeverReplaceEachOther) {
  Fill({300, 200, 100, 50, 40, 30, 20, 10, 5, 1});
  const auto full = EncodeTopTen();
  // Four records of 24 bytes and 7 bytes of a fifth make 103 bytes; the incomplete fifth is not
  // loaded.
  const std::vector<uint8_t> shortFile(full.begin(), full.begin() + 24 * 4 + 7);
  std::vector<uint8_t> longFile(full.begin(), full.end());
  // Eleven records' length and 3 more bytes make 267. The ten real records fill the first 240, and
  // the rest is padding that must not reach the table.
  longFile.resize(24 * 11 + 3, 'x');
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::vector<int16_t> loaded;
    const char* told;
    off_t sparseTo = 0;  // the file made this long, with a hole after the bytes
  };
  // 2 to the power of 40 is 1099511627776, the number the messages must show. A length kept in 32
  // bits could not hold it.
  constexpr off_t kTerabyte = off_t{1} << 40;
  const std::vector<Case> cases = {
      {"4 records and a bit",
       shortFile,
       {300, 200, 100, 50, 0, 0, 0, 0, 0, 0},
       "is 103 bytes long, not 240; its 4 complete records were kept"},
      {"11 records and a bit",
       longFile,
       {300, 200, 100, 50, 40, 30, 20, 10, 5, 1},
       "is 267 bytes long, not 240; its first 10 records were kept"},
      // Copied whole, it would fill the disk: the backup is cut, and says so.
      {"a sparse terabyte",
       longFile,
       {300, 200, 100, 50, 40, 30, 20, 10, 5, 1},
       "is 1099511627776 bytes long, not 240; its first 10 records were kept",
       kTerabyte},
  };
  // Backups of earlier runs are there already.
  WriteFile(TopTenBackupPath(TopTenFileName, 1), {1});
  WriteFile(TopTenBackupPath(TopTenFileName, 2), {2});
  // Backups 1 and 2 are taken by the files written above, so the first free number is 3.
  int next = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Forgets the previous case, both its table and what was already reported, so that this case's
    // message is given again.
    ResetSessionState();
    WriteFile(TopTenFileName, c.bytes);
    // Growing a file with truncate leaves a hole that takes no disk space, so a terabyte can be
    // tested. A file system that refuses the size is reported as a failure and the case is
    // skipped.
    if (c.sparseTo > 0 && truncate(TopTenFileName.c_str(), c.sparseTo) != 0) {
      ADD_FAILURE() << "no sparse files here";
      continue;
    }
    std::vector<uint8_t> kept = c.bytes;
    // The cut backup holds the 240 bytes of a table and 64 KiB more, 65776 bytes in all, which is
    // the figure in the message. The hole reads as zeros, hence the fill value.
    if (c.sparseTo > 0) kept.resize(240 + 64 * 1024, 0);
    LoadTopTen();
    EXPECT_EQ(Scores(), c.loaded);
    auto messages = TakeDeferredMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(s.directory() + "/ZNTOLV.SCR " + c.told), std::string::npos)
        << messages[0];
    EXPECT_EQ(messages[0].find('\n'), std::string::npos);
    // A second load (demo mode reads the file every cycle) does not say it again.
    LoadTopTen();
    EXPECT_TRUE(TakeDeferredMessages().empty());
    EXPECT_FALSE(fs::exists(TopTenBackupPath(TopTenFileName, next)));  // only when saving

    // 45 fits the order in all cases: after the short file it follows 50 on an empty line, and
    // after the long ones it takes the place of 40.
    TopTenTable[5] = Line(45, "Orsel", true);
    SaveTopTen();
    const std::string backup = TopTenBackupPath(TopTenFileName, next);
    EXPECT_EQ(ReadFile(backup), kept);
    messages = TakeDeferredMessages();
    ASSERT_EQ(messages.size(), 1u);
    // The expected text differs because a backup that was cut must say how much was kept and that
    // the rest was not copied.
    const std::string saved =
        c.sparseTo > 0 ? "was 1099511627776 bytes long; its first 65,776 "
                         "bytes were kept as " +
                             s.directory() + "/" + backup + " (the rest was not copied) before"
                       : "was " + std::to_string(c.bytes.size()) + " bytes long; it was kept as " +
                             s.directory() + "/" + backup + " before";
    EXPECT_NE(messages[0].find(saved), std::string::npos) << messages[0];
    EXPECT_EQ(ReadFile(TopTenFileName).size(), 240u);
    EXPECT_EQ(FileLines()[5].Name, "Orsel");
    // Later saves leave the backup alone and make no other.
    TopTenTable[6] = Line(35, "Fandro", true);
    SaveTopTen();
    EXPECT_EQ(ReadFile(backup), kept);
    EXPECT_FALSE(fs::exists(TopTenBackupPath(TopTenFileName, next + 1)));
    // Every case leaves exactly one new backup, so the next one must get the following number.
    ++next;
  }
  // The backups that were there before the test still hold their single bytes, so none of the
  // three cases wrote over them.
  EXPECT_EQ(ReadFile(TopTenBackupPath(TopTenFileName, 1)), std::vector<uint8_t>{1});
  EXPECT_EQ(ReadFile(TopTenBackupPath(TopTenFileName, 2)), std::vector<uint8_t>{2});
}

// One record's 24 bytes: a score, a name's length and characters, a date's length and characters,
// and whatever lies beyond the lengths.
std::vector<uint8_t> Record(int16_t score, const std::string& name, const std::string& date,
                            uint8_t beyond = 0) {
  // The layout is score in bytes 0 and 1, name length in 2, name in 3 to 12, date length in 13 and
  // date in 14 to 23. `beyond` fills the bytes after the text, which a reader should ignore.
  std::vector<uint8_t> r(kTopTenRecordBytes, beyond);
  // The low byte comes first. A score of -16576 is 0xBF40 as 16 bits, so it is stored as 40 BF.
  r[0] = static_cast<uint8_t>(static_cast<uint16_t>(score) & 0xFF);
  r[1] = static_cast<uint8_t>(static_cast<uint16_t>(score) >> 8);
  // The true length is stored although at most ten characters are copied. An eleven-letter name
  // thus yields a record that claims 11 without running into the date's field.
  r[2] = static_cast<uint8_t>(name.size());
  std::copy_n(name.begin(), std::min<size_t>(name.size(), 10), r.begin() + 3);
  r[13] = static_cast<uint8_t>(date.size());
  std::copy_n(date.begin(), std::min<size_t>(date.size(), 10), r.begin() + 14);
  return r;
}

TEST(TopTenRecords, ARecordIsSoundWhenAGameCanHaveWrittenIt) {
  // The cases come in pairs around each limit: the highest score and one more, a name of 10 and of
  // 11, 29 February in 2024 and in 2023. Dates must have the exact written form too, so "
  // 3/05/1991" is sound while "03/05/1991" and " 3/5/1991" are not.
  const struct {
    const char* what;
    std::vector<uint8_t> record;
    bool sound;
  } cases[] = {
      {"an empty line", std::vector<uint8_t>(kTopTenRecordBytes, 0), true},
      {"an empty line with bytes beyond its lengths", Record(0, "", "", 0xE5), true},
      {"a total of 0", Record(0, "Ann", " 3/05/1991"), true},
      {"the most a game can score", Record(kMaxGameScore, "Ann", "12/31/1999"), true},
      {"no date", Record(77, "Dee", ""), true},
      {"a name of 10", Record(90, "Abcdefghij", " 2/29/2024"), true},
      {"one point more than a game can score", Record(kMaxGameScore + 1, "Ann", " 3/05/1991"),
       false},
      {"a score below 0", Record(-16576, "Ann", " 3/05/1991"), false},
      {"a name of 11", Record(90, "Abcdefghijk", " 3/05/1991"), false},
      {"a date of 11", Record(90, "Ann", " 3/05/19911"), false},
      {"a day not in the year", Record(90, "Ann", " 2/29/2023"), false},
      {"month 13", Record(90, "Ann", "13/01/1991"), false},
      {"month 0", Record(90, "Ann", " 0/01/1991"), false},
      {"day 0", Record(90, "Ann", " 3/00/1991"), false},
      {"a month with its zero", Record(90, "Ann", "03/05/1991"), false},
      {"a day of one digit", Record(90, "Ann", " 3/5/1991"), false},
      {"other separators", Record(90, "Ann", " 3-05-1991"), false},
      {"no year", Record(90, "Ann", " 3/05/"), false},
      {"letters", Record(90, "Ann", "yesterday"), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SoundTopTenRecord(c.record.data()), c.sound) << c.what;
  }
  // The date of every day a game can write reads back.
  for (int day = 0; day < 366 * 4; ++day) {
    // Steps by a week, so the 1464 dates run from 5 March 1991 to 19 March 2019 and cross several
    // leap years as well as the turn of the century.
    const std::chrono::year_month_day ymd{
        std::chrono::sys_days{std::chrono::year{1991} / std::chrono::March / 5} +
        std::chrono::days{day * 7}};
    // The date is made by DateText itself, so the writer of dates and the check on them cannot
    // drift apart unnoticed.
    const std::string date = DateText(static_cast<uint16_t>(static_cast<int>(ymd.year())),
                                      static_cast<uint16_t>(static_cast<unsigned>(ymd.month())),
                                      static_cast<uint16_t>(static_cast<unsigned>(ymd.day())));
    ASSERT_TRUE(SoundTopTenRecord(Record(1, "A", date).data())) << date;
  }
}

// 240 bytes of garbage are not a table, nor is a table with records no game writes: the file is
// damaged, its sound records are loaded, and it is kept as a backup when the table is saved.
TEST_F(TopTenFileTest, AFileWithRecordsNoGameWritesIsDamaged) {
  std::vector<uint8_t> mixed;
  for (int i = 1; i <= 10; ++i) {
    // Record 3 has a negative score and record 6 an impossible date; the others hold 110 - 10 * i,
    // so P1 has 100 and P10 has 10. Zub's 45 later lands between P5 with 60 and P7 with 40.
    const auto r = i == 3   ? Record(-16576, "Bad", " 1/01/1990")
                   : i == 6 ? Record(50, "Bad", "99/99/9999")
                            : Record(static_cast<int16_t>(110 - 10 * i), "P" + std::to_string(i),
                                     " 1/01/1990");
    mixed.insert(mixed.end(), r.begin(), r.end());
  }
  std::mt19937 random(16);
  // The garbage has exactly the length of a table, so only the check of each record can tell that
  // it is not one. The fixed seed keeps the expected count of ten damaged records stable.
  std::vector<uint8_t> garbage(kTopTenFileBytes);
  for (uint8_t& b : garbage) b = static_cast<uint8_t>(random());
  // `told` is the message at the load and `kept` the one at the save. In the short case 24 * 3 + 5
  // gives 77 bytes: three complete records, of which the third is the bad one, while the 5 spare
  // bytes do not count as a damaged record.
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    std::vector<std::string> loaded, saved;
    const char* told;
    const char* kept;
  } cases[] = {
      {"two bad records",
       mixed,
       {"P1", "P2", "P4", "P5", "P7", "P8", "P9", "P10"},
       {"P1", "P2", "P4", "P5", "Zub", "P7", "P8", "P9", "P10"},
       "has 2 damaged records (a score, name or date that no game writes); its 8 sound records "
       "were kept, the rest left empty, and the file is kept as a backup beside it",
       "had 2 damaged records; it was kept as "},
      {"garbage",
       garbage,
       {},
       {"Zub"},
       "has 10 damaged records (a score, name or date that no game writes); its 0 sound records",
       "had 10 damaged records; it was kept as "},
      {"a short file with a bad record",
       {mixed.begin(), mixed.begin() + 24 * 3 + 5},
       {"P1", "P2"},
       {"P1", "P2", "Zub"},
       "is 77 bytes long, not 240, and has 1 damaged record (a score, name or date that no game "
       "writes); its 2 sound records were kept",
       "was 77 bytes long with 1 damaged record; it was kept as "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The folder is emptied so that each case's backup gets the first number again.
    for (const auto& e : fs::directory_iterator(".")) fs::remove_all(e.path());
    ResetSessionState();
    WriteFile(TopTenFileName, c.bytes);
    LoadTopTen();
    EXPECT_EQ(Names(TopTenTable), c.loaded);
    auto messages = TakeDeferredMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(s.directory() + "/ZNTOLV.SCR " + c.told), std::string::npos)
        << messages[0];
    PlaceInTopTen(TopTenTable, Line(45, "Zub", true));
    SaveTopTen();
    messages = TakeDeferredMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(std::string(c.kept) + s.directory() + "/ZNTOLV.SCR.bak"),
              std::string::npos)
        << messages[0];
    // The backup must equal the damaged file byte for byte, bad records included, since the new
    // table no longer has them.
    EXPECT_EQ(ReadFile(TopTenBackupPath(TopTenFileName, 1)), c.bytes);
    EXPECT_EQ(Names(FileLines()), c.saved);
  }
}

TEST_F(TopTenFileTest, TemporaryFilesOfDeadGamesAreRemovedAtTheNextSave) {
  // A process number that is certainly dead: a child's, once it is gone.
  const pid_t dead = fork();
  // _exit leaves at once, without running the test program's own exit handlers in the forked copy.
  if (dead == 0) _exit(0);
  // The child must be reaped before its number counts as dead; a finished process that nobody
  // waited for still answers to a signal check.
  waitpid(dead, nullptr, 0);
  const std::string deadTemp = ".ZNTOLV.SCR.tmp." + std::to_string(dead) + ".Ab3dEf9h";
  const std::string deadOldTemp = ".ZNTOLV.SCR.tmp." + std::to_string(dead);  // an older version's
  const std::string deadBackupTemp = ".ZNTOLV.SCR.bak.tmp." + std::to_string(dead) + ".x";
  // The parent of the test process is certainly running and is not the process that saves, so it
  // stands for another live game.
  const std::string liveTemp = ".ZNTOLV.SCR.tmp." + std::to_string(getppid()) + ".Ab3dEf9h";
  // The last two names only resemble temporary files: one lacks the pattern altogether, and "12x"
  // is no process number. The clean-up must leave both.
  for (const std::string& name :
       {deadTemp, deadOldTemp, deadBackupTemp, liveTemp, std::string("ZNTOLV.SCR.backup"),
        std::string(".ZNTOLV.SCR.tmp.12x")}) {
    WriteFile(name, {1, 2, 3});
  }
  Fill({90});
  SaveTopTen();
  EXPECT_EQ(FolderEntries(), (std::set<std::string>{TopTenFileName, ".ZNTOLV.SCR.lock", liveTemp,
                                                    "ZNTOLV.SCR.backup", ".ZNTOLV.SCR.tmp.12x"}));
}

// Names another user planted where this game's temporary files would go, as links to a file of
// the player's or as files of their own, stop no save: the names cannot be guessed.
TEST_F(TopTenFileTest, PlantedTemporaryNamesStopNoSave) {
  // Planting needs chown, and the child must be able to switch to another user; both take root's
  // rights.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to plant names as another user";
  constexpr uid_t kPlanter = 2;
  WriteFile("victim", {'v'});
  // The victim belongs to the user the child runs as, so the file's permissions would not stop a
  // save that wrote through a planted link.
  ASSERT_EQ(chown("victim", 65534, 65534), 0);
  WriteFile(TopTenFileName, {1, 2, 3});  // damaged: a backup's temporary file is made too
  ASSERT_EQ(chown(TopTenFileName.c_str(), 65534, 65534), 0);
  // The sticky bit lets everyone create files but remove only their own, so the saving game cannot
  // clear the planted names out of its way.
  OpenFolder(01777);
  // The saving child waits until its own process number has been planted under.
  int go[2];
  // The names contain the child's process number, which is known only after the fork, so the child
  // has to wait on this pipe while they are made.
  ASSERT_EQ(pipe(go), 0);
  Child child(
      [&] {
        char c;
        // With its own write end closed, the child sees end of file if the parent goes away, and
        // leaves with 99 instead of waiting for ever.
        close(go[1]);
        if (read(go[0], &c, 1) != 1) _exit(99);
        TopTenTable[1] = Line(90, "Zub", true);
        SaveTopTen();
      },
      true);
  close(go[0]);
  const std::string pid = std::to_string(child.pid());
  std::set<std::string> planted;
  // Two prefixes with three endings give six names: the bare process number, the number with a
  // dot, and one with a guess after the dot.
  for (const std::string prefix : {".ZNTOLV.SCR.tmp.", ".ZNTOLV.SCR.bak.tmp."}) {
    for (const std::string& name : {prefix + pid, prefix + pid + ".", prefix + pid + ".a"}) {
      ASSERT_EQ(symlink(fs::absolute("victim").c_str(), name.c_str()), 0);
      // lchown changes the link itself; chown would follow it and give the victim away.
      ASSERT_EQ(lchown(name.c_str(), kPlanter, kPlanter), 0);
      planted.insert(name);
    }
  }
  ASSERT_EQ(write(go[1], "g", 1), 1);
  close(go[1]);
  const ChildResult r = child.Finish();
  EXPECT_EQ(r.exitCode, 0) << (r.messages.empty() ? "" : r.messages.back());
  EXPECT_EQ(Names(FileLines()), std::vector<std::string>{"Zub"});
  EXPECT_EQ(ReadFile("victim"), std::vector<uint8_t>{'v'});
  // All six planted links must still be there, next to the table, its lock, its backup and the
  // victim; a seventh temporary name would show up as a difference.
  std::set<std::string> want = planted;
  want.insert({TopTenFileName, ".ZNTOLV.SCR.lock", "ZNTOLV.SCR.bak", "victim"});
  EXPECT_EQ(FolderEntries(), want);
}

// Another user's game is alive although this one may not signal it (kill says EPERM): its
// temporary file stays, while a dead game's goes.
TEST_F(TopTenFileTest, AnotherUsersLiveTemporaryFileIsKept) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to save as another user";
  const pid_t dead = fork();
  if (dead == 0) _exit(0);
  waitpid(dead, nullptr, 0);
  const std::string deadTemp = ".ZNTOLV.SCR.tmp." + std::to_string(dead);
  // The test process itself plays the live game. It runs as root, so the child, running as another
  // user, is not permitted to signal it.
  const std::string liveTemp = ".ZNTOLV.SCR.tmp." + std::to_string(getpid());  // root's
  WriteFile(deadTemp, {1});
  WriteFile(liveTemp, {2});
  OpenFolder(0777);
  const ChildResult r = RunInChild(
      [] {
        TopTenTable[1] = Line(90, "Zub", true);
        SaveTopTen();
      },
      true);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(FolderEntries(), (std::set<std::string>{TopTenFileName, ".ZNTOLV.SCR.lock", liveTemp}));
  EXPECT_EQ(ReadFile(liveTemp), std::vector<uint8_t>{2});
}

// Each case saves a good table first and then makes a second save fail in a child. The exit code,
// both message lines and the untouched old file are checked together, because a failed save must
// explain itself and cost nothing.
TEST_F(TopTenFileTest, AFailedSaveSaysWhichFileAndWhy) {
  struct Case {
    const char* what;
    std::function<void()> setUp;
    bool unprivileged;
    // The number serves twice: it is the child's exit code and the number in the "Runtime error"
    // line.
    int number;
    const char* reason;
    bool readOnlyTable = false;  // root's table of mode 0444, in a folder anyone may write
  };
  const std::vector<Case> cases = {
      {"a folder that is not there", [] { SetTopTenFilePath("gone/ZNTOLV.SCR"); }, false, 2,
       "No such file or directory"},
      {"a folder the player may not write", [] {}, true, 5, "Permission denied"},
      {"a table the player may not write", [] {}, true, 5, "Permission denied", true},
      {"a file over the size limit",
       [] {
         // Going over the size limit raises SIGXFSZ, which would kill the process. Ignored, it
         // lets the write fail with "File too large", so the save can report it.
         signal(SIGXFSZ, SIG_IGN);
         // 100 bytes are fewer than the table's 240, so the write cannot complete. The limit is
         // set in the child only and does not reach the later cases, nor does it apply to the pipe
         // that carries the messages.
         const rlimit limit{100, 100};
         setrlimit(RLIMIT_FSIZE, &limit);
       },
       false, 101, "File too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fill({90, 80});
    // Gives the owner write permission again after a case that made the table read-only. In the
    // first case there is no file yet and the call has no effect.
    chmod(TopTenFileName.c_str(), 0644);
    SaveTopTen();
    const auto before = ReadFile(TopTenFileName);
    if (c.readOnlyTable) chmod(TopTenFileName.c_str(), 0444);
    // Root's child runs as another user; anyone else's keeps its own rights.
    OpenFolder(c.readOnlyTable ? 0777 : !c.unprivileged ? 0700 : geteuid() == 0 ? 0755 : 0555);
    const ChildResult r = RunInChild(
        [&] {
          c.setUp();
          TopTenTable[3] = Line(70, "Zub", true);
          SaveTopTen();
        },
        c.unprivileged);
    // The owner gets full rights to the folder back before the checks list it and the next case
    // saves into it.
    OpenFolder(0700);
    EXPECT_EQ(r.exitCode, c.number);
    ASSERT_EQ(r.messages.size(), 2u);
    EXPECT_EQ(
        r.messages[0].rfind("Runtime error " + std::to_string(c.number) + " in SaveTopTen (", 0),
        0u)
        << r.messages[0];
    EXPECT_NE(r.messages[0].find(c.reason), std::string::npos) << r.messages[0];
    // Only the case of the missing folder expects error 2, so the number also tells which path the
    // message must name.
    const std::string file = s.directory() + (c.number == 2 ? "/gone/ZNTOLV.SCR" : "/ZNTOLV.SCR");
    EXPECT_EQ(r.messages[1], "tolv: cannot save the top ten to " + file + ": " + c.reason);
    // The old table and nothing else.
    EXPECT_EQ(ReadFile(TopTenFileName), before);
    EXPECT_EQ(FolderEntries(), (std::set<std::string>{TopTenFileName, ".ZNTOLV.SCR.lock"}));
  }
}

// The lock and backups derive from the table's own name and lie in its folder: the lock gets a dot
// in front and ".lock" behind, the first backup ".bak" and the second ".bak.2".
TEST_F(TopTenFileTest, ASetPathIsWhereTheTableAndItsCompanionsAreKept) {
  fs::create_directory("scores");
  SetTopTenFilePath("scores/mine.scr");
  EXPECT_EQ(TopTenFilePath(), "scores/mine.scr");
  EXPECT_EQ(TopTenLockPath(TopTenFilePath()), "scores/.mine.scr.lock");
  EXPECT_EQ(TopTenBackupPath(TopTenFilePath(), 2), "scores/mine.scr.bak.2");
  WriteFile("scores/mine.scr", {1, 2, 3});
  Fill({90, 80});
  SaveTopTen();
  EXPECT_FALSE(fs::exists(TopTenFileName));
  EXPECT_EQ(ReadFile("scores/mine.scr").size(), 240u);
  EXPECT_EQ(ReadFile("scores/mine.scr.bak"), (std::vector<uint8_t>{1, 2, 3}));
  // The table in memory is emptied first, so the 80 found after the load can only have come from
  // the file at the set path.
  ClearTopTen();
  LoadTopTen();
  EXPECT_EQ(TopTenTable[2].Score, 80);
  SetTopTenFilePath("");
  EXPECT_EQ(TopTenFilePath(), TopTenFileName);
}

// A table reached through a symbolic link (one table shared by several folders) is saved into
// the file the link names, with its lock and backups beside that file, and the link stays.
TEST_F(TopTenFileTest, ALinkedTableIsSavedThroughTheLink) {
  struct Case {
    const char* what;
    std::function<void()> make;  // links ZNTOLV.SCR to shared/t.scr
  };
  const std::vector<Case> cases = {
      {"a relative link to a file", [] { fs::create_symlink("shared/t.scr", TopTenFileName); }},
      {"an absolute link through another link",
       [] {
         // Two links have to be followed here, first the relative one to mid.scr and then the
         // absolute one to the file.
         fs::create_symlink(fs::absolute("shared/t.scr"), "mid.scr");
         fs::create_symlink("mid.scr", TopTenFileName);
       }},
  };
  // The second round leaves the link dangling. The save must then create the file the link names,
  // and there is nothing to back up.
  for (const bool targetThere : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (targetThere ? "" : " not made yet"));
      for (const auto& e : fs::directory_iterator(".")) fs::remove_all(e.path());
      fs::create_directory("shared");
      c.make();
      if (targetThere) WriteFile("shared/t.scr", {1, 2, 3});  // damaged: kept as a backup
      // Loading before Fill makes the damaged file known as in a real game; the messages are then
      // thrown away because this test is not about them.
      ClearTopTen();
      LoadTopTen();
      TakeDeferredMessages();
      Fill({90, 80});
      const ChildResult r = RunInChild([] { SaveTopTen(); });
      EXPECT_EQ(r.exitCode, 0);
      EXPECT_TRUE(fs::is_symlink(TopTenFileName));
      // Reading by both names gives the same bytes only if the save changed the target and kept
      // the link pointing to it.
      EXPECT_EQ(ReadFile("shared/t.scr"), ReadFile(TopTenFileName));
      EXPECT_EQ(Names(FileLines()), (std::vector<std::string>{"P90", "P80"}));
      std::set<std::string> shared;
      for (const auto& e : fs::directory_iterator("shared"))
        shared.insert(e.path().filename().string());
      // The companions carry the target's name, t.scr, and not the link's, so games that come by
      // different links share one lock.
      std::set<std::string> want{"t.scr", ".t.scr.lock"};
      if (targetThere) want.insert("t.scr.bak");
      EXPECT_EQ(shared, want);
      EXPECT_EQ(FolderEntries().count(".ZNTOLV.SCR.lock"), 0u);
    }
  }
}

// In a sticky folder that everyone may write, only the player's own links and the folder owner's
// are followed, as the kernel's protection of such folders has it; and another user's link, the
// folder owner's too, only to a table. Such a link could name any file of the player's: it is not
// read, not copied as a backup, not replaced, and nothing is made beside it.
TEST_F(TopTenFileTest, InASharedFolderOnlyTrustedLinksAreFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give links and folders to other users";
  // kPlayer is the user number the unprivileged child switches to, so files given to it belong to
  // the saving game. The other two stand for the folder's owner and a stranger.
  constexpr uid_t kPlayer = 65534, kFolderOwner = 1, kPlanter = 2;
  const auto table = EncodeTopTen(Lines({Line(80, "Mine")}));
  const std::vector<uint8_t> secret = {'s', 'e', 'c', 'r', 'e', 't'};
  const std::vector<uint8_t> aTable(table.begin(), table.end());
  const struct {
    const char* what;
    uid_t linkOwner;
    // A reference to one of the two vectors above, which outlive the cases; the check further down
    // compares the contents to tell which one was used.
    const std::vector<uint8_t>& target;
    bool followed;
  } cases[] = {
      {"the player's own link", kPlayer, secret, true},
      {"the folder owner's link to a table", kFolderOwner, aTable, true},
      {"the folder owner's link to another file", kFolderOwner, secret, false},
      {"another user's link", kPlanter, aTable, false},
  };
  // Other users may pass through the folder by name but neither list it nor create anything in it,
  // so the child reaches only the paths set up below.
  OpenFolder(0711);
  const auto entries = [](const char* folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename());
    return names;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& e : fs::directory_iterator(".")) fs::remove_all(e.path());
    // The player's private folder, with a file of his that is readable only through it.
    fs::create_directory("mine");
    WriteFile("mine/file", c.target);
    ASSERT_EQ(chown("mine/file", kPlayer, kPlayer), 0);
    ASSERT_EQ(chown("mine", kPlayer, kPlayer), 0);
    // Only the player can reach the file in here. A link in the shared folder would therefore make
    // his own game the one to open it.
    chmod("mine", 0700);
    fs::create_directory("shared");
    ASSERT_EQ(chown("shared", kFolderOwner, kFolderOwner), 0);
    chmod("shared", 01777);
    // An absolute target makes the link independent of the folder it lies in.
    fs::create_symlink(fs::absolute("mine/file"), "shared/ZNTOLV.SCR");
    ASSERT_EQ(lchown("shared/ZNTOLV.SCR", c.linkOwner, c.linkOwner), 0) << std::strerror(errno);
    // Set before the fork so that the child inherits it; the parent goes back to the default path
    // once the child is done.
    SetTopTenFilePath("shared/ZNTOLV.SCR");
    const ChildResult r = RunInChild(
        [] {
          LoadTopTen();
          PlaceInTopTen(TopTenTable, Line(70, "Zub", true));
          TopTenChanged = true;
          SaveTopTen();
        },
        true);
    SetTopTenFilePath("");
    EXPECT_TRUE(fs::is_symlink("shared/ZNTOLV.SCR"));
    // Nothing is ever made in the shared folder.
    EXPECT_EQ(entries("shared"), std::set<std::string>{"ZNTOLV.SCR"});
    if (c.followed) {
      EXPECT_EQ(r.exitCode, 0) << (r.messages.empty() ? "" : r.messages.back());
      const auto saved = ReadFile("mine/file");
      TopTenLines lines{};
      DecodeTopTen(saved.data(), saved.size(), lines);
      // The six bytes are no table, so the game starts empty, saves Zub alone and keeps the old
      // bytes as a backup. With a real table behind the link, Zub with 70 joins Mine with 80.
      if (c.target == secret) {
        // The player's own link names his table, kept as a backup beside itself.
        EXPECT_EQ(Names(lines), std::vector<std::string>{"Zub"});
        EXPECT_EQ(ReadFile("mine/file.bak"), secret);
      } else {
        EXPECT_EQ(Names(lines), (std::vector<std::string>{"Mine", "Zub"}));
      }
    } else {
      // A refused link is treated like a file that cannot be read: the load starts empty with a
      // message, and the save ends with error 5 without touching the target.
      EXPECT_EQ(r.exitCode, 5);
      const std::string why = "another user's link, not followed";
      EXPECT_TRUE(HasLine(r.messages, "tolv: the top-ten file " + s.directory() +
                                          "/shared/ZNTOLV.SCR could not be read (" + why +
                                          "); the table starts empty"));
      EXPECT_TRUE(HasLine(r.messages, "tolv: cannot save the top ten to " + s.directory() +
                                          "/shared/ZNTOLV.SCR: it could not be read (" + why +
                                          "), so it was left as it is"));
      EXPECT_EQ(ReadFile("mine/file"), c.target);
      // Neither a lock nor a backup was made in the private folder, so the link was not even used
      // to find a place for them.
      EXPECT_EQ(entries("mine"), std::set<std::string>{"file"});
    }
  }
}

// --scores may name a link in another folder: a relative link counts from its own folder, as the
// system reads it, not from the current one.
TEST_F(TopTenFileTest, ARelativeLinkInAnotherFolderCountsFromThatFolder) {
  fs::create_directory("other");
  const auto there = EncodeTopTen(Lines({Line(90, "There")}));
  const auto here = EncodeTopTen(Lines({Line(80, "Here")}));
  WriteFile("other/t.scr", {there.begin(), there.end()});
  // A file with the link's target name also lies in the current folder. If the link were resolved
  // from here, the load would find "Here" and the save would write over this file.
  WriteFile("t.scr", {here.begin(), here.end()});
  fs::create_symlink("t.scr", "other/ZNTOLV.SCR");
  SetTopTenFilePath("other/ZNTOLV.SCR");
  LoadTopTen();
  EXPECT_EQ(Names(TopTenTable), std::vector<std::string>{"There"});
  PlaceInTopTen(TopTenTable, Line(70, "Zub", true));
  SaveTopTen();
  SetTopTenFilePath("");
  const auto saved = ReadFile("other/t.scr");
  TopTenLines lines{};
  DecodeTopTen(saved.data(), saved.size(), lines);
  EXPECT_EQ(Names(lines), (std::vector<std::string>{"There", "Zub"}));
  EXPECT_EQ(ReadFile("t.scr"), std::vector<uint8_t>(here.begin(), here.end()));
  EXPECT_TRUE(fs::is_symlink("other/ZNTOLV.SCR"));
  EXPECT_TRUE(fs::exists("other/.t.scr.lock"));
  // No lock, backup or temporary file appeared in the current folder; the lock went to the folder
  // of the file the link names.
  EXPECT_EQ(FolderEntries(), (std::set<std::string>{"other", "t.scr"}));
}

// A backup is never open to more users than the file it copies. Made in a set-group-ID folder
// of a group the file does not give its table to, it gives that group nothing; the table written
// in its place neither.
TEST_F(TopTenFileTest, ACopyIsNeverMoreReadableThanTheFileItCopies) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give files to other users and groups";
  // The table's group differs from the folder's. The child belongs to neither, as it drops its
  // extra groups when it changes user.
  constexpr gid_t kFileGroup = 1, kFolderGroup = 1234;
  WriteFile(TopTenFileName, {1, 2, 3});  // damaged: kept as a backup at the save
  ASSERT_EQ(chown(TopTenFileName.c_str(), 65534, kFileGroup), 0);
  chmod(TopTenFileName.c_str(), 0640);
  ASSERT_EQ(chown(".", 0, kFolderGroup), 0);
  // The set-group-ID bit makes new files take the folder's group, 1234, instead of the group of
  // the process that creates them.
  OpenFolder(02777);
  const ChildResult r = RunInChild(
      [] {
        TopTenTable[1] = Line(90, "Zub", true);
        SaveTopTen();
      },
      true);
  EXPECT_EQ(r.exitCode, 0);
  // The backup and the newly written table are held to the same rule, since both are new files in
  // this folder.
  for (const std::string& copy : {TopTenBackupPath(TopTenFileName, 1), TopTenFileName}) {
    SCOPED_TRACE(copy);
    struct stat st {};
    ASSERT_EQ(stat(copy.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, kFolderGroup);
    // The old mode 0640 let group 1 read. The new files belong to group 1234, so keeping the
    // group's read permission would open them to other people; it is dropped, leaving 0600.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
}

// Under umask 002 a group shares what its players make: a new table is writable by the group.
TEST_F(TopTenFileTest, ANewTableHasTheModeOfAPlainCreate) {
  for (const mode_t mask : {mode_t{002}, mode_t{022}, mode_t{077}}) {
    SCOPED_TRACE(mask);
    // The old table has to go first, because a save over an existing file keeps that file's mode
    // and the mask would not show.
    fs::remove(TopTenFileName);
    const mode_t old = umask(mask);
    Fill({90});
    SaveTopTen();
    // The mask belongs to the whole process, so it is put back before any check can leave the
    // test.
    umask(old);
    struct stat st {};
    ASSERT_EQ(stat(TopTenFileName.c_str(), &st), 0);
    // A plain create asks for 0666 and loses the mask's bits: 002 gives 0664, 022 gives 0644 and
    // 077 gives 0600.
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
  }
}

// 0640 is a mode that a plain create gives under none of the masks tried above, so finding it
// after the second save shows that it was carried over from the old file.
TEST_F(TopTenFileTest, SavingKeepsTheOldFilesMode) {
  Fill({90});
  SaveTopTen();
  chmod(TopTenFileName.c_str(), 0640);
  SaveTopTen();
  struct stat st {};
  ASSERT_EQ(stat(TopTenFileName.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

}  // namespace
}  // namespace tolv

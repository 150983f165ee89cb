// Where the journals are kept: the folder the XDG rules name, made for the user alone; the 20
// newest recordings kept; a run that is alive is never taken for an unfinished one.
#include "start/journal_files.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace tolv {
namespace {

namespace fs = std::filesystem;

std::string ReadFileText(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class JournalFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/tolv-journals-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    dir_ = templ;
    const char* old = getenv("XDG_STATE_HOME");
    if (old) old_ = old;
    setenv("XDG_STATE_HOME", (dir_ + "/state").c_str(), 1);
  }
  void TearDown() override {
    if (old_.empty()) {
      unsetenv("XDG_STATE_HOME");
    } else {
      setenv("XDG_STATE_HOME", old_.c_str(), 1);
    }
    fs::remove_all(dir_);
  }
  std::string dir_, old_;
};

TEST(JournalFolder, FollowsXdgStateHomeElseHome) {
  EXPECT_EQ(JournalFolder("/x/state/", "/home/ann"), "/x/state/tolv");
  EXPECT_EQ(JournalFolder("state", "/home/ann"), "/home/ann/.local/state/tolv");
  EXPECT_EQ(JournalFolder(nullptr, "/home/ann/"), "/home/ann/.local/state/tolv");
  EXPECT_EQ(JournalFolder(nullptr, "ann"), "");
}

TEST_F(JournalFolderTest, IsMadeForTheUserAloneAndRefusesALink) {
  std::string folder, error;
  ASSERT_TRUE(PrepareJournalFolder(folder, error)) << error;
  EXPECT_EQ(folder, dir_ + "/state/tolv");
  struct stat st {};
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // Opened to others, or to its group only, or to the world only: private again at the next
  // start.
  for (mode_t mode : {0755, 0750, 0705, 0701, 0710}) {
    chmod(folder.c_str(), mode);
    ASSERT_TRUE(PrepareJournalFolder(folder, error)) << error;
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << std::oct << mode;
  }
  // A link planted in its place is not followed.
  fs::remove_all(folder);
  fs::create_directory(dir_ + "/elsewhere");
  fs::create_directory_symlink(dir_ + "/elsewhere", folder);
  EXPECT_FALSE(PrepareJournalFolder(folder, error));
  EXPECT_NE(error.find("is not a folder of this user's"), std::string::npos) << error;
}

// The state folder is opened once, by descriptor: a folder on its path swapped for a link
// afterwards sends neither a new journal nor the pruning of old recordings elsewhere.
TEST_F(JournalFolderTest, IsWorkedInByDescriptorWhateverHappensToItsPath) {
  setenv("XDG_STATE_HOME", (dir_ + "/a/state").c_str(), 1);
  std::string folder, error;
  ASSERT_TRUE(PrepareJournalFolder(folder, error)) << error;
  fs::create_directories(dir_ + "/elsewhere/state/tolv");
  for (int i = 10; i < 35; ++i)
    std::ofstream(dir_ + "/elsewhere/state/tolv/202601" + std::to_string(i) + ".journal");
  fs::rename(dir_ + "/a", dir_ + "/moved");
  fs::create_directory_symlink(dir_ + "/elsewhere", dir_ + "/a");
  RunJournalFiles files;
  ASSERT_TRUE(files.create(folder, error)) << error;
  PruneRecordings(folder);
  int there = 0;
  for (const auto& e : fs::directory_iterator(dir_ + "/elsewhere/state/tolv")) {
    EXPECT_EQ(e.path().extension(), ".journal");
    ++there;
  }
  EXPECT_EQ(there, 25);
  int runs = 0;
  for (const auto& e : fs::directory_iterator(dir_ + "/moved/state/tolv"))
    runs += e.path().extension() == ".run";
  EXPECT_EQ(runs, 1);
}

// XDG_STATE_HOME inside a folder that anyone may write: another user's link planted there is not
// followed to a folder of the player's.
TEST_F(JournalFolderTest, AnotherUsersLinkOnTheWayIsNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to be two users";
  fs::create_directory(dir_ + "/shared");
  chmod((dir_ + "/shared").c_str(), 01777);
  chmod(dir_.c_str(), 0755);
  fs::create_directory(dir_ + "/mine");
  ASSERT_EQ(chown((dir_ + "/mine").c_str(), 65534, 65534), 0);
  fs::create_directory_symlink(dir_ + "/mine", dir_ + "/shared/state");
  ASSERT_EQ(lchown((dir_ + "/shared/state").c_str(), 2, 2), 0);
  setenv("XDG_STATE_HOME", (dir_ + "/shared/state/x").c_str(), 1);
  const pid_t child = fork();
  if (child == 0) {
    std::string folder, error;
    const bool refused = setgid(65534) == 0 && setuid(65534) == 0 &&
                         !PrepareJournalFolder(folder, error) &&
                         error.find("Too many levels of symbolic links") != std::string::npos;
    _exit(refused ? 0 : 1);
  }
  int status = -1;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(fs::is_empty(dir_ + "/mine"));
}

TEST_F(JournalFolderTest, KeepsTheNewestRecordingsAndNeverTakesALiveRun) {
  std::string folder, error;
  ASSERT_TRUE(PrepareJournalFolder(folder, error)) << error;
  for (int i = 10; i < 35; ++i) std::ofstream(folder + "/202601" + std::to_string(i) + ".journal");
  std::ofstream(folder + "/20260190.run") << "left";
  PruneRecordings(folder);
  int kept = 0;
  for (const auto& e : fs::directory_iterator(folder)) kept += e.path().extension() == ".journal";
  EXPECT_EQ(kept, kRecordingsKept);
  EXPECT_FALSE(fs::exists(folder + "/20260114.journal"));
  EXPECT_TRUE(fs::exists(folder + "/20260115.journal"));
  EXPECT_EQ(NewestRecording(folder), folder + "/20260134.journal");
  EXPECT_TRUE(fs::exists(folder + "/20260190.run"));

  // A run that goes on holds its file: it is never taken, the one nobody holds is.
  RunJournalFiles live;
  ASSERT_TRUE(live.create(folder, error)) << error;
  const uint8_t byte = 1;
  live.append(&byte, 1);
  RunJournalFiles other;
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(other.takeUnfinished(folder, bytes));
  EXPECT_EQ(other.path(), folder + "/20260190.run");
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "left");
  RunJournalFiles third;
  EXPECT_FALSE(third.takeUnfinished(folder, bytes));
  // Not resumed: it becomes a recording, and the oldest one goes.
  other.keepAsRecording();
  EXPECT_TRUE(fs::exists(folder + "/20260190.journal"));
  EXPECT_FALSE(fs::exists(folder + "/20260115.journal"));
  // The live run, finished, is a recording too.
  const std::string run = live.path();
  live.close(true);
  EXPECT_FALSE(fs::exists(run));
  EXPECT_TRUE(fs::exists(run.substr(0, run.size() - 4) + ".journal"));
}

TEST_F(JournalFolderTest, RecordRefusesAFileThatIsThereOrALink) {
  RunJournalFiles files;
  std::string error;
  std::ofstream(dir_ + "/there") << "mine";
  EXPECT_FALSE(files.alsoTo(dir_ + "/there", error));
  EXPECT_NE(error.find("File exists"), std::string::npos) << error;
  fs::create_symlink(dir_ + "/target", dir_ + "/link");
  EXPECT_FALSE(files.alsoTo(dir_ + "/link", error));
  EXPECT_FALSE(fs::exists(dir_ + "/target"));
  ASSERT_TRUE(files.alsoTo(dir_ + "/new.journal", error)) << error;
  const uint8_t bytes[] = {1, 2, 3};
  files.append(bytes, 3);
  EXPECT_EQ(fs::file_size(dir_ + "/new.journal"), 3u);
}

// A finished recording's name: its start in local time and the players' names in letters and
// digits only, so that any file system takes it whatever the names hold.
TEST(RecordingName, IsTheDateAndTheNamesInPlainLetters) {
  const char* tz = getenv("TZ");
  const std::string saved = tz ? tz : "";
  setenv("TZ", "UTC", 1);
  tzset();
  const int64_t at = 1799050740;  // 2027-01-04 08:19 UTC
  const struct {
    std::vector<std::string> players;
    const char* name;
  } cases[] = {
      {{"Ann", "Bob"}, "2027-01-04-0819-Ann-Bob"},
      {{"PC Hard"}, "2027-01-04-0819-PC_Hard"},
      {{"../etc", "a/b\\c"}, "2027-01-04-0819-etc-a_b_c"},
      {{"Ren\x82", "CON", "x:y*?", "...", ""}, "2027-01-04-0819-Ren-CON-x_y-_-_"},
      {{}, "2027-01-04-0819"},
  };
  for (const auto& c : cases) EXPECT_EQ(RecordingName(at, c.players), c.name);
  if (tz) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

// Recordings are listed by when they were written, newest first, whatever their names.
TEST_F(JournalFolderTest, RecordingsAreNewestFirstAndANamedOneNeverReplacesAnother) {
  std::string folder, error;
  ASSERT_TRUE(PrepareJournalFolder(folder, error)) << error;
  const auto written = [&](const std::string& name, int secondsAgo) {
    std::ofstream(folder + "/" + name) << name;
    const auto when = fs::file_time_type::clock::now() - std::chrono::seconds(secondsAgo);
    fs::last_write_time(folder + "/" + name, when);
  };
  written("20270104-081912.345.journal", 30);
  written("2027-01-04-0700-Ann.journal", 20);
  written("2027-01-04-0900-Bob.journal", 40);
  const std::vector<std::string> want{folder + "/2027-01-04-0700-Ann.journal",
                                      folder + "/20270104-081912.345.journal",
                                      folder + "/2027-01-04-0900-Bob.journal"};
  EXPECT_EQ(Recordings(folder), want);
  EXPECT_EQ(NewestRecording(folder), want.front());
  // Two finished runs of one name, begun in one minute: the second gets a name of its own.
  for (int run = 0; run < 2; ++run) {
    RunJournalFiles files;
    ASSERT_TRUE(files.create(folder, error)) << error;
    const uint8_t byte = static_cast<uint8_t>('1' + run);
    files.append(&byte, 1);
    files.close(true, "2027-01-04-1000-Zoe");
  }
  EXPECT_EQ(ReadFileText(folder + "/2027-01-04-1000-Zoe.journal"), "1");
  EXPECT_EQ(ReadFileText(folder + "/2027-01-04-1000-Zoe-2.journal"), "2");
}

}  // namespace
}  // namespace tolv

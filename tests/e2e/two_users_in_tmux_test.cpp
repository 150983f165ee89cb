// Two real users on one machine, as the real program meets them: the player, and another user
// who shares a folder with him and plants links, temporary names and a lock file there. Every
// save the player makes keeps his own files as they were, and says what it could not do.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>

#include "game_pane.hpp"

namespace tolv::e2e {
namespace {

constexpr const char* kPlayer = "tolvplayer";
constexpr const char* kOther = "tolvother";

// A user of this machine made for the tests, unless there is one of that name; useradd waits
// for another test's useradd to let go of the user database.
bool MakeUser(const std::string& name) {
  for (int attempt = 0; attempt < 50; ++attempt) {
    int status = -1;
    Shell("id -u " + name + " >/dev/null 2>&1 || useradd -M -N -s /bin/sh " + name +
              " >/dev/null 2>&1",
          &status);
    if (Shell("id -u " + name + " 2>/dev/null") != "") return true;
    usleep(100 * 1000);
  }
  return false;
}

std::string As(const std::string& user) {
  return "runuser -u " + user + " -- ";
}

class TwoUsersInTmux : public GameInPane {
 protected:
  void SetUp() override {
    GameInPane::SetUp();
    if (!SetUpDone()) return;
    if (geteuid() != 0) GTEST_SKIP() << "needs root to make two users and run as each";
    ASSERT_TRUE(MakeUser(kPlayer) && MakeUser(kOther)) << "useradd failed";
    chmod(dir_.c_str(), 0755);
    home_ = dir_ + "/home";
    shared_ = dir_ + "/shared";
    Shell("mkdir " + Quote(home_) + " " + Quote(shared_) + " && chown " + kPlayer + " " +
          Quote(home_) + " && chown " + kOther + " " + Quote(shared_) + " && chmod 1777 " +
          Quote(shared_));
    // The player's own files that another user would like to see replaced.
    for (const char* file : {".profile", ".bashrc"}) {
      Shell(As(kPlayer) + "sh -c " + Quote("head -c 807 /dev/urandom > " + home_ + "/" + file));
      before_[file] = Sum(home_ + "/" + file);
    }
  }
  static std::string Sum(const std::string& path) { return Shell("md5sum < " + Quote(path)); }
  std::string Entries(const std::string& folder) {
    return Shell("ls -A " + Quote(folder) + " | tr '\\n' ' '");
  }
  // Runs a shell command as the other user.
  void AsOther(const std::string& command) { Shell(As(kOther) + "sh -c " + Quote(command)); }

  // The player's game with its table in the shared folder, to its first turn, the table cleared
  // by Alt-C so that leaving saves it, with plant(game's process) done before he leaves by Esc,
  // Yes. Returns the exit code; err gets what it said on stderr.
  int SaveAsThePlayer(const std::function<void(int pid)>& plant, std::string& err) {
    Run(As(kPlayer) + "env HOME=" + Quote(home_) + " XDG_STATE_HOME=" + Quote(home_ + "/state") +
        " " + Game() + " f --scores=" + Quote(shared_ + "/ZNTOLV.SCR") + " 2>" +
        Quote(dir_ + "/err"));
    PlayToFirstTurn(pane(), {.name = "Cy"});
    if (HasFatalFailure()) return -1;
    pane().keys("t");
    EXPECT_TRUE(pane().waitFor("ZNTOLV Top Ten Scores!")) << pane().dump();
    pane().keys("M-c");
    EXPECT_TRUE(pane().waitFor("Clear TopTenScores?")) << pane().dump();
    pane().keys("y");
    EXPECT_TRUE(TmuxPane::WaitUntil([&] { return !pane().shows("Clear TopTenScores?"); }));
    pane().keys("Enter");
    EXPECT_TRUE(pane().waitRow(25, "PgDn-Turn")) << pane().dump();
    plant(GamePid());
    ExitByEscYes(pane());
    const int code = ExitCode();
    err = ReadFile(dir_ + "/err");
    return code;
  }
  void ExpectHisFilesAsTheyWere() {
    for (const auto& [file, sum] : before_) EXPECT_EQ(Sum(home_ + "/" + file), sum) << file;
    EXPECT_EQ(Entries(home_), ".bashrc .profile state ");
  }

  std::string home_, shared_;
  std::map<std::string, std::string> before_;
};

// The shared folder's owner links the table's name to the player's .profile: the kernel lets the
// link be followed, but what it names is no table, and is neither moved nor replaced.
TEST_F(TwoUsersInTmux, TheFolderOwnersLinkToAFileOfHisIsNotATable) {
  AsOther("ln -s " + home_ + "/.profile " + shared_ + "/ZNTOLV.SCR");
  std::string err;
  EXPECT_EQ(SaveAsThePlayer([](int) {}, err), 5);
  EXPECT_NE(err.find("tolv: cannot save the top ten to " + shared_ +
                     "/ZNTOLV.SCR: it could not be read (another user's link, not followed), so "
                     "it was left as it is\n"),
            std::string::npos)
      << err;
  ExpectHisFilesAsTheyWere();
  EXPECT_EQ(Entries(shared_), "ZNTOLV.SCR ");
}

// Another user plants links at every temporary name a save could once be guessed to use, the
// game's own process number among them: the save goes on, and the files they name stay.
TEST_F(TwoUsersInTmux, PlantedTemporaryNamesStopNoSave) {
  const std::string table = shared_ + "/ZNTOLV.SCR";
  std::string err;
  const int code = SaveAsThePlayer(
      [&](int pid) {
        AsOther("cd " + shared_ + " && perl -e 'for my $n (1..32768, " + std::to_string(pid) +
                ") { for my $p (\".ZNTOLV.SCR.tmp.\", \".ZNTOLV.SCR.bak.tmp.\") { " + "symlink(\"" +
                home_ + "/.bashrc\", \"$p$n\"); symlink(\"" + home_ +
                "/.bashrc\", \"$p$n.\"); } }'");
      },
      err);
  EXPECT_EQ(code, 0) << err;
  EXPECT_EQ(err, "");
  EXPECT_EQ(Shell("stat -c '%s %U' " + Quote(table)), std::string("240 ") + kPlayer + "\n");
  ExpectHisFilesAsTheyWere();
}

// Another user's lock file that the player may not open: the save goes on without the lock, and
// says so.
TEST_F(TwoUsersInTmux, ALockFileThePlayerMayNotOpenIsTold) {
  AsOther("touch " + shared_ + "/.ZNTOLV.SCR.lock && chmod 600 " + shared_ + "/.ZNTOLV.SCR.lock");
  std::string err;
  EXPECT_EQ(SaveAsThePlayer([](int) {}, err), 0);
  EXPECT_EQ(err, "tolv: the top ten's lock " + shared_ +
                     "/.ZNTOLV.SCR.lock could not be opened (Permission denied); the top ten was "
                     "saved without it\n");
  EXPECT_EQ(Shell("stat -c '%s' " + Quote(shared_ + "/ZNTOLV.SCR")), "240\n");
}

}  // namespace
}  // namespace tolv::e2e

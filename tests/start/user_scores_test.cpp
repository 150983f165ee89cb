// The user's own top-ten file: where the XDG rules put it, and its folders made when missing.
#include "start/user_scores.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>

namespace tolv {
namespace {

TEST(UserScores, FileFollowsXdgDataHomeElseHome) {
  const struct {
    const char *xdg, *home, *want;
  } cases[] = {
      {"/x/data", "/home/ann", "/x/data/tolv/ZNTOLV.SCR"},
      {"/x/data//", "/home/ann", "/x/data/tolv/ZNTOLV.SCR"},
      {"/", "/home/ann", "/tolv/ZNTOLV.SCR"},
      // Unset, empty or relative: ignored, as the XDG rules say.
      {nullptr, "/home/ann", "/home/ann/.local/share/tolv/ZNTOLV.SCR"},
      {"", "/home/ann/", "/home/ann/.local/share/tolv/ZNTOLV.SCR"},
      {"data", "/home/ann", "/home/ann/.local/share/tolv/ZNTOLV.SCR"},
      {nullptr, nullptr, ""},
      {"data", "", ""},
      // Nor a relative HOME: the file would land in the current folder.
      {nullptr, "home/ann", ""},
      {"data", ".", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.xdg ? c.xdg : "(unset)") + " " + (c.home ? c.home : "(unset)"));
    EXPECT_EQ(UserScoresFile(c.xdg, c.home), c.want);
  }
}

// Sets an environment variable for the test's time.
class EnvVar {
 public:
  EnvVar(const char* name, const char* value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~EnvVar() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class UserScoresFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/tolv-user-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    dir_ = templ;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  static int Mode(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? st.st_mode & 0777 : -1;
  }

  std::string dir_;
};

TEST_F(UserScoresFolder, MakesTheMissingFoldersForTheUserAlone) {
  EnvVar xdg("XDG_DATA_HOME", (dir_ + "/a/b").c_str());
  std::string path, error;
  ASSERT_TRUE(PrepareUserScoresFile(path, error)) << error;
  EXPECT_EQ(path, dir_ + "/a/b/tolv/ZNTOLV.SCR");
  EXPECT_EQ(Mode(dir_ + "/a"), 0700);
  EXPECT_EQ(Mode(dir_ + "/a/b/tolv"), 0700);
  // Folders that are there already are kept as they are.
  ASSERT_EQ(chmod((dir_ + "/a").c_str(), 0755), 0);
  ASSERT_TRUE(PrepareUserScoresFile(path, error)) << error;
  EXPECT_EQ(Mode(dir_ + "/a"), 0755);
}

TEST_F(UserScoresFolder, UsesHomeWithoutXdgDataHome) {
  EnvVar xdg("XDG_DATA_HOME", nullptr);
  EnvVar home("HOME", (dir_ + "/home").c_str());
  std::string path, error;
  ASSERT_TRUE(PrepareUserScoresFile(path, error)) << error;
  EXPECT_EQ(path, dir_ + "/home/.local/share/tolv/ZNTOLV.SCR");
  EXPECT_EQ(Mode(dir_ + "/home/.local/share/tolv"), 0700);
}

TEST_F(UserScoresFolder, AFileInTheWayIsNamed) {
  FILE* f = std::fopen((dir_ + "/data").c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EnvVar xdg("XDG_DATA_HOME", (dir_ + "/data").c_str());
  std::string path, error;
  EXPECT_FALSE(PrepareUserScoresFile(path, error));
  EXPECT_EQ(error, "cannot make the folder " + dir_ + "/data/tolv for the top-ten file (" + dir_ +
                       "/data: not a folder)");
}

// What --scores names is checked at start: a name the file system cannot keep beside its lock
// and backups, a thing that is not a file, a file the player may not read.
TEST_F(UserScoresFolder, AScoresFileThatCannotBeKeptIsTold) {
  const std::string fifo = dir_ + "/fifo", file = dir_ + "/t.scr";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  std::fclose(std::fopen(file.c_str(), "w"));
  const long longest = pathconf(dir_.c_str(), _PC_NAME_MAX);
  ASSERT_GT(longest, 26);
  const auto sized = [](size_t n) { return std::string(n, 'n'); };
  const struct {
    std::string path, why;  // why empty: fine
  } cases[] = {
      {file, ""},
      {dir_ + "/not-yet.scr", ""},
      {dir_ + "/" + sized(static_cast<size_t>(longest) - 26), ""},
      {dir_ + "/" + sized(static_cast<size_t>(longest) - 25),
       "name too long: " + std::to_string(longest - 25) + " characters where this folder takes " +
           "at most " + std::to_string(longest - 26) + ", for the names kept beside the file"},
      {dir_ + "/" + sized(static_cast<size_t>(longest) + 1),
       "name too long: " + std::to_string(longest + 1) + " characters where this folder takes " +
           "at most " + std::to_string(longest - 26) + ", for the names kept beside the file"},
      {fifo, "not a regular file"},
      {"/dev/null", "not a regular file"},
      {dir_, "a folder, not a file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::string error;
    EXPECT_EQ(CheckScoresFile(c.path, error), c.why.empty());
    if (!c.why.empty()) {
      EXPECT_EQ(error, "cannot keep the top ten in " + c.path + " (" + c.path + ": " + c.why + ")");
    }
  }
  // A table the player may not read, as a player who is not root.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to check as another user";
  ASSERT_EQ(chmod(dir_.c_str(), 0711), 0);
  ASSERT_EQ(chmod(file.c_str(), 0), 0);
  const pid_t child = fork();
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(125);
    std::string error;
    const bool ok = CheckScoresFile(file, error);
    _exit(!ok && error ==
                      "cannot keep the top ten in " + file + " (" + file + ": Permission denied)"
              ? 0
              : 1);
  }
  int status = -1;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
}  // namespace tolv

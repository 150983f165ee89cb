// How every file the program writes is made: new files only where asked, never through a link
// another user may have planted, names nobody can guess, copies of a bounded length.
#include "platform/file_write.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "session/child_process.hpp"

namespace tolv {
namespace {

namespace fs = std::filesystem;

class FileWriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/tolv-files-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    dir_ = templ;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string at(const std::string& name) const { return dir_ + "/" + name; }
  std::string read(const std::string& name) const {
    std::ifstream in(at(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(at(name), std::ios::binary) << bytes;
  }
  std::set<std::string> entries(const std::string& folder = "") const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder.empty() ? dir_ : at(folder)))
      names.insert(e.path().filename());
    return names;
  }
  std::string dir_;
};

// What is at the path, made before the call.
struct Thing {
  const char* what;
  std::function<void(const std::string& path)> make;
};
const Thing kThings[] = {
    {"a file", [](const std::string& p) { std::ofstream(p) << "old"; }},
    {"a link to a file",
     [](const std::string& p) {
       std::ofstream(p + ".target") << "old";
       fs::create_symlink(p + ".target", p);
     }},
    {"a dangling link", [](const std::string& p) { fs::create_symlink(p + ".target", p); }},
    {"a folder", [](const std::string& p) { fs::create_directory(p); }},
    {"a FIFO", [](const std::string& p) { mkfifo(p.c_str(), 0644); }},
};

TEST_F(FileWriteTest, ANewFileIsMadeOnlyWhereNothingIs) {
  EXPECT_EQ(CheckNewFile(at("new")), 0);
  EXPECT_EQ(CheckNewFile(at("gone/new")), ENOENT);
  EXPECT_EQ(entries(), std::set<std::string>{}) << "a check makes nothing";
  for (const Thing& t : kThings) {
    SCOPED_TRACE(t.what);
    fs::remove_all(at("x"));
    fs::remove(at("x.target"));
    t.make(at("x"));
    EXPECT_EQ(CheckNewFile(at("x")), EEXIST);
    errno = 0;
    EXPECT_EQ(CreateNewFile(at("x"), 0600), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_FALSE(fs::exists(at("x.target")) && read("x.target") != "old");
  }
  const int fd = CreateNewFile(at("new"), 0640);
  ASSERT_GE(fd, 0);
  close(fd);
  struct stat st {};
  ASSERT_EQ(stat(at("new").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0600, 0600u);
}

// Replacing asked for: only a regular file is replaced; a link, a folder or a FIFO stays as it
// was, and so does the file a link names. No temporary file is left either way.
TEST_F(FileWriteTest, AFileIsReplacedWholeAndNothingElseIs) {
  const struct {
    const Thing& thing;
    bool replace;
    int error;
  } cases[] = {
      {kThings[0], true, 0},     {kThings[0], false, EEXIST}, {kThings[1], true, ELOOP},
      {kThings[2], true, ELOOP}, {kThings[3], true, EISDIR},  {kThings[4], true, EACCES},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.thing.what) + (c.replace ? "" : ", not to be replaced"));
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    c.thing.make(at("x"));
    const std::set<std::string> before = entries();
    EXPECT_EQ(WriteFileReplacing(at("x"), "new", 3, 0644, c.replace), c.error);
    EXPECT_EQ(entries(), before);
    if (fs::is_regular_file(at("x"))) {
      EXPECT_EQ(read("x"), c.error == 0 ? "new" : "old");
    }
    if (fs::exists(at("x.target"))) {
      EXPECT_EQ(read("x.target"), "old");
    }
  }
  EXPECT_EQ(WriteFileReplacing(at("fresh"), "new", 3, 0644, false), 0);
  EXPECT_EQ(read("fresh"), "new");
  EXPECT_EQ(WriteFileReplacing(at("gone/x"), "new", 3, 0644, true), ENOENT);
}

TEST_F(FileWriteTest, TemporaryNamesDifferAndNeverReplace) {
  const int dir = open(dir_.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(dir, 0);
  std::set<std::string> names;
  for (int i = 0; i < 50; ++i) {
    std::string name;
    const int fd = CreateTemporaryAt(dir, ".t.", name, 0600);
    ASSERT_GE(fd, 0);
    close(fd);
    EXPECT_EQ(name.size(), 3u + 8u);
    EXPECT_EQ(name.rfind(".t.", 0), 0u);
    names.insert(name);
  }
  EXPECT_EQ(names.size(), 50u);
  EXPECT_EQ(entries(), names);
  close(dir);
}

// A sparse file of a terabyte is copied no further than asked, and the copy says it was cut.
TEST_F(FileWriteTest, ACopyStopsAtItsBound) {
  const struct {
    off_t size;
    uint64_t most;
    bool cut;
  } cases[] = {{0, 10, false}, {10, 10, false}, {11, 10, true}, {off_t{1} << 40, 65776, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    const int in = open(at("in").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(in, 0);
    if (ftruncate(in, c.size) != 0) GTEST_SKIP() << "no sparse files here";
    const int out = open(at("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    bool cut = !c.cut;
    EXPECT_EQ(CopyAtMost(in, out, c.most, cut), 0);
    EXPECT_EQ(cut, c.cut);
    EXPECT_EQ(fs::file_size(at("out")), std::min<uint64_t>(static_cast<uint64_t>(c.size), c.most));
    close(in);
    close(out);
  }
}

// Folders are walked one at a time: the player's own link is followed, another user's in a
// folder others may write is not, and missing folders are made private.
TEST_F(FileWriteTest, AFolderIsOpenedWithoutAnotherUsersLinks) {
  fs::create_directories(at("real/inner"));
  fs::create_symlink(at("real"), at("mine"));
  for (const std::string& path : {at("mine/inner"), at("real/inner")}) {
    const int fd = OpenFolder(path, false, 0);
    EXPECT_GE(fd, 0) << path;
    struct stat a {
    }, b{};
    fstat(fd, &a);
    stat(at("real/inner").c_str(), &b);
    EXPECT_EQ(a.st_ino, b.st_ino);
    close(fd);
  }
  const int made = OpenFolder(at("new/er"), true, 0700);
  EXPECT_GE(made, 0);
  close(made);
  struct stat st {};
  ASSERT_EQ(stat(at("new/er").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a link to another user";
  // In a shared folder another user plants a link to the player's folder.
  fs::create_directory(at("shared"));
  chmod(at("shared").c_str(), 01777);
  chmod(dir_.c_str(), 0755);
  fs::create_symlink(at("real"), at("shared/planted"));
  ASSERT_EQ(lchown(at("shared/planted").c_str(), 2, 2), 0);
  const testing::ChildResult r = testing::RunInChild(
      [&] {
        errno = 0;
        const int fd = OpenFolder(at("shared/planted/inner"), false, 0);
        const int err = errno;
        const int file = open(at("shared/planted/inner").c_str(), O_RDONLY | O_DIRECTORY);
        _exit(fd < 0 && err == ELOOP && file >= 0 ? 0 : 1);  // the system itself follows it
      },
      true);
  EXPECT_EQ(r.exitCode, 0);
}

// A file the player may not write is not replaced, even in a folder that lets the rename do it.
TEST_F(FileWriteTest, AnotherUsersFileIsNotReplaced) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give files to other users";
  write("theirs", "old");
  chmod(at("theirs").c_str(), 0644);
  chmod(dir_.c_str(), 0777);
  const testing::ChildResult r = testing::RunInChild(
      [&] { _exit(WriteFileReplacing(at("theirs"), "new", 3, 0644, true) == EACCES ? 0 : 1); },
      true);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(read("theirs"), "old");
  EXPECT_EQ(entries(), std::set<std::string>{"theirs"});
}

}  // namespace
}  // namespace tolv

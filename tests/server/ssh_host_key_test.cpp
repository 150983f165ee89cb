/*
 * Checks that EnsureSshHostKey() makes an Ed25519 key pair once, keeps it on later calls and
 * refuses a key file it should not use. The tests work on real files in a directory of their own
 * and let ssh-keygen judge the result or supply a key of the wrong kind.
 */
#include "server/ssh_host_key.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "e2e/tmux_pane.hpp"

namespace tolv {
namespace {

struct HostKey : ::testing::Test {
  std::string dir = "/tmp/tolv-hostkey-" + std::to_string(getpid());
  std::string path = dir + "/ssh_host_ed25519_key";
  HostKey() { mkdir(dir.c_str(), 0700); }
  ~HostKey() override { e2e::Shell("rm -rf " + dir); }
  // The mask drops the file type and keeps the permission and special bits. If stat fails, the
  // zeroed struct gives 0, which matches none of the expected modes.
  mode_t Mode(const std::string& p) {
    struct stat st {};
    stat(p.c_str(), &st);
    return st.st_mode & 07777;
  }
};

TEST_F(HostKey, IsMadeOnceForTheServerAloneAndKept) {
  const mode_t old = umask(0);  // a careless umask must not widen the key's mode
  std::string error;
  ASSERT_TRUE(EnsureSshHostKey(path, error)) << error;
  umask(old);
  EXPECT_EQ(Mode(path), 0600u);
  EXPECT_EQ(Mode(path + ".pub"), 0644u);
  const std::string key = e2e::ReadFile(path);
  EXPECT_NE(key.find("BEGIN OPENSSH PRIVATE KEY"), std::string::npos);
  ASSERT_TRUE(EnsureSshHostKey(path, error)) << error;
  EXPECT_EQ(e2e::ReadFile(path), key);
  // What the README tells players to run: the fingerprint of the public half is the key's.
  int status = -1;
  const std::string a = e2e::Shell("ssh-keygen -lf " + path + " 2>&1", &status);
  EXPECT_EQ(status, 0) << a;
  EXPECT_EQ(a, e2e::Shell("ssh-keygen -lf " + path + ".pub 2>&1"));
  EXPECT_NE(a.find("ED25519"), std::string::npos) << a;
}

TEST_F(HostKey, TwoServersStartingAtOnceEndWithOneKey) {
  pid_t pids[4];
  for (pid_t& pid : pids) {
    pid = fork();
    if (pid == 0) {
      std::string error;
      // _exit ends the child here; returning would run the fixture's destructor in it and remove
      // the directory under the others.
      _exit(EnsureSshHostKey(path, error) ? 0 : 1);
    }
  }
  for (pid_t pid : pids) {
    int status = -1;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const std::string key = e2e::ReadFile(path);
  std::string error;
  ASSERT_TRUE(EnsureSshHostKey(path, error)) << error;
  EXPECT_EQ(e2e::ReadFile(path), key);
  // Exactly the two files: a temporary one left behind by any of the four processes would show up
  // here.
  EXPECT_EQ(e2e::Shell("ls " + dir), "ssh_host_ed25519_key\nssh_host_ed25519_key.pub\n");
}

TEST_F(HostKey, AKeyOthersMayReadOrOfAnotherKindIsRefused) {
  std::string error;
  ASSERT_TRUE(EnsureSshHostKey(path, error));
  chmod(path.c_str(), 0640);
  EXPECT_FALSE(EnsureSshHostKey(path, error));
  EXPECT_NE(error.find("mode 0640"), std::string::npos) << error;
  unlink(path.c_str());
  e2e::Shell("ssh-keygen -q -t ecdsa -N '' -f " + path + " >/dev/null");
  EXPECT_FALSE(EnsureSshHostKey(path, error));
  EXPECT_NE(error.find("not an Ed25519 key"), std::string::npos) << error;
  unlink(path.c_str());
  // Followed, the link would lead to the public half, a file this user owns, so the error shows
  // that the link itself is judged.
  symlink((path + ".pub").c_str(), path.c_str());
  EXPECT_FALSE(EnsureSshHostKey(path, error));
  EXPECT_NE(error.find("not a file of this user's"), std::string::npos) << error;
}

}  // namespace
}  // namespace tolv

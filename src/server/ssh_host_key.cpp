#include "ssh_host_key.hpp"

#include <fcntl.h>
#include <libssh/libssh.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/write_all.hpp"

namespace tolv {

namespace {

struct KeyFree {
  void operator()(ssh_key k) const { ssh_key_free(k); }
};
using Key = std::unique_ptr<std::remove_pointer_t<ssh_key>, KeyFree>;

std::string Why(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

// Writes text to a file that did not exist, with the mode given, all of it on the disk.
bool WriteNewFile(const std::string& path, const char* text, mode_t mode, std::string& error) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) {
    error = Why("cannot make", path);
    return false;
  }
  // The umask may have taken bits away, never added any; fchmod makes the mode exact.
  const bool ok = fchmod(fd, mode) == 0 && WriteAll(fd, text, std::strlen(text)) && fsync(fd) == 0;
  if (!ok) error = Why("cannot write", path);
  close(fd);
  if (!ok) unlink(path.c_str());
  return ok;
}

bool CheckKeyFile(const std::string& path, std::string& error) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) {
    error = Why("cannot read the host key", path);
    return false;
  }
  if (!S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
    error = "the host key " + path + " is not a file of this user's";
    return false;
  }
  if ((st.st_mode & 077) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    error = "the host key " + path + " has mode " + mode +
            ": others may read it; make it the server's alone (chmod 600 " + path + ")";
    return false;
  }
  ssh_key raw = nullptr;
  if (ssh_pki_import_privkey_file(path.c_str(), nullptr, nullptr, nullptr, &raw) != SSH_OK) {
    error = "the host key " + path + " is not a private key libssh can read";
    return false;
  }
  const Key key(raw);
  if (ssh_key_type(key.get()) != SSH_KEYTYPE_ED25519) {
    error = "the host key " + path + " is not an Ed25519 key";
    return false;
  }
  return true;
}

}  // namespace

bool EnsureSshHostKey(const std::string& path, std::string& error) {
  if (access(path.c_str(), F_OK) == 0 || errno != ENOENT) return CheckKeyFile(path, error);
  ssh_key raw = nullptr;
  if (ssh_pki_generate(SSH_KEYTYPE_ED25519, 0, &raw) != SSH_OK) {
    error = "cannot make an Ed25519 key";
    return false;
  }
  const Key key(raw);
  char* privateText = nullptr;
  char* publicBase64 = nullptr;
  if (ssh_pki_export_privkey_base64(key.get(), nullptr, nullptr, nullptr, &privateText) != SSH_OK ||
      ssh_pki_export_pubkey_base64(key.get(), &publicBase64) != SSH_OK) {
    ssh_string_free_char(privateText);
    error = "cannot write the Ed25519 key out";
    return false;
  }
  const std::unique_ptr<char, decltype(&ssh_string_free_char)> privateHold(privateText,
                                                                           ssh_string_free_char);
  const std::unique_ptr<char, decltype(&ssh_string_free_char)> publicHold(publicBase64,
                                                                          ssh_string_free_char);
  // Made whole under a name of its own, then linked into place: link never replaces a key that
  // another server made meanwhile, and nobody ever reads half a key.
  const std::string part = path + ".part-" + std::to_string(getpid());
  if (!WriteNewFile(part, privateText, 0600, error)) return false;
  const bool linked = link(part.c_str(), path.c_str()) == 0;
  const int linkErrno = errno;
  unlink(part.c_str());
  if (!linked && linkErrno != EEXIST) {
    errno = linkErrno;
    error = Why("cannot make the host key", path);
    return false;
  }
  if (linked) {
    // The public half is no secret; it is there for ssh-keygen -lf.
    const std::string line = std::string("ssh-ed25519 ") + publicBase64 + " tolv\n";
    const std::string pub = path + ".pub";
    unlink(pub.c_str());
    if (!WriteNewFile(pub, line.c_str(), 0644, error)) return false;
  }
  return CheckKeyFile(path, error);
}

}  // namespace tolv

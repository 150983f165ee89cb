#include "ssh_session.hpp"

#include <fcntl.h>
#include <libssh/callbacks.h>
#include <libssh/libssh.h>
#include <libssh/server.h>
#include <locale.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "server/ssh_input.hpp"

namespace tolv {

namespace {

using Clock = std::chrono::steady_clock;

// What a channel may hold of ours at once: input on its way to the pty is cut at this (a flood
// of keys is dropped, not queued), output is read from the pty only as the channel takes it.
constexpr size_t kMostPendingInput = 16 * 1024;
constexpr size_t kReadChunk = 16 * 1024;
constexpr int kMostAuthTries = 10;
// A client that takes nothing for this long is let go: it would hold a game client that
// cannot draw.
constexpr auto kMostStall = std::chrono::seconds(60);
// The links of a new room stay up until a key, or this long.
constexpr auto kLinksShown = std::chrono::minutes(10);
// Terminal sizes past these are no terminal's; they would only make the client draw a lot.
constexpr int kMostColumns = 1000, kMostRows = 1000;

struct Session {
  const SshSessionConfig* config = nullptr;
  ssh_session ssh = nullptr;
  ssh_event event = nullptr;
  ssh_channel channel = nullptr;
  std::vector<SshAllowedKey> allowed{};
  int authTries = 0;
  bool authenticated = false;
  std::string user{};
  bool pty = false, shell = false, ended = false, doorGone = false, channelEof = false;
  bool remoteClosed = false, refused = false;
  std::string term{"vt100"}, lang{};
  int columns = 80, rows = 24;
  bool sawKey = false;

  int master = -1;
  pid_t child = -1;
  short ptyEvents = 0;  // what the event watches on the pty now (0: not added)
  std::string input{};  // keys on their way to the pty
  bool childDone = false, ptyShut = false;
  int childStatus = 0;
  Clock::time_point stalledSince{};
  bool stalled = false;
};

void Disconnect(Session& s, const std::string& why) {
  if (!why.empty()) ssh_session_set_disconnect_message(s.ssh, why.c_str());
  ssh_disconnect(s.ssh);
  s.ended = true;
}

// Said as a login banner, which clients show, before they are let go.
void Refuse(Session& s, const std::string& why) {
  ssh_string banner = ssh_string_from_char((why + "\n").c_str());
  if (banner) ssh_send_issue_banner(s.ssh, banner);
  ssh_string_free(banner);
  s.refused = true;
}

int AuthNone(ssh_session, const char* user, void* data) {
  auto& s = *static_cast<Session*>(data);
  if (!s.config->refusal.empty()) {
    Refuse(s, s.config->refusal);
    return SSH_AUTH_DENIED;
  }
  if (!s.config->usersPath.empty()) return SSH_AUTH_DENIED;
  s.user = user ? user : "";
  s.authenticated = true;
  return SSH_AUTH_SUCCESS;
}

bool KeyAllowed(const Session& s, ssh_key key) {
  char* base64 = nullptr;
  if (ssh_pki_export_pubkey_base64(key, &base64) != SSH_OK) return false;
  std::vector<uint8_t> blob;
  const bool decoded = DecodeBase64(base64, blob);
  ssh_string_free_char(base64);
  if (!decoded) return false;
  return std::any_of(s.allowed.begin(), s.allowed.end(),
                     [&](const SshAllowedKey& k) { return k.blob == blob; });
}

int AuthPublicKey(ssh_session, const char* user, ssh_key key, char state, void* data) {
  auto& s = *static_cast<Session*>(data);
  if (++s.authTries > kMostAuthTries) {
    Disconnect(s, "Too many tries to log in.");
    return SSH_AUTH_DENIED;
  }
  if (!s.config->refusal.empty()) {
    Refuse(s, s.config->refusal);
    return SSH_AUTH_DENIED;
  }
  if (s.config->usersPath.empty() || !KeyAllowed(s, key)) return SSH_AUTH_DENIED;
  if (state == SSH_PUBLICKEY_STATE_NONE) return SSH_AUTH_SUCCESS;  // the key would do
  if (state != SSH_PUBLICKEY_STATE_VALID) return SSH_AUTH_DENIED;
  s.user = user ? user : "";
  s.authenticated = true;
  return SSH_AUTH_SUCCESS;
}

int PtyRequest(ssh_session, ssh_channel, const char* term, int columns, int rows, int, int,
               void* data) {
  auto& s = *static_cast<Session*>(data);
  if (s.pty || s.shell) return 1;
  s.pty = true;
  // The client's terminal type, if it is a plain one; another could be read as a path.
  if (term && IsPlainTerminalName(term)) s.term = term;
  s.columns = std::clamp(columns, 1, kMostColumns);
  s.rows = std::clamp(rows, 1, kMostRows);
  return 0;
}

int ShellRequest(ssh_session, ssh_channel, void* data) {
  auto& s = *static_cast<Session*>(data);
  if (s.shell) return 1;
  s.shell = true;
  return 0;
}

int ExecRequest(ssh_session session, ssh_channel channel, const char* command, void* data) {
  // "ssh host ''" asks for the same as a shell; any command is refused.
  if (command && *command) return 1;
  return ShellRequest(session, channel, data);
}

int EnvRequest(ssh_session, ssh_channel, const char* name, const char* value, void* data) {
  auto& s = *static_cast<Session*>(data);
  if (!name || !value) return 1;
  // Only the client's language, and only a sane one; LC_ALL and LC_CTYPE say it over LANG.
  const std::string_view n = name;
  if ((n == "LANG" || n == "LC_ALL" || n == "LC_CTYPE") && IsSaneLocale(value)) {
    if (n != "LANG" || s.lang.empty()) s.lang = value;
    return 0;
  }
  return 1;
}

int SubsystemRequest(ssh_session, ssh_channel, const char*, void*) {
  return 1;
}

int WindowChange(ssh_session, ssh_channel, int columns, int rows, int, int, void* data) {
  auto& s = *static_cast<Session*>(data);
  s.columns = std::clamp(columns, 1, kMostColumns);
  s.rows = std::clamp(rows, 1, kMostRows);
  if (s.master >= 0) {
    winsize size{static_cast<unsigned short>(s.rows), static_cast<unsigned short>(s.columns), 0, 0};
    ioctl(s.master, TIOCSWINSZ, &size);  // the kernel tells the client with SIGWINCH
  }
  return 0;
}

int ChannelData(ssh_session, ssh_channel, void* bytes, uint32_t length, int isStderr, void* data) {
  auto& s = *static_cast<Session*>(data);
  if (isStderr) return static_cast<int>(length);
  s.sawKey = s.sawKey || length > 0;
  if (s.master < 0) return static_cast<int>(length);  // before the game: any key goes on
  const size_t room = kMostPendingInput - std::min(kMostPendingInput, s.input.size());
  s.input.append(static_cast<const char*>(bytes), std::min<size_t>(room, length));
  return static_cast<int>(length);
}

void ChannelEof(ssh_session, ssh_channel, void* data) {
  static_cast<Session*>(data)->channelEof = true;
}

void ChannelClose(ssh_session, ssh_channel, void* data) {
  static_cast<Session*>(data)->channelEof = true;
  static_cast<Session*>(data)->remoteClosed = true;
}

ssh_channel_callbacks_struct g_channelCallbacks{};

ssh_channel OpenChannel(ssh_session ssh, void* data) {
  auto& s = *static_cast<Session*>(data);
  if (s.channel || !s.authenticated) return nullptr;  // one session channel, for the game
  s.channel = ssh_channel_new(ssh);
  if (!s.channel) return nullptr;
  g_channelCallbacks = {};
  g_channelCallbacks.userdata = &s;
  g_channelCallbacks.channel_data_function = ChannelData;
  g_channelCallbacks.channel_eof_function = ChannelEof;
  g_channelCallbacks.channel_close_function = ChannelClose;
  g_channelCallbacks.channel_pty_request_function = PtyRequest;
  g_channelCallbacks.channel_shell_request_function = ShellRequest;
  g_channelCallbacks.channel_exec_request_function = ExecRequest;
  g_channelCallbacks.channel_env_request_function = EnvRequest;
  g_channelCallbacks.channel_subsystem_request_function = SubsystemRequest;
  g_channelCallbacks.channel_pty_window_change_function = WindowChange;
  // No agent or X11 callback: libssh refuses both.
  ssh_callbacks_init(&g_channelCallbacks);
  ssh_set_channel_callbacks(s.channel, &g_channelCallbacks);
  return s.channel;
}

int DoorReadable(socket_t fd, int revents, void* data) {
  auto& s = *static_cast<Session*>(data);
  char probe[64];
  // The door says nothing after its answer: anything readable now is its end closing.
  if ((revents & (POLLHUP | POLLERR)) || recv(fd, probe, sizeof probe, MSG_DONTWAIT) <= 0) {
    s.doorGone = true;
    ssh_event_remove_fd(s.event, fd);
  }
  return 0;
}

// Writes text to the channel now (short texts only: they fit any window a client opens).
void Say(Session& s, const std::string& text) {
  if (!s.channel || !ssh_channel_is_open(s.channel)) return;
  ssh_channel_write(s.channel, text.data(), static_cast<uint32_t>(text.size()));
}

void EndChannel(Session& s, int exitCode) {
  if (s.channel && ssh_channel_is_open(s.channel)) {
    ssh_channel_request_send_exit_status(s.channel, exitCode);
    ssh_channel_send_eof(s.channel);
    ssh_channel_close(s.channel);
    // The client's own close, so that it ends as after any session and not with "closed by
    // remote host".
    const auto until = Clock::now() + std::chrono::seconds(2);
    while (s.event && !s.remoteClosed && Clock::now() < until &&
           ssh_event_dopoll(s.event, 50) != SSH_ERROR) {
    }
  }
  ssh_blocking_flush(s.ssh, 2000);
  Disconnect(s, "");
}

bool AskDoor(Session& s, const SshUser& user, SshDoorAnswer& answer) {
  std::string ask = user.ask == SshAsk::New    ? "new"
                    : user.ask == SshAsk::Play ? "play " + user.token
                                               : "watch " + user.token;
  if (send(s.config->doorFd, ask.data(), ask.size(), MSG_NOSIGNAL) < 0) return false;
  pollfd p{s.config->doorFd, POLLIN, 0};
  if (poll(&p, 1, 10000) != 1) return false;
  std::string packet(8192, '\0');
  const ssize_t n = recv(s.config->doorFd, packet.data(), packet.size(), 0);
  if (n <= 0) return false;
  packet.resize(static_cast<size_t>(n));
  return ParseSshDoorAnswer(packet, answer);
}

// The client's language where this machine has it; else its character set, which is what the
// terminal client goes by: C.UTF-8 for UTF-8, C for any other.
std::string UsableLocale(const std::string& name) {
  if (name.empty()) return "C.UTF-8";
  if (locale_t l = newlocale(LC_CTYPE_MASK, name.c_str(), nullptr)) {
    freelocale(l);
    return name;
  }
  std::string lower;
  for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.find(".utf-8") != std::string::npos || lower.find(".utf8") != std::string::npos
             ? "C.UTF-8"
             : "C";
}

// Whether this machine describes the terminal type (the client is given no terminfo of a home).
bool HasTerminfo(const std::string& name) {
  char hex[3];
  std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(name[0]));
  for (const char* dir :
       {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo", "/usr/lib/terminfo"}) {
    for (const std::string& sub : {name.substr(0, 1), std::string(hex)}) {
      if (access((std::string(dir) + "/" + sub + "/" + name).c_str(), R_OK) == 0) return true;
    }
  }
  return false;
}

// Starts the client program on a new pseudo-terminal: its own session, the pty as its
// controlling terminal and its standard streams, the arguments and environment fixed here.
bool StartClient(Session& s, const SshDoorAnswer& answer) {
  winsize size{static_cast<unsigned short>(s.rows), static_cast<unsigned short>(s.columns), 0, 0};
  int slave = -1;
  if (openpty(&s.master, &slave, nullptr, nullptr, &size) != 0) return false;
  fcntl(s.master, F_SETFD, FD_CLOEXEC);
  fcntl(s.master, F_SETFL, fcntl(s.master, F_GETFL) | O_NONBLOCK);
  // A kin of xterm that this machine does not describe (xterm-kitty, xterm-ghostty) is drawn
  // as the xterm they all follow.
  if (s.term.starts_with("xterm") && !HasTerminfo(s.term)) s.term = "xterm-256color";
  std::vector<std::string> env = {"TERM=" + s.term, "LANG=" + UsableLocale(s.lang)};
  env.insert(env.end(), answer.env.begin(), answer.env.end());
  // Everything the child needs is made before fork: after it, only calls that are safe there.
  std::vector<char*> argv, envp;
  for (const std::string& a : answer.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  s.child = fork();
  if (s.child < 0) {
    close(slave);
    return false;
  }
  if (s.child == 0) {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    if (slave > 2) close(slave);
    close_range(3, ~0U, 0);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig : {SIGPIPE, SIGCHLD, SIGTERM, SIGHUP, SIGINT, SIGALRM}) signal(sig, SIG_DFL);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(slave);
  return true;
}

bool ReapChild(Session& s, bool wait) {
  if (s.child < 0 || s.childDone) return s.childDone;
  int status = 0;
  const pid_t r = waitpid(s.child, &status, wait ? 0 : WNOHANG);
  if (r == s.child) {
    s.childDone = true;
    s.childStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  return s.childDone;
}

// Output from the pty goes out only as fast as the client takes it: libssh's buffer holds at
// most one chunk, and the pty is not read while the window is shut or that chunk is still out.
bool ChannelTakes(Session& s) {
  return ssh_channel_window_size(s.channel) > 0 && ssh_blocking_flush(s.ssh, 0) == SSH_OK;
}

// One chunk of output, as much as the window takes; false once the pty is shut (EIO: the client
// program and all it started have let go of the terminal).
bool PumpPtyOutput(Session& s) {
  if (s.ptyShut || !ChannelTakes(s)) return true;
  char buffer[kReadChunk];
  const ssize_t n =
      read(s.master, buffer, std::min<size_t>(ssh_channel_window_size(s.channel), sizeof buffer));
  if (n > 0) ssh_channel_write(s.channel, buffer, static_cast<uint32_t>(n));
  s.ptyShut = n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR);
  return !s.ptyShut;
}

void PumpPtyInput(Session& s) {
  while (!s.input.empty() && !s.ptyShut) {
    const ssize_t n = write(s.master, s.input.data(), s.input.size());
    if (n <= 0) return;
    s.input.erase(0, static_cast<size_t>(n));
  }
}

// The pty's readiness only wakes the loop; the bytes are passed outside libssh's callbacks.
int PtyReady(socket_t, int, void*) {
  return 0;
}

// What wakes the loop on the pty: output only while the channel takes it, input only while some
// waits. With neither it is not watched, and a channel that takes nothing counts as stalled.
void WatchPty(Session& s) {
  PumpPtyInput(s);
  PumpPtyOutput(s);
  short want = 0;
  if (!s.ptyShut) {
    if (ChannelTakes(s)) want |= POLLIN;
    if (!s.input.empty()) want |= POLLOUT;
  }
  const bool wasStalled = s.stalled;
  s.stalled = !(want & POLLIN) && !s.ptyShut;
  if (s.stalled && !wasStalled) s.stalledSince = Clock::now();
  if (want == s.ptyEvents) return;
  if (s.ptyEvents) ssh_event_remove_fd(s.event, s.master);
  if (want) ssh_event_add_fd(s.event, s.master, want, PtyReady, &s);
  s.ptyEvents = want;
}

// What the client wrote last (its tidy exit) may still be in the pty once it has ended.
void DrainPty(Session& s) {
  const auto until = Clock::now() + std::chrono::seconds(2);
  while (!s.ended && ssh_channel_is_open(s.channel) && PumpPtyOutput(s) && Clock::now() < until) {
    if (ssh_event_dopoll(s.event, 10) == SSH_ERROR) break;
  }
}

// The child has had its terminal's hangup or a SIGTERM; what it writes as it tidies up still
// goes out, for a moment.
void StopChild(Session& s, int sig) {
  if (s.child < 0 || s.childDone) return;
  kill(s.child, sig);
  const auto until = Clock::now() + std::chrono::seconds(2);
  while (!ReapChild(s, false) && Clock::now() < until) {
    WatchPty(s);
    ssh_event_dopoll(s.event, 20);
  }
  if (!ReapChild(s, false)) {
    kill(s.child, SIGKILL);
    ReapChild(s, true);
  }
  DrainPty(s);
}

// The server is going away: how to come back, and EX_TEMPFAIL for the exit status.
int SayComeBack(Session& s, const SshDoorAnswer& answer) {
  std::string text = "\r\n";
  for (const std::string& line : answer.back) text += line + "\r\n";
  Say(s, text);
  return 75;
}

int Relay(Session& s, const SshDoorAnswer& answer) {
  if (!StartClient(s, answer)) {
    Say(s, "The game cannot be started here now; please try again later.\r\n");
    return 1;
  }
  while (!s.ended && !s.childDone) {
    ReapChild(s, false);
    WatchPty(s);
    if (s.doorGone) {
      StopChild(s, SIGTERM);
      return SayComeBack(s, answer);
    }
    if (s.channelEof || !ssh_channel_is_open(s.channel)) {
      StopChild(s, SIGHUP);
      return 0;
    }
    if (s.stalled && Clock::now() - s.stalledSince > kMostStall) {
      kill(s.child, SIGHUP);
      Disconnect(s, "Too slow: nothing was read for a minute.");
      ReapChild(s, true);
      return 1;
    }
    // While stalled or shut the pty wakes nothing: look again soon.
    if (ssh_event_dopoll(s.event, s.stalled || s.ptyShut ? 20 : 1000) == SSH_ERROR) {
      StopChild(s, SIGHUP);
      s.ended = true;
      return 1;
    }
  }
  DrainPty(s);
  // A client that left because the server told it it is stopping: the door goes at that moment.
  pollfd door{s.config->doorFd, POLLIN, 0};
  if (s.doorGone || poll(&door, 1, 100) == 1) {
    return SayComeBack(s, answer);
  }
  return s.childStatus;
}

int Serve(Session& s) {
  const auto deadline = Clock::now() + std::chrono::seconds(s.config->graceSeconds);
  // The hard stop for a key exchange that never ends; the loop below is the polite one.
  alarm(static_cast<unsigned>(s.config->graceSeconds + 5));
  if (ssh_handle_key_exchange(s.ssh) != SSH_OK) return 1;
  s.event = ssh_event_new();
  ssh_event_add_session(s.event, s.ssh);
  ssh_event_add_fd(s.event, s.config->doorFd, POLLIN, DoorReadable, &s);
  while (!s.ended && !(s.shell && s.channel)) {
    if (s.refused) {
      ssh_blocking_flush(s.ssh, 2000);
      Disconnect(s, s.config->refusal);
      return 1;
    }
    if (s.doorGone || Clock::now() > deadline) {
      Disconnect(s, s.doorGone ? "The game server is restarting; come back in a moment."
                               : "Timed out: no room was asked for.");
      return 1;
    }
    if (ssh_event_dopoll(s.event, 200) == SSH_ERROR) return 1;
  }
  if (s.ended) return 1;
  alarm(0);
  ssh_event_remove_fd(s.event, s.config->doorFd);
  const SshUser user = ParseSshUser(s.user);
  SshDoorAnswer answer;
  if (!s.pty) {
    Say(s, "Tolv needs a terminal: connect without -T.\r\n");
    EndChannel(s, 1);
    return 1;
  }
  if (user.ask == SshAsk::Invalid) {
    answer.refusal =
        "No such room. Connect as new@ to make one, or with a room's play or watch link.";
  } else if (!AskDoor(s, user, answer)) {
    answer = {};
    answer.refusal = "The game server did not answer; please try again later.";
  }
  if (!answer.go) {
    Say(s, answer.refusal + "\r\n");
    EndChannel(s, 1);
    return 1;
  }
  ssh_event_add_fd(s.event, s.config->doorFd, POLLIN, DoorReadable, &s);
  if (!answer.show.empty()) {
    std::string text;
    for (const std::string& line : answer.show) text += line + "\r\n";
    Say(s, text);
    s.sawKey = false;
    const auto until = Clock::now() + kLinksShown;
    while (!s.ended && !s.sawKey && !s.doorGone && !s.channelEof && Clock::now() < until) {
      if (ssh_event_dopoll(s.event, 500) == SSH_ERROR) return 1;
    }
    if (s.ended || s.channelEof) return 0;
  }
  const int code = Relay(s, answer);
  EndChannel(s, code);
  return code;
}

}  // namespace

int RunSshSession(const SshSessionConfig& config) {
  signal(SIGPIPE, SIG_IGN);
  fcntl(config.connectionFd, F_SETFD, FD_CLOEXEC);
  fcntl(config.doorFd, F_SETFD, FD_CLOEXEC);
  Session s;
  s.config = &config;
  if (!config.usersPath.empty()) {
    std::ifstream in(config.usersPath, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    // A file that went bad since the server started lets nobody in.
    if (!in || !ParseSshUsers(text.str(), s.allowed, error)) s.allowed.clear();
  }
  ssh_bind bind = ssh_bind_new();
  s.ssh = ssh_new();
  if (!bind || !s.ssh) return 1;
  const int no = 0;
  // The system's libssh settings are not this server's: the door's own choices only.
  ssh_bind_options_set(bind, SSH_BIND_OPTIONS_PROCESS_CONFIG, &no);
  ssh_bind_options_set(bind, SSH_BIND_OPTIONS_HOSTKEY, config.hostKeyPath.c_str());
  ssh_bind_options_set(bind, SSH_BIND_OPTIONS_BANNER, "Tolv");
  ssh_server_callbacks_struct callbacks{};
  callbacks.userdata = &s;
  callbacks.auth_none_function = AuthNone;
  callbacks.auth_pubkey_function = AuthPublicKey;
  callbacks.channel_open_request_session_function = OpenChannel;
  ssh_callbacks_init(&callbacks);
  // Our own hold on the connection, for after libssh has closed its own: the client reads our
  // last words before the connection ends, instead of a reset for what it sent meanwhile.
  const int hold = fcntl(config.connectionFd, F_DUPFD_CLOEXEC, 5);
  int code = 1;
  if (ssh_bind_accept_fd(bind, s.ssh, config.connectionFd) == SSH_OK) {
    ssh_set_server_callbacks(s.ssh, &callbacks);
    ssh_set_auth_methods(
        s.ssh, config.usersPath.empty() ? SSH_AUTH_METHOD_NONE : SSH_AUTH_METHOD_PUBLICKEY);
    code = Serve(s);
  }
  if (s.child > 0 && !s.childDone) {
    kill(s.child, SIGKILL);
    ReapChild(s, true);
  }
  if (s.event) {
    // The event frees only what it still holds of its own; the fds added to it go first.
    ssh_event_remove_fd(s.event, config.doorFd);
    if (s.ptyEvents) ssh_event_remove_fd(s.event, s.master);
    ssh_event_free(s.event);
  }
  ssh_free(s.ssh);
  ssh_bind_free(bind);
  if (hold >= 0) {
    shutdown(hold, SHUT_WR);
    pollfd p{hold, POLLIN, 0};
    char drain[4096];
    const auto until = Clock::now() + std::chrono::seconds(2);
    while (Clock::now() < until && poll(&p, 1, 100) >= 0) {
      if ((p.revents & POLLIN) && read(hold, drain, sizeof drain) <= 0) break;
      if (p.revents & (POLLHUP | POLLERR)) break;
    }
    close(hold);
  }
  return code;
}

}  // namespace tolv

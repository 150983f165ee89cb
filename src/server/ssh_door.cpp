/*
 * Listens for SSH connections on a thread of its own and hands each admitted one to a new session
 * process, keeping only a control socket to it. Over that socket the process asks what its user
 * name may reach, and the answer is built from the server's callbacks: a refusal, or the terminal
 * client's arguments and environment with the lines to show. One poll loop takes new connections,
 * answers asks, notices ended processes and reaps them. The loop's state has no lock: Start fills
 * it before the thread begins, and Stop clears it only after the thread has been joined.
 */
#include "ssh_door.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "server/ssh_input.hpp"

namespace tolv {

// Counts the connection in only when both limits allow it, so a refusal needs no Leave. The total
// is checked first, before the map gets an entry for the address.
std::string SshDoorLimits::Admit(const std::string& address) {
  if (sessions_ >= maxSessions_) return "The game server is full; please try again later.";
  int& mine = perAddress_[address];
  if (mine >= maxPerAddress_) {
    // The lookup above made an entry at 0. With a limit of 0 it would stay for every address
    // refused.
    if (mine == 0) perAddress_.erase(address);
    return "Too many connections from your address; please close one and try again.";
  }
  ++mine;
  ++sessions_;
  return {};
}

// Call it once for each connection that Admit let in. Entries go at zero, so the map holds only
// addresses with open connections; an unknown address changes nothing.
void SshDoorLimits::Leave(const std::string& address) {
  const auto it = perAddress_.find(address);
  if (it == perAddress_.end()) return;
  --sessions_;
  if (--it->second == 0) perAddress_.erase(it);
}

namespace {

// A token may itself start with '-', as IsTokenShape allows it. ParseSshUser reads "play-" plus
// the token as the same ask, so the longer name opens the same room.
std::string SshCommand(const SshDoorConfig& c, const std::string& user, const std::string& host) {
  // A user name that starts with '-' would be read by ssh as an option.
  return "ssh -p " + std::to_string(c.port) + " " + (user.starts_with('-') ? "play-" : "") + user +
         "@" + host;
}

}  // namespace

// Both ways through end in a link for the client and the lines for coming back; a refusal returns
// early, with go left false.
std::string SshDoorAnswerFor(const std::string& ask, const SshDoorConfig& c,
                             const SshDoorRooms& rooms, const std::string& host) {
  SshDoorAnswer a;
  std::string joinLink, secret;
  const std::string back = "The game server is going away for a moment; the room is kept.";
  if (ask == "new") {
    SshDoorRooms::Made made;
    std::string refusal;
    if (!rooms.makeRoom(made, refusal)) {
      a.refusal = refusal;
      return FormatSshDoorAnswer(a);
    }
    // The client connects through joinBase, while the links shown to people use publicBase.
    joinLink = c.joinBase + "/#play-" + made.playToken;
    // The secret goes only to the client callback, never into the lines shown.
    secret = made.secret;
    const std::string watch = "watch-" + made.watchToken;
    a.show = {
        "Your room is made. Give its play link to those who play with you:",
        "",
        "  Play in a browser:   " + c.publicBase + "/#play-" + made.playToken,
        "  Watch in a browser:  " + c.publicBase + "/#" + watch,
        "  Play over SSH:       " + SshCommand(c, made.playToken, host),
        "  Watch over SSH:      " + SshCommand(c, watch, host),
        "",
        "Press any key to go to the room.",
    };
    a.back = {back, "Come back in a moment with: " + SshCommand(c, made.playToken, host)};
  } else {
    const size_t space = ask.find(' ');
    // Without a space the token is empty, which IsTokenShape turns down, so lookUp only sees text
    // of the right shape.
    const std::string token = space == std::string::npos ? "" : ask.substr(space + 1);
    const SshDoorRooms::Token kind =
        IsTokenShape(token) ? rooms.lookUp(token) : SshDoorRooms::Token::None;
    if (kind == SshDoorRooms::Token::None) {
      a.refusal = "No such room: it has ended, or the link is not whole.";
      return FormatSshDoorAnswer(a);
    }
    // The token says what it opens; the user name's "play-" or "watch-" only spells it.
    const bool play = kind == SshDoorRooms::Token::Play;
    joinLink = c.joinBase + (play ? "/#play-" : "/#watch-") + token;
    a.back = {back, "Come back in a moment with: " +
                        SshCommand(c, play ? token : "watch-" + token, host)};
  }
  a.go = true;
  rooms.client(joinLink, secret, a.args, a.env);
  return FormatSshDoorAnswer(a);
}

namespace {

// The door's side of one session process. control is the door's end of the socket pair. counted
// tells whether Admit took a place for it, and so whether Forget gives back that place or one of
// the refusing ones.
struct Connection {
  pid_t pid = -1;
  int control = -1;
  std::string address, host;
  bool counted = false;
};

// The address as text, used as the key for the limits and as the host shown. A family other than
// IPv4 and IPv6 gives an empty string.
std::string PeerAddress(const sockaddr_storage& a) {
  char text[INET6_ADDRSTRLEN] = "";
  if (a.ss_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(a).sin_addr, text, sizeof text);
  } else if (a.ss_family == AF_INET6) {
    const in6_addr& v6 = reinterpret_cast<const sockaddr_in6&>(a).sin6_addr;
    // An IPv4 peer on an IPv6 socket is the same address as on an IPv4 one.
    if (IN6_IS_ADDR_V4MAPPED(&v6)) {
      inet_ntop(AF_INET, &v6.s6_addr[12], text, sizeof text);
    } else {
      inet_ntop(AF_INET6, &v6, text, sizeof text);
    }
  }
  return text;
}

// Runs a program with the arguments given and no environment of ours; its pid, or -1.
// connection and control become its descriptors 3 and 4 when given.
pid_t Spawn(const std::vector<std::string>& args, int connection, int control) {
  // Built before the fork, because the child must not allocate: another thread may have held the
  // allocator's lock. The pointers borrow from args.
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  char* envp[] = {nullptr};
  const pid_t pid = fork();
  if (pid != 0) return pid;
  // Only calls that are safe after fork in a process with threads.
  if (connection >= 0) {
    // control may itself be descriptor 3, which the next dup2 would overwrite, so it is first
    // copied to 10 or above.
    const int tmp = fcntl(control, F_DUPFD, 10);
    dup2(connection, 3);
    dup2(tmp, 4);
  }
  // Leaves the child nothing beyond the standard streams and, when given, 3 and 4; the listener
  // and the other connections' sockets stay out of it.
  close_range(connection >= 0 ? 5 : 3, ~0U, 0);
  execve(argv[0], argv.data(), envp);
  // Reached only when execve fails. _exit skips the parent's exit handlers and buffered output,
  // and Start sees 127 as a failure.
  _exit(127);
}

}  // namespace

// While the thread runs, the limits, connections and counts belong to it alone. Start and Stop
// touch them only before it begins or after it is joined.
struct SshDoor::State {
  SshDoorConfig config;
  SshDoorRooms rooms;
  int listener = -1;
  int wake[2] = {-1, -1};  // Stop() writes here
  std::thread thread;
  SshDoorLimits limits{0, 0};
  std::vector<Connection> connections;
  // Processes whose control socket has ended but which have not yet been waited for.
  std::vector<pid_t> unreaped;
  int refusing = 0;  // connections being told that the door is full

  void Accept();
  bool Answer(Connection& c);  // false when the connection has ended
  void Forget(size_t index);
  void Run();
};

// Takes one connection and starts its session process. Every early return closes what was opened
// and gives back the place if one was counted.
void SshDoor::State::Accept() {
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  const int fd = accept4(listener, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
  if (fd < 0) return;
  // A client that vanished without a word is found out in a few minutes, not never.
  const int on = 1, idle = 120, interval = 30, count = 4;
  setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  // The first probe comes after 120 seconds of silence, then four go out 30 seconds apart: about
  // 240 seconds until a dead peer is dropped.
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  Connection c;
  c.address = PeerAddress(peer);
  std::string refusal = limits.Admit(c.address);
  c.counted = refusal.empty();
  // Each refusal is said over SSH, so it costs a process for a moment: a few at a time.
  if (!c.counted && refusing >= 8) {
    // Closed without a word. Admit did not count it, so there is no place to give back.
    close(fd);
    return;
  }
  c.host = config.shownHost;
  if (c.host.empty()) {
    // With no host configured, the commands shown name the address on which this client reached
    // the door.
    sockaddr_storage local{};
    socklen_t localLength = sizeof local;
    getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength);
    c.host = PeerAddress(local);
  }
  int pair[2];
  // SOCK_SEQPACKET keeps message bounds, so one recv gives one whole ask and one send one whole
  // answer.
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
    if (c.counted) limits.Leave(c.address);
    close(fd);
    return;
  }
  std::vector<std::string> args = {config.sessionProgram, "--session",
                                   "--host-key=" + config.hostKeyPath,
                                   "--grace=" + std::to_string(config.graceSeconds)};
  if (!config.usersPath.empty()) args.push_back("--users=" + config.usersPath);
  // A refused connection still gets a process, since only that one speaks SSH and can tell the
  // reason.
  if (!refusal.empty()) args.push_back("--refuse=" + refusal);
  c.pid = Spawn(args, fd, pair[1]);
  close(fd);
  // The door must not keep the child's end open: its closing is how Run learns that the process
  // has ended.
  close(pair[1]);
  c.control = pair[0];
  if (c.pid < 0) {
    if (c.counted) limits.Leave(c.address);
    close(c.control);
    return;
  }
  if (!c.counted) ++refusing;
  if (!refusal.empty() && rooms.log) rooms.log("ssh: " + c.address + ": " + refusal);
  connections.push_back(std::move(c));
}

// Reads at most one ask and never blocks, so a slow session cannot hold up the others.
bool SshDoor::State::Answer(Connection& c) {
  std::string ask(512, '\0');
  const ssize_t n = recv(c.control, ask.data(), ask.size(), MSG_DONTWAIT);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
  if (n <= 0) return false;  // the connection's process has ended
  ask.resize(static_cast<size_t>(n));
  const std::string answer = SshDoorAnswerFor(ask, config, rooms, c.host);
  // If the process is already gone, MSG_NOSIGNAL prevents a SIGPIPE that could end the whole
  // server. The result is not needed: the next poll reports the hang-up.
  send(c.control, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  return true;
}

// Gives back the place and moves the pid to unreaped. The erase comes last because it ends the use
// of c and shifts the later connections down by one.
void SshDoor::State::Forget(size_t index) {
  Connection& c = connections[index];
  if (c.counted) {
    limits.Leave(c.address);
  } else {
    --refusing;
  }
  close(c.control);
  unreaped.push_back(c.pid);
  connections.erase(connections.begin() + static_cast<long>(index));
}

void SshDoor::State::Run() {
  std::vector<pollfd> polls;
  for (;;) {
    // Slot 0 is the wake pipe, slot 1 the listener, and slot i from 2 on is connections[i - 2].
    polls.assign({{wake[0], POLLIN, 0}, {listener, POLLIN, 0}});
    for (const Connection& c : connections) polls.push_back({c.control, POLLIN, 0});
    // A child's exit does not wake poll, so while some are unreaped it looks again every 500 ms;
    // otherwise it sleeps until something happens.
    const int ready = poll(polls.data(), polls.size(), unreaped.empty() ? -1 : 500);
    // Only our own children, by pid: the server's other children are not ours to reap.
    if (!config.reap) unreaped.clear();
    // ECHILD means that there is no such child left to wait for, so the pid is dropped as well.
    std::erase_if(unreaped, [](pid_t pid) {
      const pid_t r = waitpid(pid, nullptr, WNOHANG);
      return r == pid || (r < 0 && errno == ECHILD);
    });
    if (ready <= 0) continue;
    if (polls[0].revents) break;
    // Accept appends at the end, so the slots polled in this round still match their connections;
    // the new one is polled from the next round.
    if (polls[1].revents & POLLIN) Accept();
    // Goes backwards, because Forget shifts only the later connections, which have been dealt with
    // by then.
    for (size_t i = polls.size(); i-- > 2;) {
      const short r = polls[i].revents;
      // Waiting data comes before a hang-up, so a last ask is still read; the end then shows as a
      // recv of 0.
      if ((r & POLLIN) ? !Answer(connections[i - 2]) : (r & (POLLHUP | POLLERR)) != 0)
        Forget(i - 2);
    }
  }
}

SshDoor::SshDoor() : state_(std::make_unique<State>()) {}

SshDoor::~SshDoor() {
  Stop();
}

// The thread starts last, so after a failure there is none to join and Stop returns at once.
bool SshDoor::Start(const SshDoorConfig& config, SshDoorRooms rooms, std::string& error) {
  State& s = *state_;
  s.config = config;
  s.rooms = std::move(rooms);
  s.limits = SshDoorLimits(config.maxSessions, config.maxPerAddress);
  if (!config.usersPath.empty()) {
    std::ifstream in(config.usersPath, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // Parsed only to report a mistake at the start; the keys are dropped, and the session
    // processes get the file's path.
    std::vector<SshAllowedKey> keys;
    std::string why;
    if (!in) {
      error = "cannot read the SSH users file " + config.usersPath;
      return false;
    }
    if (!ParseSshUsers(text.str(), keys, why)) {
      error = config.usersPath + ": " + why;
      return false;
    }
  }
  if (access(config.sessionProgram.c_str(), X_OK) != 0) {
    error = "cannot find the SSH door's program " + config.sessionProgram;
    return false;
  }
  // The host key is made or checked by the SSH program itself: this one links no SSH.
  const pid_t maker = Spawn({config.sessionProgram, "--host-key=" + config.hostKeyPath}, -1, -1);
  int status = 0;
  if (maker < 0 || waitpid(maker, &status, 0) != maker || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    error = "the SSH host key " + config.hostKeyPath + " could not be made or read (see above)";
    return false;
  }
  addrinfo hints{}, *found = nullptr;
  hints.ai_socktype = SOCK_STREAM;
  // Only numeric addresses are taken, so the start never waits on a name lookup.
  hints.ai_flags = AI_NUMERICHOST | AI_PASSIVE;
  const std::string port = std::to_string(config.port);
  if (getaddrinfo(config.address.c_str(), port.c_str(), &hints, &found) != 0 || !found) {
    error = "not an address to listen on: " + config.address;
    return false;
  }
  s.listener = socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  // Lets a restarted server bind while old connections on the port are still in TIME_WAIT.
  setsockopt(s.listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  const bool bound = s.listener >= 0 && bind(s.listener, found->ai_addr, found->ai_addrlen) == 0 &&
                     listen(s.listener, 64) == 0;
  freeaddrinfo(found);
  if (!bound) {
    error = "cannot listen for SSH on " + config.address + " port " + port + ": " +
            std::strerror(errno);
    if (s.listener >= 0) close(s.listener);
    s.listener = -1;
    return false;
  }
  sockaddr_storage local{};
  socklen_t length = sizeof local;
  getsockname(s.listener, reinterpret_cast<sockaddr*>(&local), &length);
  // With port 0 the system has chosen one. The real number is stored before the thread starts, for
  // Port() and for the ssh commands shown.
  s.config.port =
      ntohs(local.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(local).sin6_port
                                        : reinterpret_cast<sockaddr_in&>(local).sin_port);
  if (pipe2(s.wake, O_CLOEXEC) != 0) {
    error = std::string("cannot start the SSH door: ") + std::strerror(errno);
    return false;
  }
  s.thread = std::thread([&s] { s.Run(); });
  return true;
}

int SshDoor::Port() const {
  return state_->config.port;
}

// A second call, or one without a successful Start, finds no thread and does nothing.
void SshDoor::Stop() {
  State& s = *state_;
  if (!s.thread.joinable()) return;
  const char stop = 1;
  (void)!write(s.wake[1], &stop, 1);
  // From here on the state is this thread's alone.
  s.thread.join();
  // Closing each connection's end tells it the server is going away.
  for (const Connection& c : s.connections) close(c.control);
  if (s.config.reap) {
    // Waits without a time limit until each session has exited.
    for (const Connection& c : s.connections) waitpid(c.pid, nullptr, 0);
    for (pid_t pid : s.unreaped) waitpid(pid, nullptr, WNOHANG);
  }
  s.connections.clear();
  s.unreaped.clear();
  close(s.listener);
  close(s.wake[0]);
  close(s.wake[1]);
  s.listener = -1;
}

}  // namespace tolv

// The game server with real processes on loopback: tolv --serve, its rooms' games, and clients
// speaking the room protocol over WebSocket.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "e2e/tmux_pane.hpp"
#include "hosts/remote/room_client.hpp"
#include "hosts/room/room_protocol.hpp"
#include "support/loopback.hpp"

namespace tolv {
namespace {

using namespace std::chrono_literals;

// A client of a room that keeps what the server told it.
class TestClient {
 public:
  TestClient(ClientLoop& loop, const std::string& link, std::string secret = "") {
    std::string error;
    EXPECT_TRUE(ParseRoomLink(link, link_, error)) << error;
    client_ = std::make_unique<RoomClient>(
        loop, link_,
        RoomClient::Handlers{[this, secret] {
                               send(room::EncodeHello({link_.token, secret, "test"}));
                             },
                             [this](const uint8_t* p, size_t n) {
                               std::lock_guard lock(mutex_);
                               room::ServerMessage m;
                               if (!room::DecodeServerMessage(p, n, screen_, m)) return;
                               if (auto* w = std::get_if<room::Welcome>(&m)) welcome_ = *w;
                               if (auto* r = std::get_if<room::RoomState>(&m)) state_ = *r;
                               if (auto* b = std::get_if<room::Bye>(&m))
                                 bye_ = static_cast<int>(b->reason);
                               if (std::holds_alternative<room::Restart>(m)) ++restarts_;
                               if (auto* p = std::get_if<room::Pong>(&m)) pong_ = p->stamp;
                               frames_ += std::holds_alternative<room::FrameApplied>(m);
                             },
                             [this](const std::string&) { closed_ = true; }});
    client_->start();
  }
  void send(room::Bytes b) { client_->send(std::move(b)); }
  void type(const std::string& text) {
    for (char c : text) send(room::EncodeKey({static_cast<uint8_t>(c), 0}));
  }
  // Waits until the server has taken everything sent before.
  void sync() {
    const uint64_t stamp = ++stamp_;
    send(room::EncodePing({stamp}));
    waitUntil([&] { return pong_ == stamp; }, "PONG");
  }
  std::string text() {
    std::lock_guard lock(mutex_);
    std::string s;
    for (int i = 0; i < room::kCells; ++i) {
      const uint8_t c = screen_.cells[i * 2];
      s += c >= 32 && c < 127 ? static_cast<char>(c) : ' ';
      if (i % room::kCols == room::kCols - 1) s += '\n';
    }
    return s;
  }
  room::Screen screen() {
    std::lock_guard lock(mutex_);
    return screen_;
  }
  room::RoomState state() {
    std::lock_guard lock(mutex_);
    return state_;
  }
  void waitUntil(const std::function<bool()>& done, const std::string& what) {
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (!done()) {
      ASSERT_LT(std::chrono::steady_clock::now(), until) << "waiting for " << what << "\n"
                                                         << text();
      std::this_thread::sleep_for(5ms);
    }
  }
  void waitText(const std::string& t) {
    waitUntil([&] { return text().find(t) != std::string::npos; }, "'" + t + "'");
  }
  room::Welcome welcome() {
    std::lock_guard lock(mutex_);
    return welcome_;
  }
  // Set on the loop's thread, read on the test's.
  std::atomic<int> bye_ = 0, restarts_ = 0, frames_ = 0;
  std::atomic<bool> closed_ = false;
  std::atomic<uint64_t> pong_ = 0;
  uint64_t stamp_ = 0;

 private:
  std::mutex mutex_;
  room::Welcome welcome_;
  room::RoomState state_;
  RoomLink link_;
  room::Screen screen_;
  std::unique_ptr<RoomClient> client_;
};

// Sends one request and reads until the header's end.
std::string HttpHead(int port, const std::string& request) {
  const int fd = test::ConnectLoopback(port);
  if (fd < 0) return "";
  EXPECT_EQ(write(fd, request.data(), request.size()), static_cast<ssize_t>(request.size()));
  std::string got;
  char buf[1024];
  while (got.find("\r\n\r\n") == std::string::npos) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return got.substr(0, got.find("\r\n\r\n") + 2);
}

// The fields of a request's JSON answer of plain strings, e.g. POST /rooms.
std::map<std::string, std::string> Body(int port, const std::string& request) {
  const int fd = test::ConnectLoopback(port);
  std::map<std::string, std::string> fields;
  if (fd < 0) return fields;
  const std::string r = request +
                        " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n"
                        "Connection: close\r\n\r\n";
  EXPECT_EQ(write(fd, r.data(), r.size()), static_cast<ssize_t>(r.size()));
  std::string got;
  char buf[1024];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
  close(fd);
  for (size_t at = got.find("{\""); at != std::string::npos && at + 1 < got.size();) {
    const size_t k = at + 2, ke = got.find('"', k), v = ke + 3, ve = got.find('"', v);
    if (ke == std::string::npos || ve == std::string::npos) break;
    fields[got.substr(k, ke - k)] = got.substr(v, ve - v);
    at = ve + 1;
  }
  return fields;
}

class Server : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ =
        std::filesystem::temp_directory_path() / ("tolv-server-test-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    start(true);
    loop_.startThread();
  }
  void TearDown() override {
    stop(SIGTERM);
    if (HasFailure()) {
      std::ifstream log(dir_ / "server.log");
      std::cerr << "The server said:\n" << std::string((std::istreambuf_iterator<char>(log)), {});
    }
    std::filesystem::remove_all(dir_);
  }
  void start(bool newRoom) {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      const std::string log = (dir_ / "server.log").string();
      freopen(log.c_str(), "a", stderr);
      setenv("XDG_STATE_HOME", dir_.c_str(), 1);
      const char* tolv = std::getenv("TOLV_BINARY");
      // ASan's quarantine would hide what the server itself holds.
      const char* asan = std::getenv("ASAN_OPTIONS");
      setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":quarantine_size_mb=4").c_str(), 1);
      std::vector<std::string> args = {"tolv", "--serve",
                                       "--listen=127.0.0.1:" + std::to_string(port_)};
      if (newRoom) args.push_back("--new-room");
      args.push_back("--");
      args.insert(args.end(), gameArgs_.begin(), gameArgs_.end());
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(tolv, argv.data());
      _exit(127);
    }
    close(out[1]);
    if (!newRoom) {
      close(out[0]);
      return;
    }
    std::string text;
    char buf[512];
    while (text.find("Watch: ") == std::string::npos || text.back() != '\n') {
      const ssize_t n = read(out[0], buf, sizeof buf);
      ASSERT_GT(n, 0) << "the server printed no links";
      text.append(buf, n);
    }
    close(out[0]);
    play_ = text.substr(7, text.find('\n') - 7);
    watch_ = text.substr(text.find("Watch: ") + 7);
    watch_.pop_back();
    port_ = std::stoi(play_.substr(play_.rfind(':') + 1));
  }
  void stop(int sig) {
    if (pid_ <= 0) return;
    kill(pid_, sig);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  // A lock on the room's run, as its game's process holds it; taken once that process let it go.
  int holdRun() {
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir_)) {
      if (e.path().extension() != ".run") continue;
      const int fd = open(e.path().c_str(), O_RDONLY | O_CLOEXEC);
      if (fd >= 0 && flock(fd, LOCK_SH) == 0) return fd;
      if (fd >= 0) close(fd);
    }
    return -1;
  }
  // The room's game's process, found by its folder.
  pid_t roomPid() {
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
      // Read without exceptions: a process may end while it is looked at.
      const std::string s = e2e::ReadFile(e.path().string() + "/cmdline");
      std::error_code ec;
      const auto cwd = std::filesystem::read_symlink(e.path() / "cwd", ec);
      if (s.find("--room-fd=3") != std::string::npos && cwd.string().starts_with(dir_.string()))
        return std::stoi(e.path().filename().string());
    }
    return -1;
  }

  std::vector<std::string> gameArgs_ = {"f"};  // the rooms' games: fast
  std::filesystem::path dir_;
  pid_t pid_ = -1;
  int port_ = 0;
  std::string play_, watch_;
  ClientLoop loop_;
};

// Two players and a watcher: the names typed by each take their seats, the titles and the
// shared questions are the room owner's, a watcher's keys and another seat's never count, a
// killed game and a killed server come back at the very screen, and the game played on to its
// end leaves each player's entry in the server's top ten once.
TEST_F(Server, SeatsOwnersWatchersAndRestarts) {
  TestClient ann(loop_, play_), bob(loop_, play_), wat(loop_, watch_);
  ann.waitUntil([&] { return ann.welcome().member != 0; }, "WELCOME");
  bob.waitUntil([&] { return bob.welcome().member != 0; }, "WELCOME");
  EXPECT_EQ(ann.welcome().role, room::Role::Player);
  EXPECT_FALSE(ann.welcome().secret.empty());
  wat.waitUntil([&] { return wat.frames_ > 0; }, "the watcher's first frame");
  EXPECT_EQ(wat.welcome().role, room::Role::Watcher);

  // The titles wait for the room's owner, the first to come.
  ann.waitText("AnyKey-Continue");
  bob.type(" ");
  bob.sync();
  while (ann.text().find("Player Names") == std::string::npos) {
    ann.type(" ");
    ann.sync();
    std::this_thread::sleep_for(50ms);
  }
  ann.waitText("Player Names");
  ann.send(room::EncodeKey({0, 0x3d}));  // F3 clears the Spaces that came after the titles
  ann.type("Ann");
  // Ins: insert mode's half block reaches the others as the game shows it.
  ann.send(room::EncodeKey({0, 0x52}));
  wat.waitUntil([&] { return wat.screen().cursorShape == 0x0407; }, "the insert mode's cursor");
  ann.type("\r");
  ann.waitText("2:");
  wat.type("Wat");
  wat.sync();
  bob.type("Bob\r");
  ann.waitText("3:");
  EXPECT_NE(ann.text().find("Ann"), std::string::npos) << ann.text();
  EXPECT_NE(ann.text().find("Bob"), std::string::npos) << ann.text();
  EXPECT_EQ(ann.text().find("Wat"), std::string::npos) << ann.text();
  // Each seat is its typist's.
  ann.waitUntil(
      [&] {
        const room::RoomState s = ann.state();
        int seats = 0;
        for (const room::Member& m : s.members)
          seats += (m.id == ann.welcome().member && m.seat == 1) +
                   (m.id == bob.welcome().member && m.seat == 2);
        return seats == 2;
      },
      "the seats in ROOM");
  // An empty name ends the entry; "Play against the PC?" is the owner's.
  ann.type("\r");
  ann.waitText("Play against the PC?");
  bob.type("y");
  bob.sync();
  ann.type("n");
  ann.waitUntil(
      [&] {
        return ann.state().waiting == room::Waiting::Seat ||
               ann.text().find("Press") != std::string::npos;
      },
      "the game");
  while (ann.state().waiting != room::Waiting::Seat) {
    ann.type("\r");
    ann.sync();
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(ann.state().seat, 1);
  // At Ann's turn Bob's keys do nothing; hers move the mark on the board (a turn would show
  // nothing on a tolv of one colour).
  std::this_thread::sleep_for(200ms);
  const room::Screen before = ann.screen();
  bob.send(room::EncodeKey({0, 0x4d}));  // Right
  bob.sync();
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(ann.screen(), before);
  ann.send(room::EncodeKey({0, 0x4d}));
  ann.waitUntil([&] { return !(ann.screen() == before); }, "the mark moved");

  // The room's game killed mid-turn: back at the same screen, for every client.
  std::this_thread::sleep_for(300ms);
  const room::Screen moved = ann.screen();
  const pid_t game = roomPid();
  ASSERT_GT(game, 0);
  kill(game, SIGKILL);
  ann.waitUntil([&] { return ann.restarts_ == 1; }, "RESTART");
  ann.waitUntil([&] { return roomPid() > 0 && roomPid() != game; }, "a new game process");
  wat.waitUntil([&] { return wat.screen() == moved; }, "the watcher's same screen");
  ann.waitUntil([&] { return ann.screen() == moved; }, "the same screen");

  // The server killed: a server started again takes the room up, and Ann comes back with her
  // secret as the same player. The killed server's room process may still be ending on a loaded
  // machine (the test holds the run's lock a while as it would): the new one waits for the run
  // rather than begin another game.
  const std::string secret = ann.welcome().secret;
  const uint64_t id = ann.welcome().member;
  stop(SIGKILL);
  const int held = holdRun();
  ASSERT_GE(held, 0);
  start(false);
  std::this_thread::sleep_for(500ms);
  close(held);
  TestClient again(loop_, play_, secret), bob2(loop_, play_, bob.welcome().secret);
  again.waitUntil([&] { return again.welcome().member == id; }, "the same member");
  again.waitUntil([&] { return again.screen() == moved; },
                  "the same screen after the server's restart");
  bob2.waitUntil([&] { return bob2.welcome().member == bob.welcome().member; }, "Bob again");

  // The game played on to its end, each turn by its seat's player and the rest by the owner:
  // the top ten the rooms share holds each player's entry once.
  const auto until = std::chrono::steady_clock::now() + 120s;
  while (again.bye_ == 0 && std::chrono::steady_clock::now() < until) {
    const room::RoomState st = again.state();
    const std::string t = again.text();
    const int frames = again.frames_;
    if (st.waiting == room::Waiting::Seat) {
      TestClient& p = st.seat == 1 ? again : bob2;
      if (t.find("Take a zero?") != std::string::npos) {
        p.type("n");
      } else if (t.find("End your turn?") != std::string::npos) {
        p.type("y");
      } else {
        p.send(room::EncodeKey({9, 0x0f}));  // Tab: the next empty hole
        p.type("\r");
      }
    } else if (st.waiting == room::Waiting::Owner) {
      again.type(t.find("Play again?") != std::string::npos ? "n" : "\r");
    } else {
      std::this_thread::sleep_for(20ms);
      continue;
    }
    // The answer shows before the next one is given.
    again.waitUntil([&] { return again.frames_ > frames || again.bye_ != 0; }, "the game's answer");
    std::this_thread::sleep_for(30ms);
  }
  EXPECT_EQ(again.bye_, static_cast<int>(room::ByeReason::Ended)) << again.text();
  std::ifstream scores(dir_ / "tolv-server" / "ZNTOLV.SCR", std::ios::binary);
  const std::string table((std::istreambuf_iterator<char>(scores)), {});
  const auto count = [&](const std::string& name) {
    size_t n = 0;
    for (size_t at = table.find(name); at != std::string::npos; at = table.find(name, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(table.size(), 240u);
  EXPECT_EQ(count("Ann"), 1u);
  EXPECT_EQ(count("Bob"), 1u);
}

// Bad clients cost only themselves: a malformed message, one over the size, and anything before
// HELLO are answered with BYE and a close, and the room's players go on.
TEST_F(Server, BadClientsCostOnlyThemselves) {
  TestClient ann(loop_, play_);
  ann.waitUntil([&] { return ann.frames_ > 0; }, "a frame");
  struct Case {
    const char* what;
    room::Bytes bytes;
  };
  const Case cases[] = {
      {"another version", {2, room::kKey, 'a', 0}},
      {"over the size", room::Bytes(600, 1)},
      {"bytes left over", {room::kVersion, room::kKey, 'a', 0, 0}},
  };
  for (const Case& c : cases) {
    TestClient bad(loop_, play_);
    bad.waitUntil([&] { return bad.frames_ > 0; }, "a frame");
    bad.send(c.bytes);
    bad.waitUntil([&] { return bad.bye_ == static_cast<int>(room::ByeReason::Malformed); }, c.what);
    bad.waitUntil([&] { return bad.closed_.load(); }, std::string(c.what) + ": the close");
  }
  // A flood: let go, the others not.
  TestClient flood(loop_, play_);
  flood.waitUntil([&] { return flood.frames_ > 0; }, "a frame");
  for (int i = 0; i < 400; ++i) flood.send(room::EncodeMouse({1, 1, 0}));
  flood.waitUntil([&] { return flood.closed_.load(); }, "the flood's close");
  TestClient noSuch(loop_,
                    "http://127.0.0.1:" + std::to_string(port_) + "/#play-AAAAAAAAAAAAAAAAAAAAAA");
  noSuch.waitUntil([&] { return noSuch.bye_ == static_cast<int>(room::ByeReason::NoSuchRoom); },
                   "no such room");
  ann.sync();
  EXPECT_FALSE(ann.closed_);
  EXPECT_EQ(ann.bye_, 0);
}

// The page shows "Play online" only when OPTIONS on the rooms answers so.
TEST_F(Server, RoomsAnswerOptions) {
  struct Case {
    const char* method;
    const char* status;
  };
  for (const Case& c : {Case{"OPTIONS", "HTTP/1.1 204 "}, Case{"GET", "HTTP/1.1 405 "}}) {
    const std::string head = HttpHead(port_, std::string(c.method) +
                                                 " /rooms HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                                 "Connection: close\r\n\r\n");
    EXPECT_TRUE(head.starts_with(c.status)) << c.method << ": " << head;
    EXPECT_NE(head.find("\r\nAllow: POST, OPTIONS\r\n"), std::string::npos) << head;
  }
}

// The rooms' games play demo games by themselves, changing the screen all the time.
class DemoServer : public Server {
 protected:
  DemoServer() { gameArgs_ = {"d", "f"}; }
};

// Resident memory of a process, in KiB.
long RssKib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  return -1;
}

// A client that says HELLO and then reads nothing costs only itself: the others of its room and
// of another room go on getting frames, the server's memory stays bounded, and it is let go.
TEST_F(DemoServer, AClientThatReadsNothingIsLetGo) {
  TestClient mate(loop_, watch_);
  const std::string otherRoom = Body(port_, "POST /rooms")["play"];
  ASSERT_FALSE(otherRoom.empty());
  TestClient other(loop_, otherRoom);
  mate.waitUntil([&] { return mate.frames_ > 0; }, "a frame");
  other.waitUntil([&] { return other.frames_ > 0; }, "a frame in the other room");

  // The smallest receive buffer: what it does not read backs up into the server at once.
  const int silent = test::ConnectLoopback(port_, 1);
  ASSERT_GE(silent, 0);
  const std::string upgrade =
      "GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
  ASSERT_EQ(write(silent, upgrade.data(), upgrade.size()), static_cast<ssize_t>(upgrade.size()));
  std::string answer;
  for (char c; answer.find("\r\n\r\n") == std::string::npos && read(silent, &c, 1) == 1;)
    answer += c;
  ASSERT_TRUE(answer.starts_with("HTTP/1.1 101 ")) << answer;
  const size_t at = play_.find("#play-") + 6;
  const room::Bytes hello = room::EncodeHello({play_.substr(at), "", "test"});
  room::Bytes frame = {0x82, static_cast<uint8_t>(0x80 | hello.size()), 0, 0, 0, 0};  // mask 0
  frame.insert(frame.end(), hello.begin(), hello.end());
  ASSERT_EQ(write(silent, frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));

  const long before = RssKib(pid_);
  long most = before;
  const auto letGo = [&] {
    std::ifstream log(dir_ / "server.log");
    return std::string((std::istreambuf_iterator<char>(log)), {}).find("reads nothing let go") !=
           std::string::npos;
  };
  const auto until = std::chrono::steady_clock::now() + 90s;
  while (!letGo()) {
    ASSERT_LT(std::chrono::steady_clock::now(), until) << "the silent client is still held";
    const int mateFrames = mate.frames_, otherFrames = other.frames_;
    mate.waitUntil([&] { return mate.frames_ > mateFrames; }, "the room's next frame");
    other.waitUntil([&] { return other.frames_ > otherFrames; }, "the other room's next frame");
    most = std::max(most, RssKib(pid_));
    std::this_thread::sleep_for(100ms);
  }
  std::cerr << "the server's memory: " << before << " KiB, at most " << most << " KiB\n";
  EXPECT_LT(most - before, 16 * 1024) << "KiB more while the client read nothing";
  close(silent);
  // The room goes on.
  const int frames = mate.frames_;
  mate.waitUntil([&] { return mate.frames_ > frames; }, "a frame after");
  EXPECT_FALSE(mate.closed_);
}

std::string Text(const std::vector<std::string>& rows) {
  std::string s;
  for (const std::string& r : rows) s += r + "\n";
  return s;
}

// The terminal client in tmux: it plays the room, says "Reconnecting..." while its server is
// gone, comes back by itself to the same screen when a server is started again, and leaves on
// a quit signal with the terminal as it was.
TEST_F(Server, TerminalClientComesBackByItself) {
  if (!e2e::HaveTmux()) GTEST_SKIP() << "no tmux";
  e2e::TmuxPane pane(e2e::GameBinary() + " --join=" + e2e::Quote(play_));
  ASSERT_TRUE(pane.waitFor("AnyKey-Continue", 20000)) << Text(pane.screen());
  ASSERT_TRUE(e2e::TmuxPane::WaitUntil(
      [&] {
        if (pane.shows("Player Names")) return true;
        pane.keys("Space");
        std::this_thread::sleep_for(200ms);
        return false;
      },
      20000));
  std::this_thread::sleep_for(300ms);
  pane.keys("F3");
  pane.literal("Zub");
  ASSERT_TRUE(pane.waitFor("Zub", 10000)) << Text(pane.screen());
  const std::vector<std::string> before = pane.settled(300);

  stop(SIGKILL);
  ASSERT_TRUE(pane.waitFor("Reconnecting...", 10000)) << Text(pane.screen());
  start(false);
  ASSERT_TRUE(e2e::TmuxPane::WaitUntil([&] { return pane.screen() == before; }, 20000))
      << Text(pane.screen());

  // TERM, as a hang-up or Ctrl-C would (the pane's shell would take a Ctrl-C too).
  pid_t client = -1;
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    const std::string c = e2e::ReadFile(e.path().string() + "/cmdline");
    if (c.find("--join=" + play_) != std::string::npos && c.find("sh") != 0)
      client = std::stoi(e.path().filename().string());
  }
  ASSERT_GT(client, 0);
  kill(client, SIGTERM);
  EXPECT_EQ(pane.exitCode(10000), 0);
  EXPECT_TRUE(pane.modesRestored());
}

}  // namespace
}  // namespace tolv

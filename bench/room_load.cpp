// The game server under load, with real WebSocket clients on loopback: key to frame at another
// client of the same room, memory and CPU per room, bytes per frame against the terminal stream,
// one room with many watchers, and the time until clients show the screen again after a killed
// room's process and a killed server. Prints one line per figure.
//   room_load TOLV_SERVER TOLV [ROOMS...]   (default 1 100 1000)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "hosts/remote/room_client.hpp"
#include "hosts/room/room_protocol.hpp"
#include "hosts/terminal/terminal_caps.hpp"
#include "hosts/terminal/terminal_renderer.hpp"
#include "support/loopback.hpp"

using namespace tolv;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

std::string g_server, g_tolv, g_state;
int g_port = 0;
pid_t g_pid = -1;

void StartServer(bool again) {
  int out[2];
  if (pipe(out) != 0) std::exit(1);
  g_pid = fork();
  if (g_pid == 0) {
    dup2(out[1], 2);
    setenv("XDG_STATE_HOME", g_state.c_str(), 1);
    const std::string listen = "--listen=127.0.0.1:" + std::to_string(again ? g_port : 0);
    execl(g_server.c_str(), "tolv-server", ("--program=" + g_tolv).c_str(), listen.c_str(),
          "--max-rooms=5000", "--max-per-address=100000", "--", "f", nullptr);
    _exit(127);
  }
  close(out[1]);
  std::string text;
  char buf[256];
  while (text.find("listening on 127.0.0.1:") == std::string::npos || text.back() != '\n') {
    const ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, n);
  }
  // The rest of its lines are drained, so that it never blocks on them.
  std::thread([fd = out[0]] {
    char b[4096];
    FILE* log =
        std::getenv("TOLV_LOAD_LOG") ? std::fopen(std::getenv("TOLV_LOAD_LOG"), "a") : nullptr;
    for (ssize_t n; (n = read(fd, b, sizeof b)) > 0;)
      if (log) std::fwrite(b, 1, static_cast<size_t>(n), log), std::fflush(log);
    close(fd);
  }).detach();
  const size_t at = text.find("listening on 127.0.0.1:") + 23;
  g_port = std::atoi(text.c_str() + at);
}

using Made = test::MadeRoom;

// A room made on the server: the load stops where the server can make none.
Made MakeRoom() {
  Made made = test::MakeRoom(g_port);
  if (made.play.empty()) std::exit(1);
  return made;
}

struct Member {
  std::unique_ptr<RoomClient> client;
  std::mutex mutex;
  room::Screen screen;
  room::RoomState state;
  std::atomic<int> frames{0};
  std::atomic<uint64_t> bytes{0};
  std::atomic<bool> welcomed{false};
  Clock::time_point sentAt{};
  std::atomic<bool> waiting{false};
  std::vector<double>* latencies = nullptr;
  std::mutex* latencyMutex = nullptr;
  std::vector<room::Screen> kept;  // the screens shown, for the terminal stream's bytes
  bool keep = false;
};

void Connect(ClientLoop& loop, Member& m, const std::string& link, const std::string& secret) {
  RoomLink l;
  std::string error;
  if (!ParseRoomLink(link, l, error)) {
    std::fprintf(stderr, "room_load: %s\n", error.c_str());
    std::exit(1);
  }
  m.client = std::make_unique<RoomClient>(
      loop, l,
      RoomClient::Handlers{[&m, l, secret] {
                             m.client->send(room::EncodeHello({l.token, secret, "bench"}));
                           },
                           [&m](const uint8_t* p, size_t n) {
                             std::lock_guard lock(m.mutex);
                             room::ServerMessage msg;
                             if (!room::DecodeServerMessage(p, n, m.screen, msg)) return;
                             if (std::holds_alternative<room::Welcome>(msg)) m.welcomed = true;
                             if (auto* s = std::get_if<room::RoomState>(&msg)) m.state = *s;
                             if (std::holds_alternative<room::FrameApplied>(msg)) {
                               ++m.frames;
                               m.bytes += n;
                               if (m.keep) m.kept.push_back(m.screen);
                             }
                           },
                           [](const std::string&) {}});
  m.client->start();
}

template <typename F>
bool WaitFor(F done, std::chrono::seconds most) {
  const auto until = Clock::now() + most;
  while (!done()) {
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

struct Room {
  Made made;
  Member owner, other;
};

// Every room to its names entry, where a key changes the screen and another takes it back.
void ToNamesEntry(std::vector<std::unique_ptr<Room>>& rooms) {
  for (int round = 0; round < 200; ++round) {
    int left = 0;
    for (auto& r : rooms) {
      room::Waiting w;
      {
        std::lock_guard lock(r->owner.mutex);
        w = r->owner.state.waiting;
      }
      if (w != room::Waiting::NamesEntry) {
        ++left;
        r->owner.client->send(room::EncodeKey({' ', 0x39}));
      }
    }
    if (left == 0) break;
    std::this_thread::sleep_for(300ms);
  }
  for (auto& r : rooms) r->owner.client->send(room::EncodeKey({0, 0x3d}));  // F3: an empty field
  std::this_thread::sleep_for(500ms);
}

void Percentiles(const char* what, std::vector<double> v) {
  if (v.empty()) {
    std::printf("%s: no samples\n", what);
    return;
  }
  std::sort(v.begin(), v.end());
  std::printf("%s: median %.2f ms, p99 %.2f ms (%zu keys)\n", what, v[v.size() / 2],
              v[std::min(v.size() - 1, v.size() * 99 / 100)], v.size());
}

// Key to frame at the other client: each room's owner types a letter, then Backspace, a key a
// second; the time until the other client's next frame.
std::vector<double> KeyToFrame(std::vector<std::unique_ptr<Room>>& rooms, Member& observer0,
                               std::vector<Member*> observers, int seconds) {
  (void)observer0;
  std::vector<double> latencies;
  const size_t n = rooms.size();
  const auto start = Clock::now();
  std::vector<int> framesBefore(n);
  std::vector<Clock::time_point> sent(n);
  std::vector<bool> pending(n, false);
  for (int tick = 0; Clock::now() - start < std::chrono::seconds(seconds); ++tick) {
    // The rooms take turns through the second.
    for (size_t i = 0; i < n; ++i) {
      const auto due =
          start + std::chrono::milliseconds(static_cast<int64_t>(1000 * (tick + double(i) / n)));
      for (size_t j = 0; j < n; ++j) {
        if (pending[j] && observers[j]->frames.load() > framesBefore[j]) {
          latencies.push_back(Ms(Clock::now() - sent[j]));
          pending[j] = false;
        }
      }
      while (Clock::now() < due) {
        for (size_t j = 0; j < n; ++j)
          if (pending[j] && observers[j]->frames.load() > framesBefore[j]) {
            latencies.push_back(Ms(Clock::now() - sent[j]));
            pending[j] = false;
          }
        std::this_thread::sleep_for(std::chrono::microseconds(100));
      }
      if (pending[i]) continue;  // no frame yet: it counts as lost below
      framesBefore[i] = observers[i]->frames.load();
      sent[i] = Clock::now();
      pending[i] = true;
      rooms[i]->owner.client->send(tick % 2 ? room::EncodeKey({8, 0x0e})
                                            : room::EncodeKey({'a', 0x1e}));
    }
  }
  return latencies;
}

long Pss(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with("Pss:")) return std::atol(line.c_str() + 4);
  return 0;
}

std::vector<pid_t> RoomPids() {
  std::vector<pid_t> pids;
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    std::ifstream cmd(e.path() / "cmdline");
    std::string s((std::istreambuf_iterator<char>(cmd)), {});
    std::error_code ec;
    const auto cwd = std::filesystem::read_symlink(e.path() / "cwd", ec);
    if (s.find("--room-fd=3") != std::string::npos && cwd.string().starts_with(g_state))
      pids.push_back(std::atoi(e.path().filename().c_str()));
  }
  return pids;
}

// CPU time a process has had, from the scheduler's nanoseconds: a waiting room takes far less
// than the clock tick that utime and stime count in.
double CpuSeconds(pid_t pid) {
  double ns = 0;
  std::error_code ec;
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& t : std::filesystem::directory_iterator(tasks, ec)) {
    std::ifstream in(t.path() / "schedstat");
    double onCpu = 0;
    if (in >> onCpu) ns += onCpu;
  }
  return ns / 1e9;
}

double TerminalBytes(const std::vector<room::Screen>& screens) {
  TerminalRenderer r;
  r.caps = ReadTerminalCaps();
  r.caps.mode = ColourMode::Palette256;
  r.caps.utf8 = true;
  r.setSize(TerminalRenderer::kRows, TerminalRenderer::kCols);
  size_t total = 0;
  bool first = true;
  for (const room::Screen& s : screens) {
    Frame f;
    f.cells = s.cells.data();
    f.cursorRow = s.cursorRow;
    f.cursorCol = s.cursorCol;
    f.cursorShape = s.cursorShape;
    f.cursorVisible = room::CursorVisible(s);
    f.border = s.border;
    // The first draws what the client held before: only the changes after it count.
    r.draw(f, first, false);
    if (!first) total += r.out.size();
    first = false;
    r.out.clear();
  }
  return screens.size() > 1 ? double(total) / double(screens.size() - 1) : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: room_load TOLV_SERVER TOLV [ROOMS...]\n");
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure as it is taken
  setenv("TERM", "xterm-256color", 1);  // the terminal stream the frames are set against
  g_server = argv[1];
  g_tolv = argv[2];
  std::vector<int> counts;
  for (int i = 3; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
  if (counts.empty()) counts = {1, 100, 1000};
  g_state = std::filesystem::temp_directory_path() / ("tolv-room-load-" + std::to_string(getpid()));
  std::filesystem::create_directories(g_state);
  StartServer(false);
  ClientLoop loop;
  loop.startThread();

  std::vector<std::unique_ptr<Room>> rooms;
  for (const int count : counts) {
    while (static_cast<int>(rooms.size()) < count) {
      auto r = std::make_unique<Room>();
      r->made = MakeRoom();
      Connect(loop, r->owner, r->made.play, r->made.secret);
      Connect(loop, r->other, r->made.play, "");
      rooms.push_back(std::move(r));
    }
    WaitFor(
        [&] {
          for (auto& r : rooms)
            if (!r->owner.welcomed || !r->other.welcomed) return false;
          return true;
        },
        120s);
    ToNamesEntry(rooms);
    std::vector<Member*> observers;
    for (auto& r : rooms) observers.push_back(&r->other);
    rooms[0]->other.keep = true;
    const uint64_t bytes0 = rooms[0]->other.bytes;
    const int frames0 = rooms[0]->other.frames;
    const auto lat = KeyToFrame(rooms, rooms[0]->other, observers, count >= 1000 ? 20 : 10);
    char what[128];
    std::snprintf(what, sizeof what, "key to frame at another client, %d rooms playing", count);
    Percentiles(what, lat);
    if (count == counts.front()) {
      std::lock_guard lock(rooms[0]->other.mutex);
      const int frames = rooms[0]->other.frames - frames0;
      const double perFrame = frames ? double(rooms[0]->other.bytes - bytes0) / frames : 0;
      const double term = double(TerminalBytes(rooms[0]->other.kept));
      std::printf(
          "bytes a client receives per frame, a letter typed and taken back: %.1f (the terminal "
          "stream for the same frames: %.1f)\n",
          perFrame, term);
    }
    rooms[0]->other.keep = false;

    // Memory: the server's share and the rooms' processes, PSS.
    const std::vector<pid_t> pids = RoomPids();
    long total = Pss(g_pid);
    for (const pid_t p : pids) total += Pss(p);
    std::printf("memory per room, %d rooms (server share + room process, PSS): %.2f MB\n", count,
                total / 1024.0 / std::max<size_t>(1, rooms.size()));
    constexpr int kWaitingSeconds = 60;
    // CPU while every room waits: over a minute, the longest a waiting room sleeps at once.
    std::this_thread::sleep_for(1s);
    const double server0 = CpuSeconds(g_pid);
    double rooms0 = 0;
    for (const pid_t p : pids) rooms0 += CpuSeconds(p);
    std::this_thread::sleep_for(kWaitingSeconds * 1s);
    const double server = CpuSeconds(g_pid) - server0;
    double roomsCpu = -rooms0;
    for (const pid_t p : pids) roomsCpu += CpuSeconds(p);
    std::printf(
        "CPU of %d rooms waiting at the names entry, over %d s: %.2f %% of one core (the "
        "server %.2f %%, the rooms' processes %.2f %%)\n",
        count, kWaitingSeconds, (server + roomsCpu) / kWaitingSeconds * 100,
        server / kWaitingSeconds * 100, roomsCpu / kWaitingSeconds * 100);
  }

  // One room with 1,000 watchers: its players' key to frame.
  {
    std::vector<std::unique_ptr<Room>> one;
    auto r = std::make_unique<Room>();
    r->made = MakeRoom();
    Connect(loop, r->owner, r->made.play, r->made.secret);
    Connect(loop, r->other, r->made.play, "");
    one.push_back(std::move(r));
    std::vector<std::unique_ptr<Member>> watchers;
    for (int i = 0; i < 1000; ++i) {
      watchers.push_back(std::make_unique<Member>());
      Connect(loop, *watchers.back(), one[0]->made.watch, "");
    }
    WaitFor(
        [&] {
          for (auto& w : watchers)
            if (!w->welcomed) return false;
          return one[0]->owner.welcomed && one[0]->other.welcomed;
        },
        120s);
    ToNamesEntry(one);
    const std::vector<double> lat = KeyToFrame(one, one[0]->other, {&one[0]->other}, 30);
    Percentiles("key to frame at the other player, one room with 1000 watchers", lat);

    // A killed room's process: until every client shows the same screen again.
    std::this_thread::sleep_for(500ms);
    room::Screen before;
    {
      std::lock_guard lock(one[0]->other.mutex);
      before = one[0]->other.screen;
    }
    // Find the room's process by the room's folder: the newest room is the one here.
    pid_t newest = -1;
    std::filesystem::file_time_type t{};
    for (const pid_t p : RoomPids()) {
      std::error_code ec;
      const auto cwd = std::filesystem::read_symlink("/proc/" + std::to_string(p) + "/cwd", ec);
      const auto w = std::filesystem::last_write_time(cwd, ec);
      if (newest < 0 || w > t) {
        newest = p;
        t = w;
      }
    }
    // Back: every client has been sent a frame by the game started again, and shows the screen.
    std::vector<int> framesAt;
    for (auto& w : watchers) framesAt.push_back(w->frames);
    const int otherAt = one[0]->other.frames;
    const auto killedAt = Clock::now();
    kill(newest, SIGKILL);
    const bool back = WaitFor(
        [&] {
          for (size_t i = 0; i < watchers.size(); ++i) {
            std::lock_guard lock(watchers[i]->mutex);
            if (!(watchers[i]->screen == before) || watchers[i]->frames <= framesAt[i])
              return false;
          }
          std::lock_guard lock(one[0]->other.mutex);
          return one[0]->other.screen == before && one[0]->other.frames > otherAt;
        },
        30s);
    std::printf(
        "a killed room's process: its 1002 clients show the same screen again after %.0f ms%s\n",
        Ms(Clock::now() - killedAt), back ? "" : " (not all did)");
  }

  // A killed server: a client coming back with its secret sees the same screen.
  {
    Room& r = *rooms[0];
    room::Screen before;
    {
      std::lock_guard lock(r.other.mutex);
      before = r.other.screen;
    }
    const auto killedAt = Clock::now();
    kill(g_pid, SIGKILL);
    waitpid(g_pid, nullptr, 0);
    StartServer(true);
    Member again;
    Connect(loop, again, r.made.play, r.made.secret);
    const bool back = WaitFor(
        [&] {
          std::lock_guard lock(again.mutex);
          return again.frames > 0 && again.screen == before;
        },
        60s);
    std::printf(
        "a killed server (%zu rooms), started again: a client shows the same screen after %.0f "
        "ms%s\n",
        rooms.size(), Ms(Clock::now() - killedAt), back ? "" : " (it did not)");
    again.client->close();
  }
  for (auto& r : rooms) {
    r->owner.client->close();
    r->other.client->close();
  }
  kill(g_pid, SIGTERM);
  waitpid(g_pid, nullptr, 0);
  std::error_code ec;
  std::filesystem::remove_all(g_state, ec);
  std::fflush(stdout);
  _exit(0);
}

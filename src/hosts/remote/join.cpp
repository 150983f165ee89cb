/*
 * Plays in a room over the network: shows the room's screen on the local display and sends the
 * local keys and clicks to it. The client's handlers only queue events under a mutex and, where
 * there is a pipe, write a byte to wake the terminal's pump. One loop in JoinRoom does the rest:
 * it pumps the display, sends the input, takes the queued events, connects again when a retry is
 * due and redraws if something changed. The display is thus used only from the caller's thread.
 */
#include "hosts/remote/join.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <random>

#include "hosts/remote/room_client.hpp"
#include "hosts/room/room_protocol.hpp"
#include "hosts/terminal/terminal_host.hpp"

namespace tolv {

namespace {

using namespace std::chrono;

// How often a display that cannot wake on the network (the window) is pumped: the latest a frame
// from the network waits to be drawn there.
constexpr int kPumpMs = 4;
// The waits double from one failure to the next: 250, 500, 1000, 2000, 4000, then 8000 ms from
// there on.
constexpr int kFirstRetryMs = 250, kLastRetryMs = 8000;

// bytes is filled for a Message only and why for a Closed only.
struct Event {
  enum Kind { Open, Message, Closed } kind;
  std::vector<uint8_t> bytes;
  std::string why;
};

// What the display's pump brings: keys, clicks and a quit request.
class Collect final : public InputSink {
 public:
  // Encoded for the network at once, into the same list as the clicks, so the room gets both in
  // the order they were made.
  void keyEvent(uint8_t ch, uint8_t scan) override { keys.push_back(room::EncodeKey({ch, scan})); }
  void mouseEvent(int col, int row, int buttons) override {
    keys.push_back(room::EncodeMouse({col, row, buttons}));
    lastKey = 0;
  }
  void quitEvent(int exitCode) override {
    quit = true;
    code = exitCode;
  }
  std::vector<room::Bytes> keys;
  uint8_t lastKey = 0;
  bool quit = false;
  int code = 0;
};

// A steady clock, so setting the computer's time neither hurries nor delays a retry.
int64_t NowMs() {
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The screen with a line across its top row, for what the client is doing meanwhile.
room::Screen WithNotice(room::Screen s, const std::string& notice) {
  // Centred: on 80 columns a notice of 13 characters starts at column 33. One wider than the row
  // gives a negative start and loses both its ends. s is a copy, so the room's own top row comes
  // back once the notice is gone.
  const int start = (room::kCols - static_cast<int>(notice.size())) / 2;
  for (int c = 0; c < room::kCols; ++c) {
    const int i = c - start;
    s.cells[c * 2] =
        i >= 0 && i < static_cast<int>(notice.size()) ? static_cast<uint8_t>(notice[i]) : ' ';
    s.cells[c * 2 + 1] = 0x70;
  }
  return s;
}

// Builds a line such as "A (you) *, B (away) | seat 2's turn | 1 watching", where the star marks
// the owner. me is 0 until the room's welcome has named this member.
std::string Who(const room::RoomState& r, uint64_t me) {
  std::string line;
  for (const room::Member& m : r.members) {
    if (!line.empty()) line += ", ";
    line += m.name.empty() ? "(no seat)" : m.name;
    if (m.id == me) line += " (you)";
    if (m.flags & room::kMemberOwner) line += " *";
    if (!(m.flags & room::kMemberConnected)) line += " (away)";
  }
  switch (r.waiting) {
    case room::Waiting::Owner:
      line += " | waiting for the room's owner";
      break;
    case room::Waiting::Seat:
    case room::Waiting::NamesEntry: {
      std::string name;
      for (const room::Member& m : r.members)
        if (m.seat == r.seat) name = m.name;
      line += r.waiting == room::Waiting::Seat ? " | seat " + std::to_string(r.seat) + "'s turn"
                                               : " | names entry: seat " + std::to_string(r.seat);
      break;
    }
    case room::Waiting::Nobody:
      break;
  }
  if (r.watchers) line += " | " + std::to_string(r.watchers) + " watching";
  return line;
}

}  // namespace

// terminal may be null, for a display that cannot be woken. Returns 0 when the player leaves or
// the room has ended, and 1 for another final goodbye.
int JoinRoom(Host& display, TerminalHost* terminal, const RoomLink& link,
             const std::string& givenSecret, const std::string& kind) {
  ClientLoop loop;
  loop.startThread();
  std::mutex mutex;
  std::deque<Event> events;
  // The terminal's pump wakes when the network brings something; the window's is pumped often.
  int wake[2] = {-1, -1};
  // Non-blocking at both ends: a full pipe must not stall the thread that pushes, and the drain
  // below must stop when the pipe is empty. If no pipe can be made, wake stays -1 and the loop
  // falls back to the short pump.
  if (terminal && pipe2(wake, O_CLOEXEC | O_NONBLOCK) == 0) terminal->alsoWakeOn(wake[0]);
  const auto push = [&](Event e) {
    std::lock_guard lock(mutex);
    events.push_back(std::move(e));
    if (wake[1] >= 0) (void)!write(wake[1], "", 1);
  };
  std::unique_ptr<RoomClient> client;
  const auto connect = [&] {
    // Also destroys the previous client, once the new one has been made.
    client =
        std::make_unique<RoomClient>(loop, link,
                                     RoomClient::Handlers{[&] {
                                                            push({Event::Open, {}, {}});
                                                          },
                                                          [&](const uint8_t* p, size_t n) {
                                                            push({Event::Message, {p, p + n}, {}});
                                                          },
                                                          [&](const std::string& why) {
                                                            push({Event::Closed, {}, why});
                                                          }});
    client->start();
  };

  std::string secret = givenSecret;
  room::Screen screen;
  bool haveScreen = false, up = false, dirty = true, watcher = link.watch;
  uint64_t me = 0;
  int retryMs = kFirstRetryMs;
  int64_t retryAt = -1;
  std::string notice = "Connecting...", farewell;
  int code = 0;
  std::mt19937 jitter(static_cast<unsigned>(NowMs()));
  connect();

  for (;;) {
    Collect in;
    // With the pipe a wait may last a second, since an event ends it early; without it an event is
    // noticed only when the wait is over.
    int64_t until = NowMs() + (wake[0] >= 0 ? 1000 : kPumpMs);
    if (retryAt >= 0) until = std::min(until, retryAt);
    display.pump(in, until, true);
    if (wake[0] >= 0) {
      char drain[256];
      // Drained before the events are taken: a byte written after this wakes the next pump. The
      // other way round, an event queued in between could lose its wake and lie there for up to a
      // second.
      while (read(wake[0], drain, sizeof drain) > 0) {
      }
    }
    if (in.quit) break;
    for (room::Bytes& k : in.keys) {
      if (watcher) {
        // A watcher's keys never count; Esc or Q leaves.
        room::ClientMessage m;
        // The input was encoded when it was collected, so it is decoded again to see which key it
        // was.
        if (room::DecodeClientMessage(k.data(), k.size(), m)) {
          if (auto* key = std::get_if<room::Key>(&m);
              key && (key->ch == 27 || key->ch == 'q' || key->ch == 'Q'))
            in.quit = true;
        }
        continue;
      }
      // Keys pressed while the connection is down are dropped, not kept for the next one.
      if (up) client->send(std::move(k));
    }
    if (in.quit) break;

    std::deque<Event> now;
    {
      std::lock_guard lock(mutex);
      // Swapped out whole, so the lock is not held while the events are worked through.
      now.swap(events);
    }
    bool leave = false;
    for (Event& e : now) {
      if (e.kind == Event::Open) {
        // The hello goes out before up is set, so no key can come ahead of it. secret may be newer
        // here than the one given, if an earlier welcome brought one.
        client->send(room::EncodeHello({link.token, secret, kind}));
        up = true;
      } else if (e.kind == Event::Closed) {
        up = false;
        notice = "Reconnecting...";
        dirty = true;
        // Up to half the wait is added at random, so that clients dropped together do not all
        // return at once: the first retry comes after 250 to 375 ms, the next after 500 to 750.
        retryAt =
            NowMs() + retryMs + static_cast<int>(jitter() % static_cast<unsigned>(retryMs / 2 + 1));
        retryMs = std::min(retryMs * 2, kLastRetryMs);
      } else {
        room::ServerMessage m;
        // A frame's contents arrive through screen, which is handed to the decoder; a message that
        // does not decode is skipped.
        if (!room::DecodeServerMessage(e.bytes.data(), e.bytes.size(), screen, m)) continue;
        if (auto* w = std::get_if<room::Welcome>(&m)) {
          // The room's answer decides the role, whatever the link asked for.
          watcher = w->role == room::Role::Watcher;
          me = w->member;
          if (!w->secret.empty()) secret = w->secret;
          // Reset by a welcome and not by the mere opening, so a room that accepts connections and
          // drops them at once still meets growing waits.
          retryMs = kFirstRetryMs;
        } else if (std::holds_alternative<room::FrameApplied>(m)) {
          haveScreen = true;
          // The notice stays over the old screen until a new frame is there, not just a
          // connection.
          notice.clear();
          dirty = true;
        } else if (auto* t = std::get_if<room::Tone>(&m)) {
          display.speaker(t->hz);
        } else if (auto* r = std::get_if<room::RoomState>(&m)) {
          if (terminal) terminal->setStatusLine(Who(*r, me));
        } else if (std::holds_alternative<room::Restart>(m)) {
          notice = "The room's game is starting again...";
          dirty = true;
        } else if (auto* b = std::get_if<room::Bye>(&m)) {
          if (b->reason == room::ByeReason::Stopping || b->reason == room::ByeReason::TooSlow) {
            continue;  // the close follows; then it connects again
          }
          // Kept until the display has shut down, as the line goes to stderr.
          farewell = b->line;
          code = b->reason == room::ByeReason::Ended ? 0 : 1;
          leave = true;
        }
      }
    }
    if (leave) break;
    if (!up && retryAt >= 0 && NowMs() >= retryAt) {
      // Cleared first, so one closing leads to one new connection.
      retryAt = -1;
      connect();
    }
    if (dirty) {
      dirty = false;
      // f.cells points into shown, which must therefore live until present returns.
      const room::Screen shown = notice.empty() ? screen : WithNotice(screen, notice);
      (void)haveScreen;
      Frame f;
      f.cells = shown.cells.data();
      f.cursorRow = shown.cursorRow;
      f.cursorCol = shown.cursorCol;
      // The cursor is hidden under a notice: the next line reads this bit as not visible.
      f.cursorShape = notice.empty() ? shown.cursorShape : 0x2000;
      f.cursorVisible = (f.cursorShape & 0x2000) == 0;
      f.border = shown.border;
      f.mouseVisible = shown.pointerVisible;
      f.mouseRow = shown.pointerRow;
      f.mouseCol = shown.pointerCol;
      f.monochrome = shown.monochrome;
      display.present(f);
    }
  }
  // The client goes first, as its handlers use the queue and the pipe; then the terminal forgets
  // the pipe before its ends are closed.
  if (client) client->close();
  client.reset();
  if (terminal) terminal->alsoWakeOn(-1);
  for (const int fd : wake)
    if (fd >= 0) close(fd);
  // Ends a tone that the room had left sounding.
  display.speaker(0);
  display.shutdown();
  if (!farewell.empty()) std::fprintf(stderr, "tolv: %s\n", farewell.c_str());
  return code;
}

}  // namespace tolv

#include "hosts/room/room_host.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "hosts/system_time.hpp"
#include "platform/cp437.hpp"

namespace tolv {

namespace {

// Frames go out at most this often; the newest is what counts (the server sends each client the
// difference from what it holds), so an animation costs no more than this many packets.
constexpr int64_t kFrameIntervalMs = 10;

room::Waiting WaitOf(InputFor kind) {
  switch (kind) {
    case InputFor::Everyone:
      return room::Waiting::Owner;
    case InputFor::Seat:
      return room::Waiting::Seat;
    case InputFor::NamesEntry:
      return room::Waiting::NamesEntry;
    case InputFor::Nobody:
      break;
  }
  return room::Waiting::Nobody;
}

}  // namespace

RoomHost::RoomHost(int fd) : fd_(fd) {}

void RoomHost::serverGone() {
  // What the program showed and told rests on records already in its journal (they go out before
  // anything leaves the process): ending here leaves the run unfinished, to be taken up at that
  // screen by the server's next start.
  _exit(quitCode_);
}

void RoomHost::send(const room::Bytes& message) {
  for (;;) {
    const ssize_t n = ::send(fd_, message.data(), message.size(), MSG_NOSIGNAL);
    if (n >= 0) return;
    if (errno == EINTR) continue;
    serverGone();
  }
}

void RoomHost::present(const Frame& f) {
  // The program shows page 0 at every poll: one that changed nothing is let go at once.
  if (anySent_ && f.cellWrites != 0 && f.cellWrites == cellWrites_ && !pending_ &&
      f.cursorRow == shown_.cursorRow && f.cursorCol == shown_.cursorCol &&
      f.cursorShape == shown_.cursorShape && f.border == shown_.border &&
      f.mouseVisible == shown_.pointerVisible && f.mouseRow == shown_.pointerRow &&
      f.mouseCol == shown_.pointerCol && f.monochrome == shown_.monochrome) {
    return;
  }
  room::Screen s = shown_;
  if (f.cellWrites == 0 || f.cellWrites != cellWrites_)
    std::copy(f.cells, f.cells + s.cells.size(), s.cells.begin());
  cellWrites_ = f.cellWrites;
  s.cursorRow = f.cursorRow;
  s.cursorCol = f.cursorCol;
  s.cursorShape = f.cursorShape;
  s.border = f.border;
  s.pointerVisible = f.mouseVisible;
  s.pointerRow = f.mouseRow;
  s.pointerCol = f.mouseCol;
  s.monochrome = f.monochrome;
  if (s == shown_ && anySent_) return;
  shown_ = s;
  pending_ = true;
  if (now() - lastSendMs_ >= kFrameIntervalMs) flush();
}

void RoomHost::flush() {
  if (pending_ || !anySent_) {
    if (!anySent_ || !(shown_ == sent_))
      send(room::EncodeFrame(shown_, anySent_ ? &sent_ : nullptr));
    sent_ = shown_;
    anySent_ = true;
    pending_ = false;
    lastSendMs_ = now();
  }
  if (waitPending_) {
    if (!(wait_ == waitSent_)) send(room::EncodeWaiting(wait_));
    waitSent_ = wait_;
    waitPending_ = false;
  }
}

void RoomHost::pump(InputSink& in, int64_t deadlineMs, bool untilEvent) {
  bool held = false;  // a change of the buttons went in: the rest waits for the next pump
  int64_t t = now();
  for (;;) {
    if (pending_ && t - lastSendMs_ >= kFrameIntervalMs) flush();
    if (waitPending_) flush();
    bool got = false;
    // The socket was found empty in this very millisecond (a poll that timed out, a read): a
    // pump that follows at once does not ask again; what comes meanwhile waits at most for the
    // next pump, and a pump that waits sees it at once.
    while (!held && t != emptyAtMs_) {
      uint8_t buf[room::kMaxClientMessage + 1];
      const ssize_t n = recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
      if (n == 0) serverGone();
      if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
          emptyAtMs_ = t;
          break;
        }
        if (errno == EINTR) break;
        serverGone();
      }
      room::RoomInput m;
      // The server checks what it passes on; anything else is passed over.
      if (!room::DecodeRoomInput(buf, static_cast<size_t>(n), m)) continue;
      if (auto* k = std::get_if<room::Key>(&m)) {
        in.keyEvent(k->ch, k->scan);
      } else if (auto* p = std::get_if<room::Mouse>(&m)) {
        in.mouseEvent(p->col, p->row, p->buttons);
        held = true;  // the PC reads the buttons as they are now: one change per pump
      } else {
        quitCode_ = std::get<room::Quit>(m).code;
        serverGone();
      }
      got = true;
    }
    if (got) t = now();
    if ((untilEvent && got) || t >= deadlineMs) return;
    int64_t wait = deadlineMs - t;
    if (pending_) wait = std::min(wait, std::max<int64_t>(0, lastSendMs_ + kFrameIntervalMs - t));
    struct pollfd p {
      fd_, static_cast<short>(held ? 0 : POLLIN), 0
    };
    const int ready = poll(&p, 1, static_cast<int>(std::min<int64_t>(wait, 60000)));
    t = now();
    emptyAtMs_ = ready == 0 && !held ? t : -1;
    // What is left to read comes first, and then recv tells the end.
    if ((p.revents & (POLLHUP | POLLERR)) && held) serverGone();
  }
}

int64_t RoomHost::now() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

LocalTime RoomHost::localTime() {
  return SystemLocalTime();
}

void RoomHost::speaker(unsigned hz) {
  flush();  // the frame the tone belongs to first
  send(room::EncodeTone({hz}));
}

void RoomHost::shutdown() {
  flush();
}

void RoomHost::waitingFor(InputFor kind, int seat, const std::string& name) {
  const room::Waiting w = WaitOf(kind);
  const bool seated = w == room::Waiting::Seat || w == room::Waiting::NamesEntry;
  std::string utf8;  // the game's names are in its code page
  for (const char c : seated ? name : "") utf8 += Cp437Utf8(static_cast<uint8_t>(c));
  wait_ = {w, seated ? std::clamp(seat, 1, room::kSeats) : 0, utf8};
  waitPending_ = true;
}

void RoomHost::ended(int code) {
  flush();
  send(room::EncodeEnded({code}));
}

}  // namespace tolv

/*
 * Turns the messages between clients, server and room program into bytes and back. Each starts
 * with a version byte and a type byte, followed by single bytes, varints and length-prefixed UTF-8
 * text in a fixed order that encoder and decoder must share. Writer builds a message and the
 * encoders clamp many numbers into range; Reader checks limits and remembers a failure until the
 * decoder asks. A screen travels whole or as changes against the screen the receiver holds, so
 * both ends must agree on that screen before a delta is applied.
 */
#include "hosts/room/room_protocol.hpp"

#include <algorithm>

namespace tolv::room {

namespace {

class Writer {
 public:
  explicit Writer(uint8_t type) { out_ = {kVersion, type}; }
  Writer& byte(uint8_t b) {
    out_.push_back(b);
    return *this;
  }
  // Seven bits a byte, lowest first, with the high bit set while more follow: 300 becomes AC 02.
  // The loop tests at its end so that zero still writes one byte.
  Writer& varint(uint64_t v) {
    do {
      uint8_t b = v & 0x7f;
      v >>= 7;
      out_.push_back(v ? b | 0x80 : b);
    } while (v);
    return *this;
  }
  Writer& text(const std::string& s) {
    varint(s.size());
    out_.insert(out_.end(), s.begin(), s.end());
    return *this;
  }
  Writer& raw(const uint8_t* p, size_t n) {
    out_.insert(out_.end(), p, p + n);
    return *this;
  }
  // Moves the bytes out, so the writer is finished after this.
  Bytes take() { return std::move(out_); }

 private:
  Bytes out_;
};

bool ValidUtf8(const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n;) {
    const uint8_t c = p[i];
    // Zero marks a byte that cannot start a character: a continuation byte (80 to BF) or F8 and
    // above.
    size_t len = c < 0x80             ? 1
                 : (c & 0xe0) == 0xc0 ? 2
                 : (c & 0xf0) == 0xe0 ? 3
                 : (c & 0xf8) == 0xf0 ? 4
                                      : 0;
    if (len == 0 || i + len > n) return false;
    // The mask keeps the lead byte's payload: 1F for two bytes, 0F for three, 07 for four.
    uint32_t cp = len == 1 ? c : c & (0x7f >> len);
    for (size_t k = 1; k < len; ++k) {
      if ((p[i + k] & 0xc0) != 0x80) return false;
      cp = cp << 6 | (p[i + k] & 0x3f);
    }
    // Overlong forms, surrogates and values past Unicode's end are no UTF-8.
    static constexpr uint32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
    // C0 80, for example, decodes to 0, which is below the 0x80 that two bytes must at least
    // reach.
    if (cp < kLeast[len] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
    i += len;
  }
  return true;
}

// Reads one message's fields; any failure sticks, so a decoder checks once at the end.
class Reader {
 public:
  Reader(const uint8_t* p, size_t n) : p_(p), end_(p + n) {}
  uint8_t byte() {
    if (p_ == end_) return fail();
    return *p_++;
  }
  uint64_t varint(uint64_t max) {
    uint64_t v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      if (p_ == end_) return fail();
      const uint8_t b = *p_++;
      const uint64_t bits = b & 0x7f;
      // The tenth byte starts at bit 63, where a 64-bit value has room for one bit only.
      if (shift == 63 && bits > 1) return fail();
      v |= bits << shift;
      if (!(b & 0x80)) {
        if (v > max) return fail();
        return v;
      }
    }
    return fail();
  }
  // max must not be negative, as it is compared unsigned. A failure returns 0 even when min is 1,
  // so the result counts only while ok() holds.
  int number(int min, int max) {
    const uint64_t v = varint(static_cast<uint64_t>(max));
    if (static_cast<int64_t>(v) < min) return fail();
    return static_cast<int>(v);
  }
  std::string text() {
    const uint64_t n = varint(kMaxServerMessage);
    // The length is checked against what is left before any text is read or copied.
    if (!ok_ || static_cast<size_t>(end_ - p_) < n || !ValidUtf8(p_, n)) return fail(), "";
    std::string s(reinterpret_cast<const char*>(p_), n);
    p_ += n;
    return s;
  }
  // The pointer leads into the message itself and is good only as long as the caller's buffer.
  const uint8_t* bytes(size_t n) {
    if (static_cast<size_t>(end_ - p_) < n) return fail(), nullptr;
    const uint8_t* at = p_;
    p_ += n;
    return at;
  }
  bool flag() {
    const uint8_t b = byte();
    if (b > 1) fail();
    return b == 1;
  }
  // Every field read and nothing left over.
  bool done() const { return ok_ && p_ == end_; }
  bool ok() const { return ok_; }
  // Moving to the end makes later reads of a byte or number fail too, so no field is taken from
  // the middle of a broken message. The 0 serves as the failed read's value.
  uint8_t fail() {
    ok_ = false;
    p_ = end_;
    return 0;
  }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
  bool ok_ = true;
};

// The header of a message of at most max bytes: its type, or 0 when it is none.
uint8_t Header(Reader& r, size_t size, size_t max) {
  if (size > max || size < 2) return 0;
  if (r.byte() != kVersion) return 0;
  return r.byte();
}

bool ReadKey(Reader& r, Key& k) {
  k.ch = r.byte();
  k.scan = r.byte();
  return r.done();
}

bool ReadMouse(Reader& r, Mouse& m) {
  m.col = r.number(1, kCols);
  m.row = r.number(1, kRows);
  m.buttons = r.number(0, 7);
  return r.done();
}

bool ReadTone(Reader& r, Tone& t) {
  t.hz = static_cast<unsigned>(r.varint(100000));
  return r.done();
}

// One message of type M, read by read, into out: the variant of a direction that has M.
template <typename M, typename V, typename F>
bool ReadInto(Reader& r, V& out, F read) {
  // out changes only on success here. Decoder cases that assign out themselves do so before done()
  // is checked, so callers must use out only after true.
  M m;
  if (!read(r, m)) return false;
  out = std::move(m);
  return true;
}

int Clamp(int v, int lo, int hi) {
  return std::clamp(v, lo, hi);
}

// Bit 0 of the flags says full and bit 1 monochrome, so a full monochrome frame has 3. Positions
// are clamped to start at 1 and the border is cut to four bits because ReadFrame refuses anything
// outside those ranges.
void FrameHeader(Writer& w, const Screen& s, bool full) {
  w.byte(static_cast<uint8_t>((full ? 1 : 0) | (s.monochrome ? 2 : 0)));
  w.varint(Clamp(s.cursorRow, 1, kRows)).varint(Clamp(s.cursorCol, 1, kCols));
  w.varint(s.cursorShape).byte(s.border & 15);
  w.byte(s.pointerVisible ? 1 : 0);
  w.varint(Clamp(s.pointerRow, 1, kRows)).varint(Clamp(s.pointerCol, 1, kCols));
}

// FRAME's fields after the header, applied to a copy of screen; screen takes it when all is well.
bool ReadFrame(Reader& r, Screen& screen, FrameApplied& out) {
  Screen s = screen;
  const uint8_t flags = r.byte();
  // An unknown flag bit refuses the frame rather than being ignored.
  if (flags & ~3) return false;
  out.full = flags & 1;
  s.monochrome = flags & 2;
  s.cursorRow = r.number(1, kRows);
  s.cursorCol = r.number(1, kCols);
  s.cursorShape = static_cast<uint16_t>(r.number(0, 0xFFFF));
  s.border = r.byte();
  if (s.border > 15) return false;
  s.pointerVisible = r.flag();
  s.pointerRow = r.number(1, kRows);
  s.pointerCol = r.number(1, kCols);
  if (out.full) {
    const uint8_t* cells = r.bytes(s.cells.size());
    if (!cells) return false;
    std::copy(cells, cells + s.cells.size(), s.cells.begin());
  } else {
    const int runs = r.number(0, kCells);
    int at = 0;
    for (int i = 0; i < runs && r.ok(); ++i) {
      // A skip counts from the end of the run before. Skip 4 and length 2 copy four bytes to
      // offset 8 and leave at on 6. Both limits shrink with at, so a run cannot pass the last
      // cell; once at is kCells, no length is accepted.
      const int skip = r.number(0, kCells - at);
      at += skip;
      const int length = r.number(1, kCells - at);
      const uint8_t* cells = r.bytes(static_cast<size_t>(length) * 2);
      if (!cells) return false;
      std::copy(cells, cells + length * 2, s.cells.begin() + at * 2);
      at += length;
    }
  }
  // Checked before screen is assigned: a frame cut short or with bytes left over leaves the held
  // screen as it was, and later deltas still fit it.
  if (!r.done()) return false;
  screen = s;
  return true;
}

}  // namespace

Bytes EncodeHello(const Hello& m) {
  return Writer(kHello).text(m.token).text(m.secret).text(m.kind).take();
}
Bytes EncodeKey(const Key& m) {
  return Writer(kKey).byte(m.ch).byte(m.scan).take();
}
// A pointer outside the screen is sent as the nearest edge cell, since ReadMouse refuses it
// otherwise. Only the three lowest button bits go out.
Bytes EncodeMouse(const Mouse& m) {
  return Writer(kMouse)
      .varint(Clamp(m.col, 1, kCols))
      .varint(Clamp(m.row, 1, kRows))
      .varint(m.buttons & 7)
      .take();
}
Bytes EncodePing(const Ping& m) {
  return Writer(kPing).varint(m.stamp).take();
}
// The clamp comes before the cast, so -1 goes out as 0 and 300 as 255.
Bytes EncodeQuit(const Quit& m) {
  return Writer(kQuit).varint(static_cast<uint64_t>(Clamp(m.code, 0, 255))).take();
}
Bytes EncodeWelcome(const Welcome& m) {
  return Writer(kWelcome).byte(static_cast<uint8_t>(m.role)).varint(m.member).text(m.secret).take();
}

// held must be the screen the receiver has now, or null when it has none, which forces a full
// frame. With equal cells the delta has no runs but still carries the cursor, border and pointer.
Bytes EncodeFrame(const Screen& now, const Screen* held) {
  if (held) {
    // Runs of changed cells; an unchanged cell or two between changes costs less inside a run
    // than a run's own two varints.
    struct Run {
      int start, end;
    };
    std::vector<Run> runs;
    for (int i = 0; i < kCells;) {
      if (now.cells[i * 2] == held->cells[i * 2] &&
          now.cells[i * 2 + 1] == held->cells[i * 2 + 1]) {
        ++i;
        continue;
      }
      int j = i + 1;
      while (j < kCells) {
        const auto same = [&](int k) {
          return now.cells[k * 2] == held->cells[k * 2] &&
                 now.cells[k * 2 + 1] == held->cells[k * 2 + 1];
        };
        if (!same(j)) {
          ++j;
        } else if (j + 1 < kCells && !same(j + 1)) {
          // Only a single unchanged cell is bridged. With cells 5 and 7 changed, j goes from 6 to
          // 8 and the run is 5 up to, not including, 8; two unchanged cells in a row end it.
          j += 2;
        } else {
          break;
        }
      }
      runs.push_back({i, j});
      i = j;
    }
    // An estimate of the delta: 16 bytes for the header, 6 for each run's numbers and 2 for each
    // cell. Two runs of three cells come to 16 + 12 + 12 = 40. Once it reaches the size of all
    // cells, the full frame below is sent instead.
    size_t size = 16;
    for (const Run& run : runs) size += 6 + (run.end - run.start) * 2;
    if (size < kCells * 2) {
      Writer w(kFrame);
      FrameHeader(w, now, false);
      w.varint(runs.size());
      int at = 0;
      for (const Run& run : runs) {
        // Writes the gap since the last run, then the length: runs 5 to 8 and 20 to 21 give 5, 3
        // and then 12, 1.
        w.varint(run.start - at).varint(run.end - run.start);
        w.raw(now.cells.data() + run.start * 2, (run.end - run.start) * 2);
        at = run.end;
      }
      return w.take();
    }
  }
  Writer w(kFrame);
  FrameHeader(w, now, true);
  w.raw(now.cells.data(), now.cells.size());
  return w.take();
}

Bytes EncodeTone(const Tone& m) {
  return Writer(kTone).varint(m.hz).take();
}
// The member count goes before the members, as the decoder has no other mark for where the list
// ends.
Bytes EncodeRoom(const RoomState& m) {
  Writer w(kRoom);
  w.varint(m.owner).varint(m.members.size());
  for (const Member& p : m.members)
    w.varint(p.id)
        .text(p.name)
        .varint(static_cast<uint64_t>(Clamp(p.seat, 0, kSeats)))
        .byte(p.flags & 3);
  w.varint(m.watchers).byte(static_cast<uint8_t>(m.waiting));
  w.varint(static_cast<uint64_t>(Clamp(m.seat, 0, kSeats)));
  return w.take();
}
Bytes EncodePong(const Pong& m) {
  return Writer(kPong).varint(m.stamp).take();
}
Bytes EncodeBye(const Bye& m) {
  return Writer(kBye).byte(static_cast<uint8_t>(m.reason)).text(m.line).take();
}
Bytes EncodeRestart() {
  return Writer(kRestart).take();
}
Bytes EncodeWaiting(const WaitingFor& m) {
  return Writer(kWaiting)
      .byte(static_cast<uint8_t>(m.waiting))
      .varint(static_cast<uint64_t>(Clamp(m.seat, 0, kSeats)))
      .text(m.name)
      .take();
}
Bytes EncodeEnded(const Ended& m) {
  return Writer(kEnded).varint(static_cast<uint64_t>(Clamp(m.code, 0, 255))).take();
}

bool DecodeClientMessage(const uint8_t* data, size_t size, ClientMessage& out) {
  Reader r(data, size);
  switch (Header(r, size, kMaxClientMessage)) {
    case kHello: {
      // The fields are read without a check between them; a failure in any of them shows in
      // done().
      Hello h;
      h.token = r.text();
      h.secret = r.text();
      h.kind = r.text();
      out = std::move(h);
      return r.done();
    }
    case kKey:
      return ReadInto<Key>(r, out, ReadKey);
    case kMouse:
      return ReadInto<Mouse>(r, out, ReadMouse);
    case kPing: {
      Ping p;
      p.stamp = r.varint(UINT64_MAX);
      out = p;
      return r.done();
    }
    default:
      return false;
  }
}

// The room program's side accepts Quit but not Hello or Ping, while DecodeClientMessage refuses
// Quit: a client's message cannot pass there as an order to end the program.
bool DecodeRoomInput(const uint8_t* data, size_t size, RoomInput& out) {
  Reader r(data, size);
  switch (Header(r, size, kMaxClientMessage)) {
    case kKey:
      return ReadInto<Key>(r, out, ReadKey);
    case kMouse:
      return ReadInto<Mouse>(r, out, ReadMouse);
    case kQuit: {
      Quit q;
      q.code = r.number(0, 255);
      out = q;
      return r.done();
    }
    default:
      return false;
  }
}

// screen is the receiver's running copy. Only a complete, valid FRAME changes it; the other
// messages leave it alone.
bool DecodeRoomOutput(const uint8_t* data, size_t size, Screen& screen, RoomOutput& out) {
  Reader r(data, size);
  switch (Header(r, size, kMaxServerMessage)) {
    case kFrame:
      return ReadInto<FrameApplied>(
          r, out, [&screen](Reader& rd, FrameApplied& f) { return ReadFrame(rd, screen, f); });
    case kTone:
      return ReadInto<Tone>(r, out, ReadTone);
    case kWaiting: {
      WaitingFor w;
      const uint8_t kind = r.byte();
      // Checked before the cast, so that waiting holds no value from outside the accepted range.
      if (kind > 3) return false;
      w.waiting = static_cast<Waiting>(kind);
      w.seat = r.number(0, kSeats);
      w.name = r.text();
      const bool seated = w.waiting == Waiting::Seat || w.waiting == Waiting::NamesEntry;
      // A seat is given exactly when one is waited for: Seat with 0 is refused, and so is Owner
      // with 2.
      if (seated != (w.seat != 0)) return false;
      out = std::move(w);
      return r.done();
    }
    case kEnded: {
      Ended e;
      e.code = r.number(0, 255);
      out = e;
      return r.done();
    }
    default:
      return false;
  }
}

// Like DecodeRoomOutput, this applies a FRAME to the caller's screen, so messages must be decoded
// in the order they came.
bool DecodeServerMessage(const uint8_t* data, size_t size, Screen& screen, ServerMessage& out) {
  Reader r(data, size);
  switch (Header(r, size, kMaxServerMessage)) {
    case kWelcome: {
      Welcome w;
      const uint8_t role = r.byte();
      if (role > 1) return false;
      w.role = static_cast<Role>(role);
      w.member = r.varint(UINT64_MAX);
      w.secret = r.text();
      out = std::move(w);
      return r.done();
    }
    case kFrame:
      return ReadInto<FrameApplied>(
          r, out, [&screen](Reader& rd, FrameApplied& f) { return ReadFrame(rd, screen, f); });
    case kTone:
      return ReadInto<Tone>(r, out, ReadTone);
    case kRoom: {
      RoomState s;
      s.owner = r.varint(UINT64_MAX);
      // A member takes at least four bytes (id, name length, seat, flags), so a larger count could
      // not fit in a message.
      const uint64_t n = r.varint(kMaxServerMessage / 4);
      // The test of ok() ends the loop at the first failed member, so a large count in a short
      // message does not keep filling the list.
      for (uint64_t i = 0; i < n && r.ok(); ++i) {
        Member m;
        m.id = r.varint(UINT64_MAX);
        m.name = r.text();
        m.seat = r.number(0, kSeats);
        m.flags = r.byte();
        if (m.flags > 3) return false;
        s.members.push_back(std::move(m));
      }
      s.watchers = r.varint(UINT64_MAX);
      const uint8_t kind = r.byte();
      if (kind > 3) return false;
      s.waiting = static_cast<Waiting>(kind);
      s.seat = r.number(0, kSeats);
      out = std::move(s);
      return r.done();
    }
    case kPong: {
      Pong p;
      p.stamp = r.varint(UINT64_MAX);
      out = p;
      return r.done();
    }
    case kBye: {
      Bye b;
      const uint8_t reason = r.byte();
      // The reason is checked against 1 to 9 before it becomes a ByeReason; 0 is refused as well.
      if (reason < 1 || reason > 9) return false;
      b.reason = static_cast<ByeReason>(reason);
      b.line = r.text();
      out = std::move(b);
      return r.done();
    }
    case kRestart:
      // There are no fields to read, so done() only makes sure that nothing follows the header.
      out = Restart{};
      return r.done();
    default:
      return false;
  }
}

}  // namespace tolv::room

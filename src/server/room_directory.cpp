/*
 * Makes, finds, changes, stores and reloads the rooms' records. RoomDirectory owns the records in
 * rooms_ and mirrors each one in a small text file in the room's own folder; RoomRecord decides
 * from its members, its seats and the current wait whose input counts. A token or secret is turned
 * into its SHA-256 digest on arrival and compared as such, so the plain text stays with whoever
 * holds it. The record's methods change memory alone: a change lasts past a restart once save()
 * has run. Nothing here locks, so the calls must come from one thread.
 */
#include "server/room_directory.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "server/sha256.hpp"

namespace tolv::server {

namespace {

// Fills n bytes. getrandom may deliver fewer than asked or be interrupted by a signal, so the loop
// moves p on and asks for the rest until nothing is missing.
void RandomBytes(uint8_t* p, size_t n) {
  while (n > 0) {
    const ssize_t got = getrandom(p, n, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      std::abort();  // no random source: no token could be trusted
    }
    p += got;
    n -= static_cast<size_t>(got);
  }
}

// Two lower-case digits a byte, high half first: 'K' is 0x4B and gives "4b". The loop variable is
// unsigned so that a byte above 127 cannot give a negative index.
std::string Hex(const std::string& s) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (const unsigned char c : s) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

// The reverse of Hex: "4b" is 4 * 16 + 11 = 75, 'K'. Upper-case digits and odd lengths are
// refused; after a false return, out may hold the part read so far.
bool Unhex(const std::string& h, std::string& out) {
  if (h.size() % 2) return false;
  out.clear();
  for (size_t i = 0; i < h.size(); i += 2) {
    const auto digit = [](char c) {
      return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    };
    const int a = digit(h[i]), b = digit(h[i + 1]);
    if (a < 0 || b < 0) return false;
    out += static_cast<char>(a * 16 + b);
  }
  return true;
}

bool IsDigest(const std::string& s) {
  return s.size() == 64 && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

}  // namespace

// Takes the 128 bits six at a time, highest first: 21 characters use 126 of them, and the last two
// make a 22nd.
std::string NewToken() {
  uint8_t b[16];
  RandomBytes(b, sizeof b);
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  // Bits already used are left in acc and in time shift out at the top. At most 5 + 8 = 13 low
  // bits are still wanted, so 32 are ample.
  uint32_t acc = 0;
  int bits = 0;
  for (const uint8_t x : b) {
    acc = acc << 8 | x;
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      out += kAlphabet[(acc >> bits) & 63];
    }
  }
  // The two bits left over are moved up by four, with zeros below them, to fill a group of six.
  if (bits > 0) out += kAlphabet[(acc << (6 - bits)) & 63];
  return out;  // 22 characters
}

// The pointer goes into the members vector, so it must not be kept across a join, which may move
// the elements. Null for an unknown id.
MemberRecord* RoomRecord::member(uint64_t id) {
  for (MemberRecord& m : members)
    if (m.id == id) return &m;
  return nullptr;
}

MemberRecord* RoomRecord::join(const std::string& givenSecret, std::string& secret, int64_t now) {
  MemberRecord* m = nullptr;
  if (!givenSecret.empty()) {
    // A secret that matches nobody is no error: its bearer goes on below as a new member with a
    // secret of his own.
    const std::string digest = Sha256Hex(givenSecret);
    for (MemberRecord& x : members)
      if (x.secretDigest == digest) m = &x;
  }
  if (m) {
    secret = givenSecret;
  } else {
    // Members who left still count, as leave() keeps their records. A known secret gets in even
    // when the list is full.
    if (members.size() >= kMaxPlayers) return nullptr;
    secret = NewToken();
    members.push_back({nextMember++, Sha256Hex(secret), 0, false, 0, 0});
    m = &members.back();
  }
  m->connected = true;
  m->connectedAt = now;
  // Owner 0 means nobody yet, as in a room made without an owner: the first player to join becomes
  // it.
  if (owner == 0) owner = m->id;
  return m;
}

// The record and its seat stay, so the same secret finds the same seat again. goneAt starts both
// grace periods.
void RoomRecord::leave(uint64_t id, int64_t now) {
  if (MemberRecord* m = member(id)) {
    m->connected = false;
    m->goneAt = now;
  }
}

void RoomRecord::passOwnership(int64_t now) {
  MemberRecord* o = member(owner);
  // An owner gone at 5,000 is still the owner at 14,999 and may be replaced from 15,000 on. With
  // no player connected, the ownership stays where it is.
  if (o && (o->connected || now - o->goneAt < kOwnerGraceMs)) return;
  MemberRecord* longest = nullptr;
  for (MemberRecord& m : members)
    if (m.connected && (!longest || m.connectedAt < longest->connectedAt)) longest = &m;
  if (longest) owner = longest->id;
}

bool RoomRecord::ownerMayPlaySeat(const MemberRecord* holder, int64_t now) const {
  return !holder || (!holder->connected && now - holder->goneAt >= kSeatGraceMs);
}

// Not a mere question: at a names entry it may also give the member the seat, so the caller must
// send the room's state on afterwards.
bool RoomRecord::takeInput(uint64_t id, int64_t now) {
  MemberRecord* m = member(id);
  if (!m || !m->connected) return false;
  MemberRecord* holder = nullptr;
  for (MemberRecord& x : members)
    if (wait.seat != 0 && x.seat == wait.seat) holder = &x;
  switch (wait.waiting) {
    case room::Waiting::Nobody:
      return false;
    case room::Waiting::Owner:
      return id == owner;
    case room::Waiting::Seat:
      // The seat's holder plays it; the owner may step in when nobody holds it or the holder has
      // been gone for kSeatGraceMs.
      if (holder) return holder->id == id || (id == owner && ownerMayPlaySeat(holder, now));
      return id == owner;
    case room::Waiting::NamesEntry:
      if (holder) return holder->id == id || (id == owner && ownerMayPlaySeat(holder, now));
      // The first to type takes the seat; the owner with a seat of his own types for it without.
      if (m->seat == 0) {
        m->seat = wait.seat;
        return true;
      }
      return id == owner;
  }
  return false;
}

void RoomRecord::waiting(const room::WaitingFor& w) {
  const bool seated = w.waiting == room::Waiting::Seat || w.waiting == room::Waiting::NamesEntry;
  // A names entry begun again (a new game with other players): the seats are free again.
  if (w.waiting == room::Waiting::NamesEntry && w.seat == 1 &&
      lastSeatedWait.waiting != room::Waiting::NamesEntry) {
    // Seat 1 asked for after seat 2 of the same entry is a step back and clears nothing, because
    // the last seated wait was a names entry too.
    for (MemberRecord& m : members) m.seat = 0;
    seatNames.clear();
  }
  if (w.waiting == room::Waiting::Seat) seatNames[w.seat] = w.name;
  // Waits for the owner or for nobody are left out, so that one between two names does not look
  // like the start of a new entry.
  if (seated) lastSeatedWait = w;
  wait = w;
}

room::RoomState RoomRecord::state(uint64_t watchers) const {
  room::RoomState s;
  s.owner = owner;
  for (const MemberRecord& m : members) {
    room::Member x;
    x.id = m.id;
    x.seat = m.seat;
    if (auto it = seatNames.find(m.seat); m.seat != 0 && it != seatNames.end()) x.name = it->second;
    x.flags = static_cast<uint8_t>((m.connected ? room::kMemberConnected : 0) |
                                   (m.id == owner ? room::kMemberOwner : 0));
    s.members.push_back(x);
  }
  s.watchers = watchers;
  s.waiting = wait.waiting;
  s.seat = wait.seat;
  return s;
}

// An existing folder makes mkdir fail harmlessly. Just the last part of the path is made, so the
// folder above it must be there.
RoomDirectory::RoomDirectory(std::string dir) : dir_(std::move(dir)) {
  mkdir(dir_.c_str(), 0700);
}

RoomDirectory::Made RoomDirectory::makeRoom(bool withOwner) {
  Made made;
  auto r = std::make_unique<RoomRecord>();
  // Six bytes give the 12 hex digits that loadAll expects of a folder's name; an id already in use
  // is drawn again.
  do {
    uint8_t b[6];
    RandomBytes(b, sizeof b);
    r->id = Hex(std::string(reinterpret_cast<char*>(b), sizeof b));
  } while (rooms_.count(r->id));
  made.play = NewToken();
  made.watch = NewToken();
  r->playDigest = Sha256Hex(made.play);
  r->watchDigest = Sha256Hex(made.watch);
  // The owner's record exists before he connects, so that another player who comes first does not
  // become the owner in join().
  if (withOwner) {
    made.secret = NewToken();
    r->members.push_back({r->nextMember++, Sha256Hex(made.secret), 0, false, 0, 0});
    r->owner = r->members.back().id;
  }
  mkdir(folder(*r).c_str(), 0700);
  made.room = r.get();
  save(*r);
  rooms_[r->id] = std::move(r);
  return made;
}

// Ended rooms are found as well, so callers check ended themselves. The pointer stays good until
// remove().
RoomDirectory::Found RoomDirectory::lookup(const std::string& token) {
  const std::string digest = Sha256Hex(token);
  for (auto& [id, r] : rooms_) {
    if (r->playDigest == digest) return {r.get(), false};
    if (r->watchDigest == digest) return {r.get(), true};
  }
  return {};
}

// Connections, times and the current wait are not stored. Names go out in hex, so a space or line
// break in one cannot upset the line format.
void RoomDirectory::save(const RoomRecord& r) {
  std::ostringstream out;
  out << "tolv-room 1\nplay " << r.playDigest << "\nwatch " << r.watchDigest << "\nowner "
      << r.owner << "\nnext " << r.nextMember << "\nended " << (r.ended ? 1 : 0) << "\n";
  for (const MemberRecord& m : r.members)
    out << "member " << m.id << " " << m.secretDigest << " " << m.seat << "\n";
  for (const auto& [seat, name] : r.seatNames) out << "seat " << seat << " " << Hex(name) << "\n";
  const std::string path = folder(r) + "/room", temp = path + ".new";
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::string text = out.str();
  // After a short write the rename is skipped and the old record stays. The fsync comes first so
  // that the new name does not point at contents not yet on the disk.
  const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  fsync(fd);
  close(fd);
  if (ok) rename(temp.c_str(), path.c_str());
}

void RoomDirectory::loadAll() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir_, ec)) {
    const std::string id = entry.path().filename().string();
    // Anything not named like a room's folder is passed over.
    if (id.size() != 12 || id.find_first_not_of("0123456789abcdef") != std::string::npos) continue;
    std::ifstream in(entry.path() / "room");
    std::string line, word;
    if (!std::getline(in, line) || line != "tolv-room 1") continue;
    auto r = std::make_unique<RoomRecord>();
    r->id = id;
    bool ok = true;
    while (ok && std::getline(in, line)) {
      std::istringstream fields(line);
      fields >> word;
      if (word == "play" || word == "watch") {
        std::string d;
        fields >> d;
        ok = IsDigest(d);
        (word == "play" ? r->playDigest : r->watchDigest) = d;
      } else if (word == "owner") {
        ok = static_cast<bool>(fields >> r->owner);
      } else if (word == "next") {
        ok = static_cast<bool>(fields >> r->nextMember);
      } else if (word == "ended") {
        int e = 0;
        ok = static_cast<bool>(fields >> e);
        r->ended = e != 0;
      } else if (word == "member") {
        MemberRecord m;
        ok = static_cast<bool>(fields >> m.id >> m.secretDigest >> m.seat) &&
             IsDigest(m.secretDigest) && m.seat >= 0 && m.seat <= room::kSeats &&
             r->members.size() < kMaxPlayers;
        // A bad member may be added here, but ok is then false and the whole room is dropped after
        // the loop.
        r->members.push_back(m);
      } else if (word == "seat") {
        int seat = 0;
        std::string hex, name;
        ok = static_cast<bool>(fields >> seat) && seat >= 1 && seat <= room::kSeats;
        fields >> hex;  // an empty name leaves nothing to read
        ok = ok && Unhex(hex, name) && name.size() <= 64;
        r->seatNames[seat] = name;
      } else {
        // An unknown word rejects the room rather than lose a field at the next save.
        ok = false;
      }
    }
    if (!ok || r->playDigest.empty() || r->watchDigest.empty()) continue;
    rooms_[id] = std::move(r);
  }
}

// The record is forgotten even if its files cannot be removed. Pointers to it must be gone by
// then.
void RoomDirectory::remove(const std::string& id) {
  auto it = rooms_.find(id);
  if (it == rooms_.end()) return;
  std::error_code ec;
  std::filesystem::remove_all(folder(*it->second), ec);
  rooms_.erase(it);
}

}  // namespace tolv::server

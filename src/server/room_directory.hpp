// The server's rooms as records: their tokens (kept as digests only), their members and seats,
// whose input counts, and their files in the state folder. No network and no processes here:
// the server and the SSH door make and find rooms through this.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "hosts/room/room_protocol.hpp"

namespace tolv::server {

// 128 bits from the system's random source as 22 characters of base64url.
std::string NewToken();

struct MemberRecord {
  uint64_t id = 0;
  std::string secretDigest;
  int seat = 0;  // 0 none, 1..7
  bool connected = false;
  int64_t connectedAt = 0;  // when this connection began (the longest-connected is the oldest)
  int64_t goneAt = 0;       // when it last left
};

// A seat's owner gone this long may be played by the room's owner.
constexpr int64_t kSeatGraceMs = 60'000;
// The room's owner gone this long: the longest-connected player becomes the owner (a moment's
// loss of the connection costs nothing).
constexpr int64_t kOwnerGraceMs = 10'000;
constexpr int kMaxPlayers = 32;

struct RoomRecord {
  std::string id;  // the folder's name: random, and no token
  std::string playDigest, watchDigest;
  uint64_t owner = 0, nextMember = 1;
  std::vector<MemberRecord> members;
  std::map<int, std::string> seatNames;  // as the game names them at their turns
  room::WaitingFor wait{room::Waiting::Owner, 0, ""};
  room::WaitingFor lastSeatedWait{};
  int typist = 0;  // the member who typed at the names entry waited for (0: nobody yet)
  bool ended = false;
  int64_t endedAt = 0;

  MemberRecord* member(uint64_t id);
  // A player connecting: the member whose secret it is, or a new one (secret: set to the new
  // member's secret). Nullptr when the room has all the players it takes.
  MemberRecord* join(const std::string& givenSecret, std::string& secret, int64_t now);
  void leave(uint64_t id, int64_t now);
  // Whether this member's input reaches the game now; at a names entry the first to type takes
  // the seat.
  bool takeInput(uint64_t id, int64_t now);
  void waiting(const room::WaitingFor& w);
  room::RoomState state(uint64_t watchers) const;
  // The owner gone for kOwnerGraceMs: the longest-connected player takes over.
  void passOwnership(int64_t now);

 private:
  bool ownerMayPlaySeat(const MemberRecord* holder, int64_t now) const;
};

class RoomDirectory {
 public:
  // dir: the folder the rooms' folders go in (made when missing).
  explicit RoomDirectory(std::string dir);

  struct Made {
    RoomRecord* room = nullptr;
    std::string play, watch, secret;  // the tokens and the owner's secret, never kept
  };
  // withOwner: the maker gets the owner's secret; without, the first player to come is it.
  Made makeRoom(bool withOwner);
  struct Found {
    RoomRecord* room = nullptr;
    bool watch = false;
  };
  Found lookup(const std::string& token);
  // The room's folder and its game's journal folder (the game's XDG_STATE_HOME).
  std::string folder(const RoomRecord& r) const { return dir_ + "/" + r.id; }
  // Writes the room's record (atomically: a new file renamed over the old).
  void save(const RoomRecord& r);
  // Takes up the rooms a server before this one left.
  void loadAll();
  // Forgets a room and removes its folder.
  void remove(const std::string& id);
  std::map<std::string, std::unique_ptr<RoomRecord>>& rooms() { return rooms_; }

 private:
  std::string dir_;
  std::map<std::string, std::unique_ptr<RoomRecord>> rooms_;
};

}  // namespace tolv::server

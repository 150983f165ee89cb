// The room protocol's messages (PROTOCOL.md beside this file): what the server, the clients of a
// room and a room's process send each other. Encoders build whole messages; decoders take one
// whole message and refuse anything that is not exactly one well-formed message of their
// direction. No game code: the server links this and nothing else of the program.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace tolv::room {

constexpr uint8_t kVersion = 1;
constexpr size_t kMaxClientMessage = 512;
constexpr size_t kMaxServerMessage = 8192;
constexpr int kCols = 80, kRows = 25, kCells = kCols * kRows;
constexpr int kSeats = 7;

enum Type : uint8_t {
  kHello = 0x01,
  kKey = 0x02,
  kMouse = 0x03,
  kPing = 0x04,
  kQuit = 0x10,
  kWelcome = 0x81,
  kFrame = 0x82,
  kTone = 0x83,
  kRoom = 0x84,
  kPong = 0x85,
  kBye = 0x86,
  kRestart = 0x87,
  kWaiting = 0x90,
  kEnded = 0x91,
};

enum class Role : uint8_t { Watcher = 0, Player = 1 };
// Whose input the game waits for.
enum class Waiting : uint8_t { Nobody = 0, Owner = 1, Seat = 2, NamesEntry = 3 };
enum class ByeReason : uint8_t {
  Ended = 1,
  NoSuchRoom = 2,
  Full = 3,
  Stopping = 4,
  Malformed = 5,
  TooSlow = 6,
  Elsewhere = 7,
  TooManyFromAddress = 8,
  NoRoomForRooms = 9,
};

// What a client shows: page 0's cells and what is drawn around them.
struct Screen {
  std::array<uint8_t, kCells * 2> cells{};  // (character, attribute) pairs, row after row
  int cursorRow = 1, cursorCol = 1;
  uint16_t cursorShape = 0x2000;  // the BIOS cursor word: start and end line, bit 13 hides it
  uint8_t border = 0;
  bool pointerVisible = false;
  int pointerRow = 1, pointerCol = 1;
  bool monochrome = false;
  bool operator==(const Screen&) const = default;
};

inline bool CursorVisible(const Screen& s) {
  return (s.cursorShape & 0x2000) == 0;
}

struct Hello {
  std::string token, secret, kind;
};
struct Key {
  uint8_t ch = 0, scan = 0;
};
struct Mouse {
  int col = 1, row = 1, buttons = 0;
};
struct Ping {
  uint64_t stamp = 0;
};
struct Quit {
  int code = 0;
};
struct Welcome {
  Role role = Role::Watcher;
  uint64_t member = 0;
  std::string secret;
};
// A FRAME once decoded: the screen it was applied to now shows it.
struct FrameApplied {
  bool full = false;
};
struct Tone {
  unsigned hz = 0;
};
struct Member {
  uint64_t id = 0;
  std::string name;
  int seat = 0;  // 0 none, 1..7
  uint8_t flags = 0;
  bool operator==(const Member&) const = default;
};
constexpr uint8_t kMemberConnected = 1, kMemberOwner = 2;
struct RoomState {
  uint64_t owner = 0;
  std::vector<Member> members;
  uint64_t watchers = 0;
  Waiting waiting = Waiting::Nobody;
  int seat = 0;
  bool operator==(const RoomState&) const = default;
};
struct Pong {
  uint64_t stamp = 0;
};
struct Bye {
  ByeReason reason = ByeReason::Malformed;
  std::string line;
};
struct Restart {};
struct WaitingFor {
  Waiting waiting = Waiting::Nobody;
  int seat = 0;
  std::string name;
  bool operator==(const WaitingFor&) const = default;
};
struct Ended {
  int code = 0;
};

using Bytes = std::vector<uint8_t>;

Bytes EncodeHello(const Hello& m);
Bytes EncodeKey(const Key& m);
Bytes EncodeMouse(const Mouse& m);
Bytes EncodePing(const Ping& m);
Bytes EncodeQuit(const Quit& m);
Bytes EncodeWelcome(const Welcome& m);
// The frame that turns held into now: a delta when that is smaller, else every cell (held
// nullptr: a client that holds nothing yet). Never over kMaxServerMessage.
Bytes EncodeFrame(const Screen& now, const Screen* held);
Bytes EncodeTone(const Tone& m);
Bytes EncodeRoom(const RoomState& m);
Bytes EncodePong(const Pong& m);
Bytes EncodeBye(const Bye& m);
Bytes EncodeRestart();
Bytes EncodeWaiting(const WaitingFor& m);
Bytes EncodeEnded(const Ended& m);

// What a client sends the server.
using ClientMessage = std::variant<Hello, Key, Mouse, Ping>;
bool DecodeClientMessage(const uint8_t* data, size_t size, ClientMessage& out);

// What the server sends a room's process.
using RoomInput = std::variant<Key, Mouse, Quit>;
bool DecodeRoomInput(const uint8_t* data, size_t size, RoomInput& out);

// What a room's process sends the server. A FRAME is applied to screen (which is left as it was
// when the message is refused).
using RoomOutput = std::variant<FrameApplied, Tone, WaitingFor, Ended>;
bool DecodeRoomOutput(const uint8_t* data, size_t size, Screen& screen, RoomOutput& out);

// What the server sends a client; a FRAME as above.
using ServerMessage = std::variant<Welcome, FrameApplied, Tone, RoomState, Pong, Bye, Restart>;
bool DecodeServerMessage(const uint8_t* data, size_t size, Screen& screen, ServerMessage& out);

}  // namespace tolv::room

#include "hosts/room/room_protocol.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tolv::room {
namespace {

Screen Lettered(char c) {
  Screen s;
  for (int i = 0; i < kCells; ++i) {
    s.cells[i * 2] = static_cast<uint8_t>(c);
    s.cells[i * 2 + 1] = 0x07;
  }
  return s;
}

TEST(RoomProtocol, MessagesReadBackAsWritten) {
  ClientMessage c;
  ASSERT_TRUE(DecodeClientMessage(EncodeHello({"tok", "sec", "terminal"}).data(),
                                  EncodeHello({"tok", "sec", "terminal"}).size(), c));
  EXPECT_EQ(std::get<Hello>(c).token, "tok");
  EXPECT_EQ(std::get<Hello>(c).kind, "terminal");
  const Bytes mouse = EncodeMouse({80, 25, 2});
  ASSERT_TRUE(DecodeClientMessage(mouse.data(), mouse.size(), c));
  EXPECT_EQ(std::get<Mouse>(c).col, 80);
  EXPECT_EQ(std::get<Mouse>(c).buttons, 2);

  RoomState room{
      7, {{7, "Zub", 1, kMemberConnected | kMemberOwner}, {9, "", 0, 0}}, 3, Waiting::Seat, 1};
  const Bytes r = EncodeRoom(room);
  Screen screen;
  ServerMessage s;
  ASSERT_TRUE(DecodeServerMessage(r.data(), r.size(), screen, s));
  EXPECT_EQ(std::get<RoomState>(s), room);

  const WaitingFor w{Waiting::NamesEntry, 3, "Ann"};
  const Bytes wb = EncodeWaiting(w);
  RoomOutput o;
  ASSERT_TRUE(DecodeRoomOutput(wb.data(), wb.size(), screen, o));
  EXPECT_EQ(std::get<WaitingFor>(o), w);
}

// A delta carries only the changed cells, and what the client holds then equals the newest
// screen, whatever lay between.
TEST(RoomProtocol, DeltaTurnsTheHeldScreenIntoTheNewest) {
  const Screen held = Lettered('a');
  Screen now = held;
  now.cells[0] = 'X';
  now.cells[2 * 1999] = 'Y';
  now.cursorRow = 25;
  now.cursorCol = 80;
  now.cursorShape = 0x0407;  // the line editor's insert mode: a half block
  now.border = 4;
  const Bytes delta = EncodeFrame(now, &held);
  EXPECT_LT(delta.size(), 40u);
  Screen client = held;
  ServerMessage m;
  ASSERT_TRUE(DecodeServerMessage(delta.data(), delta.size(), client, m));
  EXPECT_FALSE(std::get<FrameApplied>(m).full);
  EXPECT_EQ(client, now);

  // Every other cell changed: a delta would be larger than the screen, so it goes whole.
  Screen checker = held;
  for (int i = 0; i < kCells; i += 2) checker.cells[i * 2] = 'b';
  const Bytes full = EncodeFrame(checker, &held);
  EXPECT_LE(full.size(), 4012u);  // the cursor word takes up to three bytes
  client = Screen{};
  ASSERT_TRUE(DecodeServerMessage(full.data(), full.size(), client, m));
  EXPECT_TRUE(std::get<FrameApplied>(m).full);
  EXPECT_EQ(client, checker);
}

TEST(RoomProtocol, RefusesWhatIsNotOneWellFormedMessage) {
  const Bytes key = EncodeKey({'y', 0x15});
  struct Case {
    const char* what;
    Bytes bytes;
  };
  Bytes otherVersion = key;
  otherVersion[0] = 2;
  Bytes leftOver = key;
  leftOver.push_back(0);
  Bytes oversized = EncodeHello({std::string(600, 'a'), "", "page"});
  Bytes badText = EncodeHello({"to\xff", "", "page"});
  Bytes overlong = EncodeHello({"\xc0\xaf", "", "page"});
  const Case cases[] = {
      {"empty", {}},
      {"version only", {kVersion}},
      {"other version", otherVersion},
      {"unknown type", {kVersion, 0x7f}},
      {"server's type", EncodePong({1})},
      {"cut short", Bytes(key.begin(), key.end() - 1)},
      {"bytes left over", leftOver},
      {"over the size", oversized},
      {"not UTF-8", badText},
      {"overlong UTF-8", overlong},
      {"column 0", {kVersion, kMouse, 0, 1, 0}},
      {"row 26", {kVersion, kMouse, 1, 26, 0}},
      {"varint past 64 bits",
       {kVersion, kPing, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f}},
  };
  for (const Case& c : cases) {
    ClientMessage m;
    EXPECT_FALSE(DecodeClientMessage(c.bytes.data(), c.bytes.size(), m)) << c.what;
  }

  // A delta whose run goes past the last cell leaves the screen as it was.
  Screen screen = Lettered('a');
  const Screen before = screen;
  Bytes run = {kVersion, kFrame, 0, 1, 1, 0, 0, 0, 1, 1, 1, 0xcf, 0x0f, 2, 'A', 7, 'B', 7};
  ServerMessage m;
  EXPECT_FALSE(DecodeServerMessage(run.data(), run.size(), screen, m));
  EXPECT_EQ(screen, before);
  // Input a room takes never includes a client's HELLO.
  const Bytes hello = EncodeHello({"t", "", "page"});
  RoomInput in;
  EXPECT_FALSE(DecodeRoomInput(hello.data(), hello.size(), in));
  // A seat's wait names a seat, the room's none.
  const Bytes noSeat = {kVersion, kWaiting, 2, 0, 0};
  RoomOutput o;
  EXPECT_FALSE(DecodeRoomOutput(noSeat.data(), noSeat.size(), screen, o));
}

}  // namespace
}  // namespace tolv::room

// A room's host: the real program run for a room of the game server. What it shows and sounds
// goes out to the server over a socketpair as FRAME deltas and TONE; the input the server lets
// through (already checked against the seats) comes in from it; the clock and calendar are the
// machine's. When the server's end closes, the process ends where it is, its journal kept.
#pragma once
#include <cstdint>
#include <string>

#include "hosts/room/room_protocol.hpp"
#include "platform/host.hpp"

namespace tolv {

class RoomHost : public Host {
 public:
  // fd: this process's end of a SOCK_SEQPACKET socketpair.
  explicit RoomHost(int fd);

  void present(const Frame& frame) override;
  void pump(InputSink& in, int64_t deadlineMs, bool untilEvent) override;
  int64_t now() override;
  LocalTime localTime() override;
  void speaker(unsigned hz) override;
  void shutdown() override;
  void waitingFor(InputFor kind, int seat, const std::string& name) override;

  // The game has left (its exit screen): the room is over.
  void ended(int code);

 private:
  void send(const room::Bytes& message);
  // Sends the newest screen and the wait if they changed since they last went out.
  void flush();
  [[noreturn]] void serverGone();

  int fd_;
  room::Screen shown_{}, sent_{};
  bool anySent_ = false, pending_ = false;
  int64_t lastSendMs_ = -1'000'000;
  int64_t emptyAtMs_ = -1;  // when the socket was last found with nothing to read
  uint64_t cellWrites_ = 0;
  room::WaitingFor wait_{room::Waiting::Owner, 0, ""}, waitSent_{};
  bool waitPending_ = true;
  int quitCode_ = 0;
};

}  // namespace tolv

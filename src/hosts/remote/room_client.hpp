// A WebSocket connection to a room of the game server, and the loop that runs connections: the
// network's library stays inside room_client.cpp. Handlers run on the loop's thread.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hosts/remote/room_link.hpp"

namespace tolv {

class ClientLoop {
 public:
  ClientLoop();
  ~ClientLoop();
  ClientLoop(const ClientLoop&) = delete;
  ClientLoop& operator=(const ClientLoop&) = delete;
  // Runs the loop in a thread of its own until the loop is destroyed.
  void startThread();
  // Runs the loop here until stop().
  void run();
  void stop();
  // Calls fn on the loop's thread after ms milliseconds.
  void after(int ms, std::function<void()> fn);
  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

class RoomClient {
 public:
  struct Handlers {
    std::function<void()> open;                           // the WebSocket is up
    std::function<void(const uint8_t*, size_t)> message;  // one binary message
    std::function<void(const std::string& why)> closed;   // down for good; called once
  };
  RoomClient(ClientLoop& loop, const RoomLink& link, Handlers handlers);
  // Connects to the link's server (its /ws). Apart from the constructor, so that a handler,
  // which may run on the loop's thread at once, finds the client where its owner keeps it.
  void start();
  ~RoomClient();
  RoomClient(const RoomClient&) = delete;
  RoomClient& operator=(const RoomClient&) = delete;
  // From any thread; dropped unless the connection is up.
  void send(std::vector<uint8_t> message);
  // Closes the connection; no handler is called after this returns on the loop's thread.
  void close();
  // Stops reading (a client that reads nothing), for the tests of a server's limits.
  void stopReading();

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace tolv

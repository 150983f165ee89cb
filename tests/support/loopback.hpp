// Real servers on 127.0.0.1 for tests and benchmarks: a port to give one, a connection to it,
// and a room made on the game server with POST /rooms.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace tolv::test {

// A socket bound to a port of its own on 127.0.0.1 (0 for any), and the port it got.
inline int BindLoopback(int& port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  port = ntohs(a.sin_port);
  return fd;
}

// A port nothing listens on just now, for a server started with it.
inline int FreePort() {
  int port = 0;
  close(BindLoopback(port));
  return port;
}

// A connection to the port on 127.0.0.1, or -1; with a receive buffer of receiveBuffer bytes
// where given (set before connecting, so that the window is small from the start).
inline int ConnectLoopback(int port, int receiveBuffer = 0) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (receiveBuffer > 0)
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// A room made on the game server at the port: its play and watch links and its owner's secret,
// each empty where the reply had none.
struct MadeRoom {
  std::string play, watch, secret;
};
inline MadeRoom MakeRoom(int port) {
  const int fd = ConnectLoopback(port);
  if (fd < 0) return {};
  const std::string request =
      "POST /rooms HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  (void)!write(fd, request.data(), request.size());
  std::string reply;
  char buf[4096];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) reply.append(buf, static_cast<size_t>(n));
  close(fd);
  const auto field = [&](const std::string& name) {
    const size_t at = reply.find("\"" + name + "\":\"");
    if (at == std::string::npos) return std::string();
    const size_t from = at + name.size() + 4;
    return reply.substr(from, reply.find('"', from) - from);
  };
  return {field("play"), field("watch"), field("secret")};
}

}  // namespace tolv::test

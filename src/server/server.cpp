/*
 * Runs the game server on one Asio event loop: web pages, WebSocket clients, and one child process
 * for each room's game. A connection starts as an HttpSession and either gets its answers from
 * handleHttp or becomes a Client, whose Hello ties it to a LiveRoom. Input then goes through the
 * room's record to the game over a socketpair, and the game's frames, tones and waits come back
 * through receive() to the clients. The rooms and clients have no locks because they are touched
 * on the loop alone; the SSH door's thread hands its work over through onLoop(). A stop ends the
 * processes but keeps the records, which the next run takes up.
 */
#include "server/server.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>  // before Asio: its coroutine header needs std::exchange

#include "hosts/room/room_protocol.hpp"
#include "server/room_directory.hpp"
#include "server/ssh_door.hpp"

namespace tolv::server {

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
// A room's end of its SOCK_SEQPACKET socketpair: Asio waits for it, recv and send move packets.
using RoomSocket = net::posix::stream_descriptor;

constexpr int64_t kEmptyRoomMs = 30 * 60'000;  // a room nobody is in ends after this
constexpr int64_t kEndedKeptMs = 60 * 60'000;  // an ended room's journal stays to be saved
constexpr int64_t kStalledWriteMs = 20'000;    // a client that reads nothing this long goes
constexpr size_t kMostQueued = 64;             // messages waiting for a client, frames aside
constexpr int kInputPerSecond = 60, kInputBurst = 120;  // a client's keys and clicks

// A steady clock, so setting the system's time shortens or stretches no wait. The values are for
// taking differences within one run and are not stored.
int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void Log(const std::string& line) {
  std::fprintf(stderr, "tolv-server: %s\n", line.c_str());
}

class Server;
class Client;

// A room while the server runs: its game's process and who is connected.
struct LiveRoom {
  // Owned by the directory; the LiveRoom must be erased before its record is removed.
  RoomRecord* rec = nullptr;
  // Stays set after the game is told to end, until reap() sees it gone; -1 means there is no
  // process to signal.
  pid_t pid = -1;
  // Null while no game is attached: hello() then starts one, and input() drops what comes.
  std::unique_ptr<RoomSocket> socket;
  // One byte more than the largest message, so that a packet over the limit does not pass for one
  // of exactly that size.
  std::array<uint8_t, room::kMaxServerMessage + 1> in{};
  // The game's current screen. Each frame is decoded onto it, and each client's difference is
  // worked out from it.
  room::Screen screen;
  bool haveScreen = false;
  // The last tone the game set, told to clients who join while it sounds.
  unsigned tone = 0;
  std::set<std::shared_ptr<Client>> clients;
  int64_t emptySince = 0;
  int crashes = 0;
  int64_t lastStart = 0;
  // A restart is waiting for its timer; without this flag a client joining meanwhile would start a
  // second process.
  bool restartPending = false;
  room::RoomState lastState;
  room::Bytes stateBytes;  // lastState as ROOM
  uint64_t watchers() const;
};

// One WebSocket connection. Each pending read, write or timer holds a shared pointer to it, so it
// lives until the last of them has finished. Messages wait in queue_ and write() sends them one
// after another; closing_ stops new ones from being queued.
class Client : public std::enable_shared_from_this<Client> {
 public:
  Client(Server& server, tcp::socket socket, std::string address)
      : server_(server), ws_(std::move(socket)), address_(std::move(address)) {}
  ~Client();

  void accept(http::request<http::string_body> req);
  // Queues a message (in order, frames and all).
  void sendMessage(room::Bytes message);
  // The room's screen changed: the client gets the difference from what it holds, when it can.
  void frameChanged();
  // The room's state changed: the newest ROOM, when it can (state too, never a queue of them).
  void stateChanged();
  // The room's game starts again: RESTART, and a frame once it is back, even the same one.
  void restarting() {
    sendMessage(room::EncodeRestart());
    // The screen after a restart may equal the held one, and write() would then send nothing; this
    // makes it send once all the same.
    force_ = true;
  }
  // Says why and closes.
  void bye(room::ByeReason reason, const std::string& line);
  void close();

  // Null before the Hello and again after Server::left(). Points into the server's rooms_ map.
  LiveRoom* room = nullptr;
  uint64_t member = 0;  // 0: a watcher
  bool overAddressCap = false;
  // When the current write began; tick() lets the client go if it lasts longer than
  // kStalledWriteMs.
  int64_t writeStarted = 0;
  bool writing = false;
  const std::string& address() const { return address_; }

 private:
  void read();
  void onMessage(const uint8_t* data, size_t size);
  void write();

  Server& server_;
  websocket::stream<beast::tcp_stream> ws_;
  std::string address_;
  beast::flat_buffer buffer_;
  // Frames are state: one place in the queue stands for "the newest frame", filled as it goes.
  struct Out {
    room::Bytes bytes;
    bool frame = false, state = false;
  };
  std::deque<Out> queue_;
  // The first two keep at most one frame and one ROOM place in the queue, however often the room
  // changes.
  bool frameQueued_ = false, stateQueued_ = false, closing_ = false, hello_ = false;
  // The screen as last sent to this client, the base for the next difference. It means something
  // only while holds_ is true.
  room::Screen held_;
  bool holds_ = false, force_ = false;
  double tokens_ = kInputBurst;
  int64_t tokensAt_ = NowMs();
  // async_write does not copy, so the bytes must stay here untouched until its handler runs.
  room::Bytes writingNow_;
};

// One HTTP connection, answering requests in turn while it is kept alive. Its pending operation
// holds the shared pointer, so it is destroyed once neither a read nor a write is started again.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(Server& server, tcp::socket socket, std::string address)
      : server_(server), stream_(std::move(socket)), address_(std::move(address)) {}
  ~HttpSession();
  void start() { read(); }
  bool overAddressCap = false;

 private:
  void read();
  void handle();
  void respond(http::status status, const std::string& type, std::string body);

  Server& server_;
  beast::tcp_stream stream_;
  std::string address_;
  beast::flat_buffer buffer_;
  // A parser serves one message, so read() builds a new one for each request.
  std::optional<http::request_parser<http::string_body>> parser_;
  http::response<http::string_body> response_;
  // Whether the destructor has to take this connection off the address's count; false once a
  // Client has taken that over.
  bool counted_ = true;
  friend class Server;
};

// Owns the listener, the timers, the directory and the live rooms. Its methods run on the loop,
// except for the SSH door's callbacks, which start on the door's thread and cross over with
// onLoop().
class Server {
 public:
  explicit Server(const ServerOptions& o)
      : o_(o),
        acceptor_(ioc_),
        signals_(ioc_, SIGTERM, SIGINT),
        children_(ioc_, SIGCHLD),
        sweep_(ioc_),
        directory_(o.stateDir + "/rooms") {
    // A server named "a" answers under "/s/a"; one without a name answers from the root.
    base_ = o.serverName.empty() ? "" : "/s/" + o.serverName;
    publicBase_ = (o.publicUrl.empty() ? "http://" + HostPort() : o.publicUrl) + base_;
  }

  int run();

  // Called by the sessions.
  bool countAddress(const std::string& a) { return ++perAddress_[a] <= o_.maxPerAddress; }
  // Each counted connection, one over the limit included, is taken off once. Erasing at zero keeps
  // the map to the addresses connected now.
  void uncountAddress(const std::string& a) {
    if (--perAddress_[a] <= 0) perAddress_.erase(a);
  }
  void handleHttp(HttpSession& s, const http::request<http::string_body>& req,
                  http::response<http::string_body>& res);
  bool isWebSocketPath(const std::string& target) const { return target == base_ + "/ws"; }
  void hello(const std::shared_ptr<Client>& c, const room::Hello& h);
  void input(Client& c, const room::Bytes& message);
  void left(Client& c);
  bool stopping() const { return stopping_; }
  const ServerOptions& options() const { return o_; }
  net::io_context& ioc() { return ioc_; }

 private:
  // An IPv6 address needs brackets before the port: "::1" and 8080 become "[::1]:8080".
  std::string HostPort() const {
    return (o_.address.find(':') != std::string::npos ? "[" + o_.address + "]" : o_.address) + ":" +
           o_.port;
  }
  void accept();
  void spawn(LiveRoom& r);
  void receive(LiveRoom& r);
  void roomDown(LiveRoom& r);
  void endRoom(LiveRoom& r, const std::string& why);
  void broadcastState(LiveRoom& r, bool force = false);
  void reap();
  void tick();
  void stop();
  bool startSshDoor();
  bool onLoop(std::function<void()> task);
  LiveRoom& live(RoomRecord* rec);
  size_t openRooms() const;
  // The token stands after '#', a part of the address that browsers do not send to the server, so
  // it does not show in requests for the page.
  std::string link(bool watch, const std::string& token) const {
    return publicBase_ + "/#" + (watch ? "watch-" : "play-") + token;
  }

  ServerOptions o_;
  net::io_context ioc_{1};
  tcp::acceptor acceptor_;
  net::signal_set signals_, children_;
  net::steady_timer sweep_;
  RoomDirectory directory_;
  // A std::map because clients and callers keep references to its rooms, and adding others does
  // not move them.
  std::map<std::string, LiveRoom> rooms_;
  std::map<std::string, int> perAddress_;
  std::string base_, publicBase_;
  bool stopping_ = false;
  int64_t stopStarted_ = 0;
  SshDoor door_;
  // Atomic because stop() sets it on the loop while onLoop() reads it on the door's thread.
  std::atomic<bool> doorStopping_{false};
};

uint64_t LiveRoom::watchers() const {
  uint64_t n = 0;
  // The comparison adds 1 for a watcher and 0 for a player.
  for (const auto& c : clients) n += c->member == 0;
  return n;
}

// ---- WebSocket clients ----

Client::~Client() {
  // The count goes down at destruction, not at the goodbye, so a connection still closing counts
  // for its address.
  server_.uncountAddress(address_);
}

void Client::accept(http::request<http::string_body> req) {
  // The WebSocket layer keeps its own timeouts, set next; the TCP stream's must be off beside
  // them.
  beast::get_lowest_layer(ws_).expires_never();
  ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
  // A little over the protocol's size is read, so that a message over it is answered with BYE;
  // one far over it ends the connection with WebSocket's own close.
  ws_.read_message_max(room::kMaxClientMessage * 8);
  ws_.binary(true);
  ws_.async_accept(req, [self = shared_from_this()](beast::error_code ec) {
    if (ec) return;
    // Keys, tones and small frames go out at once rather than wait to be gathered into bigger
    // packets.
    beast::get_lowest_layer(self->ws_).socket().set_option(tcp::no_delay(true));
    // What a client does not read waits in the kernel for it: bounded, not left to grow to the
    // system's 4 MB for each of thousands of watchers; ample for frames of 4 KB and far peers.
    beast::error_code ignored;
    beast::get_lowest_layer(self->ws_).socket().set_option(
        net::socket_base::send_buffer_size(64 * 1024), ignored);
    if (self->overAddressCap) {
      // The refusal comes after the handshake because a BYE needs an open WebSocket to travel on.
      self->bye(room::ByeReason::TooManyFromAddress, "Too many connections from your address.");
      return;
    }
    self->read();
  });
}

// One read at a time, each handler starting the next. A failed read is how the server learns that
// the client has gone.
void Client::read() {
  ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, size_t) {
    if (ec) {
      // Over the size is a message of its own kind of wrong: said, then closed.
      if (ec == websocket::error::message_too_big)
        return self->bye(room::ByeReason::Malformed, "A message was too long.");
      self->server_.left(*self);
      return;
    }
    const auto data = self->buffer_.cdata();
    if (!self->ws_.got_binary()) {
      self->bye(room::ByeReason::Malformed, "A message was not binary.");
      return;
    }
    self->onMessage(static_cast<const uint8_t*>(data.data()), data.size());
    // The buffer would otherwise keep the old message in front of the next one.
    self->buffer_.consume(self->buffer_.size());
    if (!self->closing_) self->read();
  });
}

void Client::onMessage(const uint8_t* data, size_t size) {
  room::ClientMessage m;
  // The first message must be a Hello and no later one may be: the two sides are equal just when
  // one comes twice or when something else comes first.
  if (!room::DecodeClientMessage(data, size, m) ||
      (hello_ == std::holds_alternative<room::Hello>(m))) {
    bye(room::ByeReason::Malformed, "The server did not understand a message.");
    return;
  }
  if (auto* h = std::get_if<room::Hello>(&m)) {
    hello_ = true;
    server_.hello(shared_from_this(), *h);
    return;
  }
  // Answered before the rate is charged, so pings use up none of a player's input.
  if (auto* p = std::get_if<room::Ping>(&m)) {
    sendMessage(room::EncodePong({p->stamp}));
    return;
  }
  // A flood of input: what is over the rate is dropped, and a client that keeps on is let go.
  const int64_t now = NowMs();
  // Credit grows by 60 a second up to 120: half a second of quiet gives back 30.
  tokens_ = std::min<double>(kInputBurst, tokens_ + (now - tokensAt_) * kInputPerSecond / 1000.0);
  tokensAt_ = now;
  // Dropped messages cost credit too. With no time passing, 120 messages get through, the next 121
  // are dropped while the credit sinks to -121, and the one after ends the connection.
  if (tokens_ < 1) {
    if (tokens_ < -kInputBurst) {
      bye(room::ByeReason::Malformed, "Too much input.");
      return;
    }
    tokens_ -= 1;
    return;
  }
  tokens_ -= 1;
  // The bytes go on as they came; the decoding above served to check and sort them.
  server_.input(*this, room::Bytes(data, data + size));
}

void Client::sendMessage(room::Bytes message) {
  if (closing_) return;
  if (queue_.size() >= kMostQueued) {
    // Reads nothing: it is let go (it would not read a BYE either).
    close();
    return;
  }
  queue_.push_back({std::move(message), false, false});
  write();
}

// Queues an empty place, not the picture. If the screen changes ten times during a slow write, the
// client gets one frame, made from the tenth.
void Client::frameChanged() {
  if (closing_ || !room || !room->haveScreen) return;
  if (!frameQueued_) {
    frameQueued_ = true;
    queue_.push_back({{}, true, false});
  }
  write();
}

// Works like frameChanged(): write() picks up the room's newest stateBytes when the place comes
// up.
void Client::stateChanged() {
  if (closing_ || !room) return;
  if (!stateQueued_) {
    stateQueued_ = true;
    queue_.push_back({{}, false, true});
  }
  write();
}

// Takes the next message if no write is under way, as the stream allows one at a time. A place
// that turns out to have nothing to send passes the turn on by calling write() again.
void Client::write() {
  if (writing || queue_.empty()) return;
  Out out = std::move(queue_.front());
  queue_.pop_front();
  if (out.state) {
    stateQueued_ = false;
    if (!room) return write();
    out.bytes = room->stateBytes;
  }
  if (out.frame) {
    frameQueued_ = false;
    if (!room || !room->haveScreen) return write();
    // The screen may have changed and changed back while the place waited.
    if (holds_ && held_ == room->screen && !force_) return write();
    force_ = false;
    // Without a held screen the whole one goes out, otherwise the difference. held_ can be updated
    // at once because messages arrive in the order sent, so the client will hold this screen when
    // the next difference reaches it.
    out.bytes = room::EncodeFrame(room->screen, holds_ ? &held_ : nullptr);
    held_ = room->screen;
    holds_ = true;
  }
  writing = true;
  writeStarted = NowMs();
  writingNow_ = std::move(out.bytes);
  ws_.async_write(net::buffer(writingNow_),
                  [self = shared_from_this()](beast::error_code ec, size_t) {
                    self->writing = false;
                    if (ec) {
                      // Nothing more can be sent, so nothing more is queued.
                      self->closing_ = true;
                      return;
                    }
                    self->write();
                  });
}

void Client::bye(room::ByeReason reason, const std::string& line) {
  if (closing_) return;
  // The goodbye goes next, ahead of whatever was waiting; the empty queue also keeps sendMessage()
  // below its limit.
  queue_.clear();
  frameQueued_ = false;
  sendMessage(room::EncodeBye({reason, line}));
  // Set after sendMessage(), which would refuse the BYE otherwise. write() does not look at
  // closing_, so a BYE queued behind a running write still goes out.
  closing_ = true;
  // Out of the room after the loop that may be going through its clients.
  net::post(server_.ioc(), [self = shared_from_this()] { self->server_.left(*self); });
  // After the BYE is out (or a moment at most), the close.
  auto timer = std::make_shared<net::steady_timer>(server_.ioc(), std::chrono::milliseconds(200));
  // The handler holds the timer as well as the client; a timer destroyed early would cancel its
  // own wait.
  timer->async_wait([self = shared_from_this(), timer](beast::error_code) {
    if (self->ws_.is_open()) {
      self->ws_.async_close(websocket::close_code::normal, [self](beast::error_code) {});
    }
    // A client that does not answer the closing handshake has its socket closed two seconds later.
    auto hard = std::make_shared<net::steady_timer>(self->server_.ioc(), std::chrono::seconds(2));
    hard->async_wait([self, hard](beast::error_code) {
      beast::error_code ignored;
      beast::get_lowest_layer(self->ws_).socket().close(ignored);
    });
  });
}

// Cuts the connection without a handshake; reads and writes under way then end with an error.
void Client::close() {
  if (closing_ && !ws_.is_open()) return;
  closing_ = true;
  queue_.clear();
  // Posted, not called, since left() changes the set of clients that a caller may be walking
  // through.
  net::post(server_.ioc(), [self = shared_from_this()] { self->server_.left(*self); });
  beast::error_code ignored;
  beast::get_lowest_layer(ws_).socket().close(ignored);
}

// ---- HTTP ----

HttpSession::~HttpSession() {
  if (counted_) server_.uncountAddress(address_);
}

void HttpSession::read() {
  parser_.emplace();
  // Requests are small: 8 KB of headers and 4 KB of body, beyond which the read fails and the
  // session ends.
  parser_->header_limit(8192);
  parser_->body_limit(4096);
  // The 30 seconds include the idle time of a kept connection before its next request.
  stream_.expires_after(std::chrono::seconds(30));
  http::async_read(stream_, buffer_, *parser_,
                   [self = shared_from_this()](beast::error_code ec, size_t) {
                     if (ec) return;
                     self->handle();
                   });
}

void HttpSession::handle() {
  http::request<http::string_body> req = parser_->release();
  if (websocket::is_upgrade(req) && server_.isWebSocketPath(std::string(req.target()))) {
    // The socket moves to the new client and this session ends when the handler returns, as
    // nothing holds it any longer.
    auto client = std::make_shared<Client>(server_, stream_.release_socket(), address_);
    client->overAddressCap = overAddressCap;
    counted_ = false;  // the client counts itself from here
    client->accept(std::move(req));
    return;
  }
  // The response is a member because async_write needs it until the handler runs; a kept
  // connection must not carry over the last answer's fields.
  response_ = {};
  response_.version(req.version());
  response_.keep_alive(req.keep_alive());
  if (overAddressCap) {
    respond(http::status::too_many_requests, "text/plain",
            "Too many connections from your address.\n");
  } else {
    server_.handleHttp(*this, req, response_);
    // Sets the length from the finished body, so it has to follow handleHttp().
    response_.prepare_payload();
  }
  http::async_write(stream_, response_, [self = shared_from_this()](beast::error_code ec, size_t) {
    if (ec || !self->response_.keep_alive()) {
      beast::error_code ignored;
      // Ends the sending side. With no further read started, the session is then destroyed, which
      // closes the socket.
      self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
      return;
    }
    self->read();
  });
}

void HttpSession::respond(http::status status, const std::string& type, std::string body) {
  response_.result(status);
  response_.set(http::field::content_type, type);
  response_.body() = std::move(body);
  response_.prepare_payload();
}

// Chosen by the end of the name, so "a.json" does not match ".js". Unknown endings are sent as
// plain bytes.
std::string ContentType(const std::string& path) {
  static const std::pair<const char*, const char*> kTypes[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".cjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".webmanifest", "application/manifest+json"},
      {".wasm", "application/wasm"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".txt", "text/plain; charset=utf-8"}};
  for (const auto& [ext, type] : kTypes)
    if (path.ends_with(ext)) return type;
  return "application/octet-stream";
}

// A path of the site as a request names it: plain names only, nothing that could leave the
// site's folder or name a hidden file.
bool SafeSitePath(const std::string& p) {
  if (p.empty() || p[0] != '/' || p.size() > 200) return false;
  if (p.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-/") !=
      std::string::npos)
    return false;
  // "/." covers "/../x" as well as hidden names such as "/.x"; dots inside a name, as in "/a..b",
  // are allowed.
  return p.find("/.") == std::string::npos && p.find("//") == std::string::npos;
}

bool ReadWhole(const std::string& path, std::string& out, size_t most) {
  // O_NONBLOCK keeps the open from hanging on a FIFO, which the check for a regular file then
  // refuses. O_NOFOLLOW refuses a link as the last part of the path.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<size_t>(st.st_size) > most) {
    ::close(fd);
    return false;
  }
  out.resize(static_cast<size_t>(st.st_size));
  size_t got = 0;
  // Reads up to the size seen at the start. A journal that grows meanwhile is cut there, and a
  // file that shrank gives what was left.
  while (got < out.size()) {
    const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  out.resize(got);
  return true;
}

// Routes a request by its path below base_: making a room, fetching a room's journal, or else a
// file of the site. It fills res and leaves the sending to the session.
void Server::handleHttp(HttpSession& s, const http::request<http::string_body>& req,
                        http::response<http::string_body>& res) {
  std::string target(req.target());
  if (const size_t q = target.find('?'); q != std::string::npos) target.resize(q);
  const auto reply = [&](http::status status, const std::string& type, std::string body) {
    res.result(status);
    res.set(http::field::content_type, type);
    res.set(http::field::cache_control, "no-store");
    res.body() = std::move(body);
  };
  if (!target.starts_with(base_ + "/"))
    return reply(http::status::not_found, "text/plain", "Not found.\n");
  // Keeps the leading slash: with the base "/s/a", "/s/a/rooms" becomes "/rooms".
  const std::string path = target.substr(base_.size());
  if (path == "/rooms") {
    // OPTIONS is how the page tells a game server from a plain web server.
    if (req.method() != http::verb::post) res.set(http::field::allow, "POST, OPTIONS");
    if (req.method() == http::verb::options) {
      res.result(http::status::no_content);
      res.set(http::field::cache_control, "no-store");
      return;
    }
    if (req.method() != http::verb::post)
      return reply(http::status::method_not_allowed, "text/plain", "POST only.\n");
    if (stopping_)
      return reply(http::status::service_unavailable, "application/json",
                   "{\"error\":\"The server is stopping.\"}");
    if (static_cast<int>(openRooms()) >= o_.maxRooms)
      return reply(http::status::service_unavailable, "application/json",
                   "{\"error\":\"The server has no room for more rooms.\"}");
    const RoomDirectory::Made made = directory_.makeRoom(true);
    LiveRoom& r = live(made.room);
    Log("room " + made.room->id + ": made (from " + s.address_ + ")");
    spawn(r);
    // The one time the tokens and the secret are given out: the record holds just their digests,
    // so they cannot be read back later.
    return reply(http::status::ok, "application/json",
                 "{\"play\":\"" + link(false, made.play) + "\",\"watch\":\"" +
                     link(true, made.watch) + "\",\"secret\":\"" + made.secret + "\"}");
  }
  if (path == "/rooms/journal") {
    // The token comes in a header, which keeps it out of the request's path. A watch token serves
    // as well as a play token, and an ended room is still found.
    const auto token = req.find("X-Tolv-Token");
    const RoomDirectory::Found f = token == req.end()
                                       ? RoomDirectory::Found{}
                                       : directory_.lookup(std::string(token->value()));
    if (!f.room) return reply(http::status::not_found, "text/plain", "No such room.\n");
    // The room's newest journal: the run going on, or the recording it left.
    std::string newest;
    std::error_code ec;
    std::filesystem::file_time_type newestTime{};
    for (const auto& e :
         std::filesystem::directory_iterator(directory_.folder(*f.room) + "/tolv", ec)) {
      const std::string name = e.path().filename().string();
      if (!name.ends_with(".run") && !name.ends_with(".journal")) continue;
      const auto t = e.last_write_time(ec);
      if (newest.empty() || t > newestTime) {
        newest = e.path().string();
        newestTime = t;
      }
    }
    std::string bytes;
    // Journals are read whole into memory, so they are limited to 64 MB; a larger one is answered
    // like a missing one.
    if (newest.empty() || !ReadWhole(newest, bytes, 64u << 20))
      return reply(http::status::not_found, "text/plain", "The room has no journal yet.\n");
    res.set(http::field::content_disposition, "attachment; filename=\"tolv-room.journal\"");
    return reply(http::status::ok, "application/octet-stream", std::move(bytes));
  }
  if (req.method() != http::verb::get && req.method() != http::verb::head)
    return reply(http::status::method_not_allowed, "text/plain", "GET only.\n");
  const std::string file = path == "/" ? "/index.html" : path;
  std::string body;
  if (o_.siteDir.empty() || !SafeSitePath(file) || !ReadWhole(o_.siteDir + file, body, 64u << 20))
    return reply(http::status::not_found, "text/plain", "Not found.\n");
  reply(http::status::ok, ContentType(file), std::move(body));
  // Replaces the "no-store" that reply() has set, so it must come after it: a browser may keep the
  // site's files but asks before using them again.
  res.set(http::field::cache_control, "no-cache");
}

// ---- Rooms ----

LiveRoom& Server::live(RoomRecord* rec) {
  // Makes the entry at the first call. Each new or loaded record has to pass through here, because
  // hello() expects to find its LiveRoom.
  LiveRoom& r = rooms_[rec->id];
  r.rec = rec;
  // A room nobody has joined yet counts as empty from now.
  r.emptySince = NowMs();
  return r;
}

size_t Server::openRooms() const {
  size_t n = 0;
  // Ended rooms stay in the map for their journals but take no place from new ones.
  for (const auto& [id, r] : rooms_) n += !r.rec->ended;
  return n;
}

// Starts the room's game as a child process with one end of a socketpair as its descriptor 3. On
// failure it logs and returns with no socket set, and the next player or watcher to join tries
// again.
void Server::spawn(LiveRoom& r) {
  int fds[2];
  // SOCK_SEQPACKET keeps each message whole, so no lengths are needed. Close-on-exec keeps the
  // descriptors out of other programs started from here.
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) {
    Log("room " + r.rec->id + ": cannot start its game: " + std::strerror(errno));
    return;
  }
  // Everything the child needs is made before the fork.
  const std::string folder = directory_.folder(*r.rec);
  std::vector<std::string> args = {"tolv", "--room-fd=3", "--scores=" + o_.scores};
  for (const std::string& a : o_.roomArgs) args.push_back(a);
  // Pointers into the strings of args, which must not change from here on; the same goes for env
  // and envp below.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The game gets this environment and not the server's. With the room's folder as its state
  // folder, each game's journal stays apart.
  std::vector<std::string> env = {"XDG_STATE_HOME=" + folder, "HOME=" + folder, "LANG=C.UTF-8",
                                  "PATH=/usr/bin:/bin"};
  for (const char* keep : {"TZ", "TOLV_TEST_FRAME_LOG"})
    if (const char* v = std::getenv(keep)) env.push_back(std::string(keep) + "=" + v);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    // Its own process group: a Ctrl-C meant for the server does not reach the rooms.
    setpgid(0, 0);
    if (dup2(fds[1], 3) < 0) _exit(127);
    // Closes the server's listener, clients and other rooms, which the game must not hold open.
    // The copy at 3 is not close-on-exec and survives the execve.
    for (int fd = 4; fd < 1024; ++fd) ::close(fd);
    if (chdir(folder.c_str()) != 0) _exit(127);
    execve(o_.program.c_str(), argv.data(), envp.data());
    // _exit, since exit would run the server's own exit handlers and flush its buffers a second
    // time in the child.
    _exit(127);
  }
  ::close(fds[1]);
  // The child's end is closed in the server by now; kept open, it would hide the game's end from
  // receive().
  if (pid < 0) {
    ::close(fds[0]);
    Log("room " + r.rec->id + ": cannot start its game: " + std::strerror(errno));
    return;
  }
  r.pid = pid;
  r.lastStart = NowMs();
  // The descriptor belongs to the stream from here and closes with it.
  r.socket = std::make_unique<RoomSocket>(ioc_, fds[0]);
  receive(r);
}

// Waits until the game has sent something, takes all of it, and waits again. The waiting handler
// keeps the room's id, not a reference, because the room may be removed meanwhile.
void Server::receive(LiveRoom& r) {
  const std::string id = r.rec->id;
  RoomSocket* socket = r.socket.get();
  socket->async_wait(RoomSocket::wait_read, [this, id, socket](beast::error_code ec) {
    auto it = rooms_.find(id);
    // After a restart or an end the room has another socket or none, and this handler belongs to
    // the old one.
    if (it == rooms_.end() || it->second.socket.get() != socket) return;
    LiveRoom& r = it->second;
    if (ec) return roomDown(r);
    for (;;) {
      const ssize_t n = recv(socket->native_handle(), r.in.data(), r.in.size(), MSG_DONTWAIT);
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) break;
      // Zero means the game closed its end, usually because its process is gone.
      if (n <= 0) return roomDown(r);
      room::RoomOutput m;
      // A frame is applied straight to r.screen, so the clients need only hear that it changed.
      if (!room::DecodeRoomOutput(r.in.data(), static_cast<size_t>(n), r.screen, m)) {
        Log("room " + id + ": its game sent a message the server did not understand");
        continue;
      }
      if (std::holds_alternative<room::FrameApplied>(m)) {
        r.haveScreen = true;
        for (const auto& c : r.clients) c->frameChanged();
      } else if (auto* t = std::get_if<room::Tone>(&m)) {
        r.tone = t->hz;
        // Walking the set itself works because close() and bye() post the removal of a client for
        // later.
        for (const auto& c : r.clients) c->sendMessage(room::EncodeTone(*t));
      } else if (auto* w = std::get_if<room::WaitingFor>(&m)) {
        r.rec->waiting(*w);
        broadcastState(r);
      } else if (std::holds_alternative<room::Ended>(m)) {
        // Returns without another wait, as endRoom() has dropped the socket.
        return endRoom(r, "ended (the game left)");
      }
    }
    receive(r);
  });
}

// Tells the clients about owner, members, seats and the current wait if something changed. force
// is for a newcomer, who needs the state even when it is the same.
void Server::broadcastState(LiveRoom& r, bool force) {
  const room::RoomState s = r.rec->state(r.watchers());
  if (!force && s == r.lastState) return;
  // Seats taken and owners passed on are kept for a server started again.
  if (s.owner != r.lastState.owner || s.members != r.lastState.members) directory_.save(*r.rec);
  // Replaced after the comparisons with the old state. The message is encoded once, and each
  // client's write() copies it from stateBytes.
  r.lastState = s;
  r.stateBytes = room::EncodeRoom(s);
  for (const auto& c : r.clients) c->stateChanged();
}

// The link to the game broke: unless the server is stopping or the room has ended, the game is
// started again, with growing pauses if it keeps failing.
void Server::roomDown(LiveRoom& r) {
  r.socket.reset();
  if (r.pid > 0) kill(r.pid, SIGKILL);  // whatever is left of it
  r.pid = -1;
  if (stopping_ || r.rec->ended) return;
  // Its process died: it goes on from its journal at the very screen.
  const int64_t now = NowMs();
  // A game that ran for ten seconds or more starts the count afresh at 1; a ninth failure in quick
  // succession ends the room.
  r.crashes = now - r.lastStart < 10'000 ? r.crashes + 1 : 1;
  if (r.crashes > 8) return endRoom(r, "ended (its game keeps failing)");
  Log("room " + r.rec->id + ": restarted (its game's process ended)");
  for (const auto& c : r.clients) c->restarting();
  r.restartPending = true;
  // The first restart is immediate, the second failure waits 100 << 2 = 400 ms, the third 800 ms,
  // and the eighth 25.6 seconds.
  auto timer = std::make_shared<net::steady_timer>(
      ioc_, std::chrono::milliseconds(r.crashes > 1 ? 100 << r.crashes : 0));
  timer->async_wait([this, id = r.rec->id, timer](beast::error_code) {
    auto it = rooms_.find(id);
    // Much can happen during the pause, so the room is looked up again; one that already has a
    // socket is left alone.
    if (it == rooms_.end() || stopping_ || it->second.rec->ended || it->second.socket) return;
    it->second.restartPending = false;
    spawn(it->second);
  });
}

// Ends a room for good: saves the fact first, says goodbye to its clients and tells the game to
// finish. The record and folder stay until tick() removes them.
void Server::endRoom(LiveRoom& r, const std::string& why) {
  r.rec->ended = true;
  r.rec->endedAt = NowMs();
  directory_.save(*r.rec);
  Log("room " + r.rec->id + ": " + why);
  const auto clients = r.clients;
  for (const auto& c : clients) c->bye(room::ByeReason::Ended, "The room's game has ended.");
  // With the set empty, the left() that each bye() has posted finds nothing to erase and neither
  // logs nor broadcasts.
  r.clients.clear();
  if (r.socket) {
    beast::error_code ignored;
    r.socket->close(ignored);
    r.socket.reset();
  }
  // pid is kept here so that tick() can tell whether the process is still there; reap() clears it.
  if (r.pid > 0) kill(r.pid, SIGTERM);
}

// Ties a client to the room its token names, as watcher or player. Each refusal is a BYE with its
// reason and happens before the client enters the room.
void Server::hello(const std::shared_ptr<Client>& c, const room::Hello& h) {
  if (stopping_)
    return c->bye(room::ByeReason::Stopping, "The server is stopping; come back later.");
  const RoomDirectory::Found f = directory_.lookup(h.token);
  if (!f.room) return c->bye(room::ByeReason::NoSuchRoom, "There is no such room.");
  if (f.room->ended) return c->bye(room::ByeReason::Ended, "The room's game has ended.");
  LiveRoom& r = rooms_.at(f.room->id);
  const int64_t now = NowMs();
  std::string secret;
  if (f.watch) {
    if (static_cast<int>(r.watchers()) >= o_.maxWatchers)
      return c->bye(room::ByeReason::Full, "The room has as many watchers as it takes.");
  } else {
    MemberRecord* m = f.room->join(h.secret, secret, now);
    if (!m) return c->bye(room::ByeReason::Full, "The room has as many players as it takes.");
    // The same person connected elsewhere before: that connection goes.
    for (const auto& other : std::set<std::shared_ptr<Client>>(r.clients))
      if (other->member == m->id) {
        // Cleared before the bye(), whose posted left() then returns at once; otherwise it would
        // mark the member gone although he has just come back.
        other->member = 0;
        other->room = nullptr;
        r.clients.erase(other);
        other->bye(room::ByeReason::Elsewhere, "You connected to this room elsewhere.");
      }
    m->connected = true;
    c->member = m->id;
  }
  c->room = &r;
  r.clients.insert(c);
  Log("room " + f.room->id + ": joined by " +
      (f.watch ? "a watcher" : "player " + std::to_string(c->member)) + " (" +
      (h.kind.empty() ? "client" : h.kind.substr(0, 12)) + ", " + c->address() + ")");
  // WELCOME goes first, so the client knows its role and id before the screen, tone and room state
  // arrive. For a watcher the member is 0 and the secret empty.
  c->sendMessage(
      room::EncodeWelcome({f.watch ? room::Role::Watcher : room::Role::Player, c->member, secret}));
  c->frameChanged();
  c->sendMessage(room::EncodeTone({r.tone}));
  // The game may be missing because an earlier start failed; a restart already on its timer is
  // left to it.
  if (!r.socket && !r.restartPending) spawn(r);
  broadcastState(r, true);
}

void Server::input(Client& c, const room::Bytes& message) {
  LiveRoom* r = c.room;
  // A watcher's input, or a player's the game does not wait for, is dropped without a word.
  if (!r || c.member == 0 || !r->socket || !r->rec->takeInput(c.member, NowMs())) return;
  // A game that is not reading loses the key rather than hold up the server.
  (void)!::send(r->socket->native_handle(), message.data(), message.size(),
                MSG_DONTWAIT | MSG_NOSIGNAL);
  broadcastState(*r);  // a seat taken at the names entry
}

// Takes a client out of its room. It may be called more than once for the same client, after a
// failed read and after a bye(); the cleared room pointer makes later calls do nothing.
void Server::left(Client& c) {
  LiveRoom* r = c.room;
  if (!r) return;
  c.room = nullptr;
  // Erasing the set's pointer might otherwise destroy the client while it is still in use below.
  auto self = c.shared_from_this();
  if (!r->clients.erase(self)) return;
  if (c.member) r->rec->leave(c.member, NowMs());
  Log("room " + r->rec->id + ": left by " +
      (c.member ? "player " + std::to_string(c.member) : "a watcher"));
  if (r->clients.empty()) r->emptySince = NowMs();
  if (!stopping_) broadcastState(*r);
}

// Several children ending together may raise a single SIGCHLD, so the loop collects until none is
// left. It takes the SSH door's children too, which is why the door is told not to reap.
void Server::reap() {
  children_.async_wait([this](beast::error_code ec, int) {
    if (ec) return;
    int status = 0;
    pid_t pid;
    while ((pid = waitpid(-1, &status, WNOHANG)) > 0) {
      for (auto& [id, r] : rooms_)
        if (r.pid == pid) r.pid = -1;
    }
    reap();
  });
}

// The once-a-second round: passes ownership on, ends empty rooms, drops stalled clients and
// removes old ended rooms. During a stop it watches for the games to finish instead.
void Server::tick() {
  sweep_.expires_after(std::chrono::seconds(1));
  sweep_.async_wait([this](beast::error_code ec) {
    if (ec) return;
    const int64_t now = NowMs();
    if (stopping_) {
      bool any = false;
      for (auto& [id, r] : rooms_) any = any || r.pid > 0;
      // Leaves the loop when all games are gone or after three seconds, killing those that remain;
      // stopping the loop makes run() return.
      if (!any || now - stopStarted_ > 3000) {
        for (auto& [id, r] : rooms_)
          if (r.pid > 0) kill(r.pid, SIGKILL);
        ioc_.stop();
        return;
      }
      return tick();
    }
    std::vector<std::string> gone;
    for (auto& [id, r] : rooms_) {
      if (r.rec->ended) {
        // Collected first and removed after the loop, since erasing here would break the
        // iteration. A room whose process still runs is kept longer.
        if (now - r.rec->endedAt > kEndedKeptMs && r.pid <= 0) gone.push_back(id);
        continue;
      }
      const uint64_t owner = r.rec->owner;
      r.rec->passOwnership(now);
      if (owner != r.rec->owner) {
        Log("room " + id + ": the owner is now player " + std::to_string(r.rec->owner));
        broadcastState(r);
      }
      if (r.clients.empty() && now - r.emptySince > kEmptyRoomMs)
        endRoom(r, "ended (nobody for 30 minutes)");
      for (const auto& c : std::set<std::shared_ptr<Client>>(r.clients))
        if (c->writing && now - c->writeStarted > kStalledWriteMs) {
          Log("room " + id + ": a client that reads nothing let go");
          c->close();
        }
    }
    for (const std::string& id : gone) {
      // The live room goes first because its rec points at the record that remove() destroys.
      rooms_.erase(id);
      directory_.remove(id);
    }
    tick();
  });
}

// Starts the stop; tick() completes it once the games are gone. The rooms are not marked ended, so
// the next run takes them up.
void Server::stop() {
  if (stopping_) return;
  stopping_ = true;
  stopStarted_ = NowMs();
  Log("stopping: the rooms are kept");
  // The SSH door first: its connections then say how to come back, whatever their clients hear.
  doorStopping_ = true;
  // The flag set just before lets a door thread waiting in onLoop() give up within 50 ms instead
  // of waiting for the loop, which is busy here.
  door_.Stop();
  beast::error_code ignored;
  acceptor_.close(ignored);
  for (auto& [id, r] : rooms_) {
    for (const auto& c : std::set<std::shared_ptr<Client>>(r.clients))
      c->bye(room::ByeReason::Stopping,
             "The server is stopping; the room is kept: come back later.");
    // Its game ends where it is when its end of the socketpair closes, its journal kept.
    if (r.socket) r.socket->close(ignored);
    // A receive() handler still to come finds the socket gone and returns, so no restart is begun.
    r.socket.reset();
  }
}

// Runs the task on the server's loop and waits for it: the SSH door's thread asks this way.
// False when the loop does not get to it in time (the server is stopping); the task may still
// run later, so it keeps what it makes to itself.
bool Server::onLoop(std::function<void()> task) {
  // Shared with the posted task, which may fulfil the promise after the caller has given up and
  // returned.
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  net::post(ioc_, [task = std::move(task), done] {
    task();
    done->set_value();
  });
  for (int i = 0; i < 200 && !doorStopping_; ++i)
    if (finished.wait_for(std::chrono::milliseconds(50)) == std::future_status::ready) return true;
  // Reached after 200 waits of 50 ms, ten seconds in all, or sooner in a stop. Called on the loop
  // itself this would wait in vain, as the task could not run.
  return false;
}

bool Server::startSshDoor() {
  SshDoorConfig c;
  c.address = o_.sshAddress.empty() ? o_.address : o_.sshAddress;
  c.port = std::atoi(o_.sshPort.c_str());
  c.hostKeyPath = o_.stateDir + "/ssh_host_ed25519_key";
  c.usersPath = o_.sshUsers;
  // The door's program beside this one, in a build tree and where they are installed alike.
  char self[4096];
  // readlink adds no terminating zero, so the length it returns marks the end of the path.
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  const std::string own(self, n > 0 ? static_cast<size_t>(n) : 0);
  // Keeps the path up to its last slash: "/x/bin/tolv-server" leads to "/x/bin/tolv-ssh".
  c.sessionProgram = own.substr(0, own.rfind('/') + 1) + "tolv-ssh";
  // The door's clients reach this server on its own address, whatever its public one.
  std::string local = o_.address == "0.0.0.0" ? "127.0.0.1"
                      : o_.address == "::"    ? "::1"
                                              : o_.address;
  if (local.find(':') != std::string::npos) local = "[" + local + "]";
  c.joinBase = "http://" + local + ":" + o_.port + base_;
  c.publicBase = publicBase_;
  if (!o_.publicUrl.empty()) {
    // Cuts the scheme, the path and the port from the public URL, which must have a scheme:
    // "name:8443/x" leaves "name", and "[::1]:8443" leaves "::1".
    std::string host = o_.publicUrl.substr(o_.publicUrl.find("://") + 3);
    host = host.substr(0, host.find('/'));
    if (host.starts_with('[')) {
      host = host.substr(1, host.find(']') - 1);
    } else if (const size_t colon = host.find(':'); colon != std::string::npos) {
      host.resize(colon);
    }
    c.shownHost = host;
  }
  c.maxPerAddress = o_.maxPerAddress;
  c.maxSessions = 500;
  c.reap = false;  // reap() takes every child
  SshDoorRooms rooms;
  rooms.makeRoom = [this](SshDoorRooms::Made& m, std::string& refusal) {
    struct Result {
      bool ok = false;
      SshDoorRooms::Made made;
      std::string refusal;
    };
    // Shared with the task: if the wait runs out, the task can still write its result here after
    // this callback has returned.
    auto r = std::make_shared<Result>();
    if (!onLoop([this, r] {
          // Checked inside the task, since stopping_ and the rooms belong to the loop's thread.
          if (stopping_) {
            r->refusal = "The server is stopping; please come back later.";
          } else if (static_cast<int>(openRooms()) >= o_.maxRooms) {
            r->refusal = "The server has no room for more rooms.";
          } else {
            const RoomDirectory::Made made = directory_.makeRoom(true);
            Log("room " + made.room->id + ": made (over SSH)");
            spawn(live(made.room));
            r->made = {made.play, made.watch, made.secret};
            r->ok = true;
          }
        })) {
      refusal = "The game server did not answer; please try again later.";
      return false;
    }
    m = r->made;
    refusal = r->refusal;
    return r->ok;
  };
  rooms.lookUp = [this](const std::string& token) {
    auto kind = std::make_shared<SshDoorRooms::Token>(SshDoorRooms::Token::None);
    if (!onLoop([this, token, kind] {
          const RoomDirectory::Found f = directory_.lookup(token);
          // An ended room counts as no room here, the same as an unknown token or a loop that did
          // not answer.
          if (f.room && !f.room->ended)
            *kind = f.watch ? SshDoorRooms::Token::Watch : SshDoorRooms::Token::Play;
        }))
      return SshDoorRooms::Token::None;
    return *kind;
  };
  rooms.client = [this](const std::string& link, const std::string& secret,
                        std::vector<std::string>& args, std::vector<std::string>& env) {
    // The link in the environment: a command line is any local user's to read, and its token
    // is the room's secret.
    args = {o_.program, "--join=-"};
    env = {"TOLV_ROOM_CLIENT=ssh", "TOLV_ROOM_LINK=" + link};
    if (!secret.empty()) env.push_back("TOLV_ROOM_SECRET=" + secret);
  };
  rooms.log = [](const std::string& line) { Log(line); };
  std::string error;
  if (!door_.Start(c, std::move(rooms), error)) {
    std::fprintf(stderr, "tolv-server: %s\n", error.c_str());
    return false;
  }
  Log("listening for SSH on " +
      (c.address.find(':') != std::string::npos ? "[" + c.address + "]" : c.address) + ":" +
      std::to_string(door_.Port()));
  return true;
}

void Server::accept() {
  acceptor_.async_accept([this](beast::error_code ec, tcp::socket socket) {
    if (ec) {
      // One failed accept does not end the listening; just a stop does.
      if (!stopping_) accept();
      return;
    }
    beast::error_code e;
    // A peer may be gone already; the error argument keeps remote_endpoint from throwing then.
    const std::string address = socket.remote_endpoint(e).address().to_string();
    auto session = std::make_shared<HttpSession>(*this, std::move(socket), address);
    // Counted before the session starts, as its destructor counts down. One over the limit still
    // gets a session, so that it can be told why it is refused.
    session->overAddressCap = !countAddress(address);
    session->start();
    accept();
  });
}

// Sets up in a fixed order: listen, learn the port, take up the old rooms, open the SSH door, and
// only then accept. Returns 2 for a bad address, 1 for a failed start and 0 after a stop.
int Server::run() {
  beast::error_code ec;
  const auto address = net::ip::make_address(o_.address, ec);
  if (ec) {
    std::fprintf(stderr, "tolv-server: '%s' is no address to listen on\n", o_.address.c_str());
    return 2;
  }
  const tcp::endpoint at(address, static_cast<unsigned short>(std::stoi(o_.port)));
  acceptor_.open(at.protocol(), ec);
  // Lets a server started again take the port at once, while old connections on it are still dying
  // away.
  if (!ec) acceptor_.set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) acceptor_.bind(at, ec);
  if (!ec) acceptor_.listen(net::socket_base::max_listen_connections, ec);
  if (ec) {
    std::fprintf(stderr, "tolv-server: cannot listen on %s: %s\n", HostPort().c_str(),
                 ec.message().c_str());
    return 1;
  }
  // Port 0: the one the system chose is the one the links name.
  o_.port = std::to_string(acceptor_.local_endpoint().port());
  // The constructor built this with the port as given; HostPort() now uses the real one.
  if (o_.publicUrl.empty()) publicBase_ = "http://" + HostPort() + base_;
  // Every room a server before this one left unfinished is taken up at once.
  directory_.loadAll();
  for (auto& [id, rec] : directory_.rooms()) {
    LiveRoom& r = live(rec.get());
    if (rec->ended) {
      // The time of ending is not stored, so the hour for saving the journal starts anew.
      rec->endedAt = NowMs();
      continue;
    }
    for (MemberRecord& m : rec->members) m.connected = false;
    Log("room " + id + ": taken up again");
    spawn(r);
  }
  Log("listening on " + HostPort() +
      (o_.siteDir.empty() ? " (no page: its site was not found)" : ""));
  // Comes after the bind because the door's clients are given the port chosen there.
  if (!o_.sshPort.empty() && !startSshDoor()) return 1;
  if (o_.newRoom) {
    const RoomDirectory::Made made = directory_.makeRoom(false);
    Log("room " + made.room->id + ": made");
    // Made without an owner: the first player to use the printed link becomes it.
    spawn(live(made.room));
    std::printf("Play:  %s\nWatch: %s\n", link(false, made.play).c_str(),
                link(true, made.watch).c_str());
    std::fflush(stdout);
  }
  signals_.async_wait([this](beast::error_code e, int) {
    if (!e) stop();
  });
  reap();
  accept();
  tick();
  // Handlers run from here until tick() stops the loop; what was posted earlier has waited for
  // this.
  ioc_.run();
  Log("stopped");
  return 0;
}

}  // namespace

int RunServer(const ServerOptions& options) {
  // Writing to a connection the other side has closed then returns an error instead of ending the
  // server. The games inherit this setting through execve.
  signal(SIGPIPE, SIG_IGN);
  // The server's objects are left to the process's end: the sessions' last handlers would
  // otherwise outlive the tables they count themselves out of.
  auto* server = new Server(options);
  const int code = server->run();
  // _exit flushes nothing, so the last log lines are pushed out first.
  std::fflush(stderr);
  _exit(code);
}

}  // namespace tolv::server

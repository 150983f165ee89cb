/*
 * Runs a room's WebSocket connection as a chain of asynchronous steps on one io_context: resolve,
 * connect, handshake, then a read that starts the next read and a write that drains a queue. Calls
 * from other threads are posted to that loop, so the socket and the queue are worked on there
 * alone. The mutex covers what close() changes directly from its caller's thread: the done flag
 * and the handlers. A failure at any step ends in end(), which reports it at most once.
 */
#include "hosts/remote/room_client.hpp"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>  // before Asio: its coroutine header needs std::exchange

#include "hosts/room/room_protocol.hpp"

namespace tolv {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

struct ClientLoop::Impl {
  net::io_context ioc{1};
  // Keeps run() from returning while no operation is pending, as before the first client starts or
  // between two connections.
  std::optional<net::executor_work_guard<net::io_context::executor_type>> work;
  std::thread thread;
};

ClientLoop::ClientLoop() : impl_(std::make_unique<Impl>()) {}

// The thread must be joined before impl_ goes, since it runs on the io_context inside it. The loop
// can therefore not be destroyed from its own thread.
ClientLoop::~ClientLoop() {
  stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

void ClientLoop::startThread() {
  impl_->work.emplace(impl_->ioc.get_executor());
  impl_->thread = std::thread([this] { impl_->ioc.run(); });
}

void ClientLoop::run() {
  impl_->work.emplace(impl_->ioc.get_executor());
  impl_->ioc.run();
}

// Makes run() return without waiting for pending operations, whose handlers are then not called.
// The io_context is not restarted, so a stopped loop does not run again.
void ClientLoop::stop() {
  impl_->work.reset();
  impl_->ioc.stop();
}

void ClientLoop::after(int ms, std::function<void()> fn) {
  // The handler holds the timer's shared_ptr: without it the timer would be destroyed on return,
  // which cancels the wait.
  auto timer = std::make_shared<net::steady_timer>(impl_->ioc, std::chrono::milliseconds(ms));
  timer->async_wait([timer, fn = std::move(fn)](beast::error_code ec) {
    if (!ec) fn();
  });
}

// Each pending operation holds a shared_ptr to this, so it outlives its RoomClient until the last
// callback has run.
struct RoomClient::Impl : std::enable_shared_from_this<RoomClient::Impl> {
  Impl(net::io_context& ioc, RoomLink l, Handlers h)
      : resolver(ioc), ws(ioc), link(std::move(l)), handlers(std::move(h)) {}

  tcp::resolver resolver;
  websocket::stream<beast::tcp_stream> ws;
  beast::flat_buffer in;
  // The front message is the one being written. A deque's push_back leaves its other elements in
  // place, so the buffer under the write stays valid.
  std::deque<std::vector<uint8_t>> out;
  RoomLink link;
  Handlers handlers;
  std::recursive_mutex mutex;  // handlers against close(), which a handler may call
  bool up = false, writing = false, done = false, reading = true;

  void end(const std::string& why) {
    // Under the lock: a client closed meanwhile (its owner gone) is told nothing.
    std::lock_guard lock(mutex);
    if (done) return;
    done = true;
    // Moved out first, so that closed may call close(), which empties handlers, without destroying
    // the function that is running.
    Handlers h = std::move(handlers);
    up = false;
    beast::error_code ignored;
    // Operations still pending now complete with an error; their own calls of end() stop at done.
    beast::get_lowest_layer(ws).socket().close(ignored);
    if (h.closed) h.closed(why);
  }

  void start() {
    auto self = shared_from_this();
    resolver.async_resolve(
        link.host, link.port, [self](beast::error_code ec, tcp::resolver::results_type r) {
          if (ec) return self->end("cannot find " + self->link.host + ": " + ec.message());
          // Bounds the connect alone; handshake() turns this timer off, because the WebSocket
          // stream then keeps its own timeouts.
          beast::get_lowest_layer(self->ws).expires_after(std::chrono::seconds(10));
          beast::get_lowest_layer(self->ws).async_connect(
              r, [self](beast::error_code ec, const tcp::endpoint&) {
                if (ec) return self->end("cannot connect: " + ec.message());
                // Small messages such as single keys go out at once instead of waiting to be
                // joined with later ones.
                beast::get_lowest_layer(self->ws).socket().set_option(tcp::no_delay(true));
                self->handshake();
              });
        });
  }

  void handshake() {
    auto self = shared_from_this();
    beast::get_lowest_layer(ws).expires_never();
    websocket::stream_base::timeout t =
        websocket::stream_base::timeout::suggested(beast::role_type::client);
    t.handshake_timeout = std::chrono::seconds(10);
    ws.set_option(t);
    ws.read_message_max(room::kMaxServerMessage);
    ws.binary(true);
    // ParseRoomLink took the brackets off an IPv6 address, and the Host header needs them back:
    // host ::1 with port 80 gives [::1]:80.
    const std::string hostHeader = link.host.find(':') != std::string::npos
                                       ? "[" + link.host + "]:" + link.port
                                       : link.host + ":" + link.port;
    ws.async_handshake(hostHeader, link.base + "/ws", [self](beast::error_code ec) {
      if (ec) return self->end("the server did not take the connection: " + ec.message());
      self->up = true;
      {
        std::lock_guard lock(self->mutex);
        if (self->done) return;
        if (self->handlers.open) self->handlers.open();
      }
      // Messages posted before the handshake finished have waited in out, as write() does nothing
      // until up is set.
      self->write();
      self->read();
    });
  }

  void read() {
    if (!reading) return;
    auto self = shared_from_this();
    ws.async_read(in, [self](beast::error_code ec, size_t) {
      if (ec)
        return self->end(ec == websocket::error::closed
                             ? "the server closed the connection"
                             : "the connection was lost: " + ec.message());
      {
        std::lock_guard lock(self->mutex);
        if (self->done) return;
        const auto data = self->in.cdata();
        if (self->handlers.message)
          self->handlers.message(static_cast<const uint8_t*>(data.data()), data.size());
      }
      // Without this the next message would be appended to this one. The pointer given to the
      // message handler is thus good only during its call.
      self->in.consume(self->in.size());
      self->read();
    });
  }

  // Beast allows one write at a time, so writing guards the stream and each completion starts the
  // next. The message leaves the queue only after its write, which reads its bytes in place.
  void write() {
    if (!up || writing || out.empty()) return;
    writing = true;
    auto self = shared_from_this();
    ws.async_write(net::buffer(out.front()), [self](beast::error_code ec, size_t) {
      self->writing = false;
      if (ec) return self->end("the connection was lost: " + ec.message());
      self->out.pop_front();
      self->write();
    });
  }
};

RoomClient::RoomClient(ClientLoop& loop, const RoomLink& link, Handlers handlers)
    : impl_(std::make_shared<Impl>(loop.impl().ioc, link, std::move(handlers))) {}

void RoomClient::start() {
  net::post(impl_->ws.get_executor(), [self = impl_] { self->start(); });
}

RoomClient::~RoomClient() {
  close();
}

// With 257 messages in the queue, the one being written included, a new one is dropped and the
// older ones stay.
void RoomClient::send(std::vector<uint8_t> message) {
  net::post(impl_->ws.get_executor(), [self = impl_, m = std::move(message)]() mutable {
    if (self->done) return;
    // A client that cannot keep up with its own input keeps only a little of it.
    if (self->out.size() > 256) return;
    self->out.push_back(std::move(m));
    self->write();
  });
}

// Taking the lock waits for a handler running on the loop's thread; called from within a handler,
// the recursive mutex lets it through. The socket is closed by a posted step, since it belongs to
// the loop, and end() then finds done set and reports nothing.
void RoomClient::close() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->done = true;
    impl_->handlers = {};
  }
  net::post(impl_->ws.get_executor(), [self = impl_] {
    beast::error_code ignored;
    beast::get_lowest_layer(self->ws).socket().close(ignored);
  });
}

void RoomClient::stopReading() {
  net::post(impl_->ws.get_executor(), [self = impl_] { self->reading = false; });
}

}  // namespace tolv

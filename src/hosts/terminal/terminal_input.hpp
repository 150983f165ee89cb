// Turns the bytes a terminal sends into the PC's keys and mouse events. Pure: the terminal host
// feeds it what it reads and asks for the events, so every escape sequence can be tested alone.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "hosts/terminal/terminal_keys.hpp"

namespace tolv {

class TerminalInput {
 public:
  explicit TerminalInput(bool utf8 = true) : utf8_(utf8) {}

  // A sequence this terminal's description names for a key (ch 0 + scan for extended keys).
  // Checked before the common xterm, VT and Linux console forms, which are always understood.
  void addSequence(const std::string& bytes, uint8_t ch, uint8_t scan);

  void feed(const char* data, size_t n);
  // Appends the events of every complete sequence read so far. A lone Esc, or the start of an
  // escape sequence, stays until more bytes come or flush() says the wait is over.
  // The same events come however the bytes are cut into reads.
  void decode(std::vector<TerminalEvent>& out);
  bool pending() const { return !buf_.empty() || skip_ != Skip::None; }
  // The Esc delay has passed: what is left is an Esc (or Alt plus a key) or is dropped.
  void flush(std::vector<TerminalEvent>& out);

  int buttons() const { return buttons_; }

 private:
  enum Result { Done, NeedMore };
  // Decodes one token at buf_[at]; sets used to the bytes it took (at least one when Done). A
  // token is decided by its own bytes only, never by how many others have arrived after it.
  Result decodeOne(std::vector<TerminalEvent>& out, size_t at, size_t& used, bool final);
  Result decodeEscape(std::vector<TerminalEvent>& out, size_t at, size_t& used, bool final);
  // A string the terminal sends back: swallowed whole. Done with used 0 when it is a key.
  Result decodeString(size_t at, size_t& used, bool final);
  Result decodeCsi(std::vector<TerminalEvent>& out, size_t at, size_t& used);
  Result decodeSs3(std::vector<TerminalEvent>& out, size_t at, size_t& used);
  // The rest of an over-long sequence or string, dropped up to its end. Done with used 0 when
  // it has ended and buf_[at] is read as usual.
  Result skipRest(size_t at, size_t& used, bool final);
  void mouse(std::vector<TerminalEvent>& out, int code, int x, int y, bool release);

  std::vector<std::pair<std::string, std::pair<uint8_t, uint8_t>>> table_;
  std::string buf_;
  // Sequences over 32 bytes and strings over 4,096 are noise: their start goes at once, and the
  // rest is dropped as it comes.
  enum class Skip { None, Sequence, String } skip_ = Skip::None;
  bool utf8_;
  int buttons_ = 0;
};

}  // namespace tolv

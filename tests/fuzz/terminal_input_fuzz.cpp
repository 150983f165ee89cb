// libFuzzer target for the terminal's key decoder. The first byte chooses: bit 0 a UTF-8 or a
// Latin-1 terminal, bit 1 the terminal description's own sequences or none, bit 2 raw bytes or
// a stream of what terminals send on their own, made from the rest. Whatever the bytes, the
// events are the same whole, cut anywhere into reads and read one byte at a time; and replies
// and mouse reports never give a key.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "hosts/terminal/terminal_input.hpp"
#include "support/decode_in_pieces.hpp"

namespace {

using tolv::TerminalEvent;
using tolv::TerminalInput;

std::string Show(const std::vector<TerminalEvent>& events) {
  std::string s;
  for (const TerminalEvent& e : events) {
    if (e.kind == TerminalEvent::Key) {
      s += "k" + std::to_string(e.ch) + "/" + std::to_string(e.scan) + " ";
    } else {
      s += "m" + std::to_string(e.x) + "," + std::to_string(e.y) + ":" + std::to_string(e.buttons) +
           " ";
    }
  }
  return s;
}

TerminalInput MakeInput(uint8_t flags) {
  TerminalInput input((flags & 1) != 0);
  if (flags & 2) {  // what xterm's and the Linux console's descriptions name
    input.addSequence("\033OP", 0, tolv::scan::F1);
    input.addSequence("\033[[A", 0, tolv::scan::F1);
    input.addSequence("\033[1;2P", 0, 84);
    input.addSequence("\033[H", 0, tolv::scan::Home);
    input.addSequence("\033[2~", 0, tolv::scan::Ins);
    input.addSequence("\033OM", 13, 0);
    input.addSequence("\x7f", 8, 0);
  }
  return input;
}

std::vector<TerminalEvent> Decode(const std::string& bytes, uint8_t flags,
                                  const std::vector<size_t>& cuts) {
  TerminalInput input = MakeInput(flags);
  std::vector<TerminalEvent> events = tolv::DecodeInPieces(input, bytes, cuts);
  if (input.pending()) {
    std::fprintf(stderr, "input still pending after the Esc delay\n");
    std::abort();
  }
  return events;
}

uint64_t Next(uint64_t& state) {  // splitmix64
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// What a terminal sends without a key being pressed: replies to queries, focus and mouse
// reports, each built from the next bytes of the input.
class Replies {
 public:
  Replies(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  std::string build() {
    std::string out;
    while (at_ < size_) add(out, byte() % 16);
    return out;
  }

 private:
  uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::string number() { return std::to_string(byte() | (byte() << 8 & 0x300)); }
  // A string's body: any bytes but the BEL and Esc that end it; long ones too.
  std::string body() {
    size_t n = byte();
    if (n >= 0xF0) n = (n - 0xF0) * 600;  // up to 9,000 bytes: over the decoder's limit
    std::string s;
    for (size_t i = 0; i < n; ++i) {
      uint8_t c = at_ < size_ ? byte() : static_cast<uint8_t>('a' + i % 26);
      s += static_cast<char>(c == 0x1B || c == 0x07 ? 'x' : c);
    }
    return s;
  }
  std::string end() { return byte() & 1 ? "\a" : "\033\\"; }
  std::string params(size_t count) {
    std::string s;
    for (size_t i = 0; i < count; ++i) s += (i ? ";" : "") + number();
    return s;
  }

  void add(std::string& out, int kind) {
    switch (kind) {
      case 0: {  // a cursor position report; row 1 is also a modified F3
        int row = 2 + byte();
        out += "\033[" + std::to_string(row) + ";" + number() + "R";
        break;
      }
      case 1:  // primary device attributes, often longer than any key
        out += "\033[?" + params(1 + byte() % 24) + "c";
        break;
      case 2:
        out += "\033[>" + params(3) + "c";
        break;
      case 3:  // a mode report
        out += "\033[?" + number() + ";" + std::to_string(byte() % 5) + "$y";
        break;
      case 4:
        out += byte() & 1 ? "\033[0n" : "\033[?" + params(2) + "n";
        break;
      case 5:  // window and cell sizes
        out += "\033[" + std::string(byte() & 1 ? "8;" : "4;") + params(2) + "t";
        break;
      case 6:  // focus in and out
        out += byte() & 1 ? "\033[I" : "\033[O";
        break;
      case 7:
        out += "\033]" + number() + ";" + body() + end();
        break;
      case 8:  // DCS: settings, version
        out += "\033P" + std::string(byte() & 1 ? ">|" : "1$r") + body() + "\033\\";
        break;
      case 9: {  // APC, PM, SOS
        static constexpr char kIntro[] = {'_', '^', 'X'};
        out += std::string("\033") + kIntro[byte() % 3] + body() + "\033\\";
        break;
      }
      case 10:  // SGR mouse
        out += "\033[<" + params(3) + (byte() & 1 ? "M" : "m");
        break;
      case 11: {  // X10 mouse: three bytes from 32 up
        out += "\033[M";
        for (int i = 0; i < 3; ++i) out += static_cast<char>(32 + byte() % 224);
        break;
      }
      case 12:  // urxvt mouse: the button from 32 up
        out += "\033[" + std::to_string(32 + byte()) + ";" + params(2) + "M";
        break;
      case 13:  // kitty's keyboard flags
        out += "\033[?" + number() + "u";
        break;
      case 14:  // a colour reply
        out += "\033]1" + std::to_string(byte() % 2) + ";rgb:" + number() + "/" + number() + "/" +
               number() + end();
        break;
      default:  // paste markers carry no key of their own
        out += byte() & 1 ? "\033[200~" : "\033[201~";
        break;
    }
  }

  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t flags = data[0];
  const bool replies = flags & 4;
  std::string bytes = replies ? Replies(data + 1, size - 1).build()
                              : std::string(reinterpret_cast<const char*>(data + 1), size - 1);

  const std::string whole = Show(Decode(bytes, flags, {}));
  auto check = [&](const std::vector<size_t>& cuts, const char* how) {
    std::string split = Show(Decode(bytes, flags, cuts));
    if (split != whole) {
      std::fprintf(stderr, "%s gave\n  %s\nbut whole\n  %s\n", how, split.c_str(), whole.c_str());
      std::abort();
    }
  };
  uint64_t seed = size;
  for (size_t i = 0; i < size; ++i) seed = seed * 131 + data[i];
  // Each read rescans an unfinished sequence or string (up to 4,096 bytes): long input is cut
  // in fewer pieces.
  const bool small = bytes.size() <= 1024;
  for (int round = 0; round < 4; ++round) {
    std::vector<size_t> cuts;
    for (size_t at = 0; bytes.size() > 1;) {
      at += 1 + Next(seed) % (round == 0 && small ? 4 : (round + 1) * 64);
      if (at >= bytes.size()) break;
      cuts.push_back(at);
    }
    check(cuts, "cut at random");
  }
  if (small) {
    std::vector<size_t> every;
    for (size_t at = 1; at < bytes.size(); ++at) every.push_back(at);
    check(every, "one byte at a time");
  }
  if (replies && whole.find('k') != std::string::npos) {
    std::fprintf(stderr, "replies and reports gave keys: %s\n", whole.c_str());
    std::abort();
  }
  return 0;
}

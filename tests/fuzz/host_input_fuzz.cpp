// libFuzzer target for the whole program under whatever a host can give it: keys, mouse events
// and quit requests at any moment, the clock moving on by any amount, and the top-ten file as
// any bytes. The bytes are the host's answers, one for each time the program pumps; when they
// run out the host stops the run. Whatever they are, the program never faults and never hangs
// (libFuzzer's -timeout), and it writes no file.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "game/program.hpp"
#include "hosts/headless/headless_host.hpp"
#include "platform/console.hpp"
#include "platform/host.hpp"
#include "platform/pc.hpp"
#include "rules/state.hpp"
#include "session/top_ten.hpp"
#include "session/top_ten_file.hpp"

namespace {

using namespace tolv;

class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t take() {
    if (pos_ >= size_) throw HostStop{};
    return data_[pos_++];
  }
  bool empty() const { return pos_ >= size_; }

 private:
  const uint8_t* data_;
  size_t size_, pos_ = 0;
};

class FuzzHost final : public Host {
 public:
  explicit FuzzHost(Bytes& in) : in_(in) {}
  void present(const Frame&) override {}
  void pump(InputSink& sink, int64_t deadlineMs, bool) override {
    const uint8_t op = in_.take();
    if (op < 0xA0) {
      // Nothing came: the time passes to the deadline, or a little; the polls that follow
      // may be answered without a pump, as a host may promise.
      now_ = std::max(now_ + 1 + (op & 15), deadlineMs);
      quietPolls.store(op * 8, std::memory_order_relaxed);
      return;
    }
    quietPolls.store(0, std::memory_order_relaxed);
    ++now_;
    if (op < 0xE0) {
      const uint8_t ch = in_.take();
      sink.keyEvent(ch, in_.take());
    } else if (op < 0xF8) {
      const int col = in_.take() % 84, row = in_.take() % 28;
      sink.mouseEvent(col, row, in_.take() & 7);
    } else if (op < 0xFE) {
      sink.quitEvent(in_.take());
    } else {
      now_ += int64_t{in_.take()} * 60 * 1000;  // minutes away from the keyboard
    }
  }
  int64_t now() override { return now_; }
  LocalTime localTime() override { return VirtualLocalTime(now_); }
  void speaker(unsigned) override {}
  void shutdown() override {}

 private:
  Bytes& in_;
  int64_t now_ = 0;
};

// The top-ten file is what the input's head says, read at the start and again at each save;
// a save leaves the disk alone.
class FuzzSeam final : public TopTenFileSeam {
 public:
  explicit FuzzSeam(std::string file) : file_(std::move(file)) {}
  TopTenFileRead read(const std::string&, bool) override {
    TopTenFileRead r;
    if (file_.empty()) {
      r.openError = ENOENT;
      return r;
    }
    r.regular = true;
    r.mode = 0644;
    r.statSize = static_cast<int64_t>(file_.size());
    r.bytes = file_;
    return r;
  }
  bool writing() override { return false; }
  std::string written(const std::string& fileBytes) override {
    file_ = fileBytes;
    return "";
  }

 private:
  std::string file_;
};

}  // namespace

// The head: a byte for the adapter and the computer's level, a byte n and n switch letters,
// a byte m and m bytes of the top-ten file (none: there is no file).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const uint8_t setup = data[0];
  // The game's own computer or the medium one: the hard one's search costs milliseconds a move
  // and a Hint (a demo at that level answered 40,000 times took 20 s here), so its runs would
  // only reach the fuzzer's time limit; what it does with the board is no outside input.
  const auto level = static_cast<ComputerLevel>((setup >> 2) % 2);
  Bytes in(data + 1, size - 1);
  std::vector<std::string> args;
  std::string letters;
  for (int n = in.take() % 8; n > 0 && !in.empty(); --n) letters += static_cast<char>(in.take());
  if (!letters.empty()) args.push_back(letters);
  std::string file;
  if (!in.empty()) {
    for (int m = in.take(); m > 0 && !in.empty(); --m) file += static_cast<char>(in.take());
  }
  ThePc().host = nullptr;
  ResetPc(static_cast<Adapter>(setup & 3));
  ResetAllState();
  SetProgramArgs(args);
  PlayLevel = level;
  SetCurrentDirName("/home/zub");
  SetTopTenFilePath("/nonexistent/tolv-fuzz/ZNTOLV.SCR");
  FuzzHost host(in);
  FuzzSeam seam(file);
  TopTenSeam = &seam;
  ThePc().host = &host;
  try {
    RunProgram();
  } catch (const HostStop&) {
  } catch (const ProgramExit&) {
  }
  ThePc().host = nullptr;
  TopTenSeam = nullptr;
  TakeDeferredMessages();
  return 0;
}

#include "platform/console.hpp"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <utility>

#include "platform/calendar.hpp"
#include "platform/cp437.hpp"
#include "platform/screen.hpp"

namespace tolv {

namespace {

std::vector<std::string> programArgs;
std::vector<std::string> deferred;

// The folder the prompt shows as the system names it; empty: ask the system.
std::string currentDirName;

// Console text state: its colours and whether it has been set up.
uint8_t consoleAttr = 0x07;

// The longest sleep at an empty poll; a clock that moved further while it slept was set or
// jumped, and is not walked through second by second.
constexpr int kMaxQuietSeconds = 60;
// Polls of the keyboard or the mouse a catch-up of the clock waits through for the next reading
// of the clock: a program that polls on without one has gone on from its wait.
constexpr int kMaxLagPolls = 1000;

// Seconds on the calendar of a reading; INT64_MIN for one that is no date and time.
int64_t ClockSeconds(const LocalTime& t) {
  int64_t cs = 0;
  return LocalToCentiseconds(t, cs) ? cs / 100 : INT64_MIN;
}

// The reading at the start of the next second: what a poll first sees of it.
LocalTime NextSecond(const LocalTime& t) {
  return CentisecondsToLocal((ClockSeconds(t) + 1) * 100);
}

// Keeps what a long sleep brings until the program has seen the seconds slept through; a quit
// request goes through at once.
class HoldingSink final : public InputSink {
 public:
  void keyEvent(uint8_t ch, uint8_t scan) override {
    ThePc().heldInput.push_back({true, ch, scan, 0});
  }
  void mouseEvent(int col, int row, int buttons) override {
    ThePc().heldInput.push_back({false, col, row, buttons});
  }
  void quitEvent(int exitCode) override { PcInput().quitEvent(exitCode); }
};

// Ends a catch-up of the clock and gives the program the input held through the sleep; true
// when there was some.
bool ReleaseHeldInput() {
  Pc& pc = ThePc();
  pc.lagReadings = 0;
  if (pc.heldInput.empty()) return false;
  const std::deque<Pc::HeldInput> held = std::exchange(pc.heldInput, {});
  for (const Pc::HeldInput& e : held) {
    if (e.key) {
      PcInput().keyEvent(static_cast<uint8_t>(e.a), static_cast<uint8_t>(e.b));
    } else {
      PcInput().mouseEvent(e.a, e.b, e.c);
    }
  }
  return true;
}

// Shows page 0, then lets the host feed input (into `sink`, else the PC); a quit request leaves
// through the exit path.
void Pump(int64_t deadline, bool untilEvent, InputSink* sink = nullptr) {
  Pc& pc = ThePc();
  if (!pc.host) return;
  // Any other wait ends a catch-up of the clock: the program has gone on from its poll loop.
  if (ReleaseHeldInput() && untilEvent) return;
  pc.host->present(CurrentFrame());
  // The host has seen the machine as it is; what the pump brings counts as a change.
  pc.changesAtPump = pc.changes;
  // Stamped before the pump: a host whose clock moves only inside pump (the headless one) must
  // still be asked again a millisecond later.
  pc.lastPumpMs = pc.host->now();
  pc.host->pump(sink ? *sink : PcInput(), deadline, untilEvent);
  if (pc.pendingQuit >= 0) {
    const int code = pc.pendingQuit;
    pc.pendingQuit = -1;
    if (pc.onQuitRequest) pc.onQuitRequest(code);
    ExitProgram(code);
  }
}

// Sleeps through up to `quiet` changes of the clock's seconds, from the second the program saw
// last; afterwards GetTime hands out each of them (see there).
void SleepThrough(int quiet, int64_t toNextMs, int64_t second) {
  Pc& pc = ThePc();
  HoldingSink hold;
  Pump(pc.host->now() + toNextMs + int64_t{quiet - 1} * 1000, true, &hold);
  const LocalTime after = pc.host->localTime();
  const int64_t afterSecond = ClockSeconds(after);
  const int64_t passed = afterSecond == INT64_MIN ? 0 : afterSecond - second;
  if (passed >= 2 && passed <= quiet + 1) {
    pc.lagReadings = static_cast<int>(passed);
    pc.lagLast = after;
  } else {
    ReleaseHeldInput();
  }
}

// A poll of the clock or the mouse. The game's waits are busy polls; when a whole pass of a poll
// loop has found nothing and nothing was drawn, the host sleeps until input or the next second,
// or through the seconds the program would only count (QuietSeconds).
void IdlePoll() {
  Pc& pc = ThePc();
  if (!pc.host) return;
  // Catching up: nothing is asked of the host until the seconds slept through are handed out,
  // unless the program polls on without reading the clock: then it has gone on from its wait.
  if (pc.lagReadings > 0 && ++pc.lagPolls < kMaxLagPolls) return;
  if (pc.lagReadings > 0) ReleaseHeldInput();
  if (pc.busy) {
    pc.busy = false;
    pc.idlePolls = 0;
  } else if (++pc.idlePolls >= 3) {
    pc.idlePolls = 0;
    const LocalTime t = pc.host->localTime();
    const int64_t toNext = std::max(1, 1000 - t.hundredths * 10);
    const int quiet = std::min(pc.quietSeconds, kMaxQuietSeconds);
    const int64_t second = ClockSeconds(t);
    // Only from a second the program has seen: the seconds slept through are then the next ones.
    if (quiet >= 2 && pc.shownTime && second != INT64_MIN && second == ClockSeconds(pc.shown)) {
      SleepThrough(quiet, toNext, second);
    } else {
      Pump(pc.host->now() + toNext, true);
    }
    return;
  }
  if (pc.host->now() - pc.lastPumpMs >= 1) Pump(pc.host->now(), false);
}

void ConsoleCursor(int& row, int& col) {
  const uint16_t pos = PeekBiosWord(bios::CursorPos);
  row = (pos >> 8) + 1;
  col = (pos & 0xFF) + 1;
}

void SetConsoleCursor(int row, int col) {
  PokeBiosWord(bios::CursorPos, static_cast<uint16_t>(((row - 1) << 8) | (col - 1)));
}

uint8_t* ConsolePage() {
  return ThePc().video.data();
}

void ScrollUp() {
  uint8_t* p = ConsolePage();
  std::copy(p + 160, p + kScreenCells * 2, p);
  for (int i = 24 * 160; i < kScreenCells * 2; i += 2) p[i] = ' ', p[i + 1] = consoleAttr;
}

void ConsolePut(uint8_t ch) {
  int row, col;
  ConsoleCursor(row, col);
  if (ch == '\n') {
    col = 1;
    ++row;
  } else if (ch == '\r') {
    col = 1;
  } else if (ch == 8) {
    if (col > 1) --col;
  } else {
    uint8_t* cell = ConsolePage() + ((row - 1) * 80 + (col - 1)) * 2;
    cell[0] = ch;
    cell[1] = consoleAttr;
    if (++col > 80) col = 1, ++row;
  }
  if (row > 25) {
    ScrollUp();
    row = 25;
  }
  SetConsoleCursor(row, col);
  ThePc().busy = true;
  ++ThePc().changes;
  ++ThePc().videoWrites;
}

}  // namespace

bool PollKeyboard() {
  Pc& pc = ThePc();
  if (!pc.keyBytes.empty()) return true;
  if (!pc.host) return false;
  if (pc.lagReadings > 0 && ++pc.lagPolls >= kMaxLagPolls) ReleaseHeldInput();
  if (!pc.keyBytes.empty()) return true;
  if (pc.lagReadings == 0 && pc.host->now() - pc.lastPumpMs >= 1) {
    Pump(pc.host->now(), false);
  } else if (pc.changes != pc.changesAtPump) {
    // Too soon to read input again, but the screen is shown at every poll; from here on the
    // host's quiet polls hold again.
    pc.host->present(CurrentFrame());
    pc.changesAtPump = pc.changes;
  }
  return !pc.keyBytes.empty();
}

uint8_t ReadKey() {
  Pc& pc = ThePc();
  while (pc.keyBytes.empty()) {
    if (!pc.host) return 0;
    Pump(pc.host->now() + 1000, true);
  }
  const uint8_t b = pc.keyBytes.front();
  pc.keyBytes.pop_front();
  pc.busy = true;
  ++pc.changes;
  return b;
}

void Delay(uint16_t ms) {
  Pc& pc = ThePc();
  pc.busy = true;
  ++pc.changes;
  if (!pc.host) return;
  const int64_t now = pc.host->now();
  // Deadlines follow on from the last one, so many short delays add up to their sum.
  const int64_t base =
      (pc.delayDeadlineMs <= now && now - pc.delayDeadlineMs <= 5) ? pc.delayDeadlineMs : now;
  pc.delayDeadlineMs = base + ms;
  Pump(pc.delayDeadlineMs, false);
}

void SpeakerOn(uint16_t hz) {
  Pc& pc = ThePc();
  pc.speakerHz = hz;
  pc.busy = true;
  ++pc.changes;
  if (pc.host) pc.host->speaker(hz);
}

void SpeakerOff() {
  Pc& pc = ThePc();
  pc.speakerHz = 0;
  ++pc.changes;
  if (pc.host) pc.host->speaker(0);
}

void SeedRandom() {
  Pc& pc = ThePc();
  uint32_t seed = 1991;
  if (pc.host) {
    const LocalTime t = pc.host->localTime();
    // The clock's product is taken modulo 2^64: a signed one overflowed once the clock passed
    // 2^33 ms (a machine up for 40 days); the low 32 bits are the same either way.
    seed = static_cast<uint32_t>(((t.hour * 60 + t.minute) * 60 + t.second) * 100 + t.hundredths) ^
           static_cast<uint32_t>(static_cast<uint64_t>(pc.host->now()) * 2654435761u);
  }
  pc.random.seed(seed);
}

// Lemire's nearly divisionless draw, written out: the standard distributions differ between
// C++ libraries, and a journal must give the same game in the browser's build as in the
// terminal's. The numbers are those libstdc++'s uniform_int_distribution draws from the engine.
uint16_t RandomBelow(uint16_t n) {
  if (n == 0) return 0;
  std::mt19937& engine = ThePc().random;
  const uint32_t range = n;
  uint64_t product = uint64_t{static_cast<uint32_t>(engine())} * range;
  uint32_t low = static_cast<uint32_t>(product);
  if (low < range) {
    const uint32_t threshold = static_cast<uint32_t>(-range) % range;
    while (low < threshold) {
      product = uint64_t{static_cast<uint32_t>(engine())} * range;
      low = static_cast<uint32_t>(product);
    }
  }
  return static_cast<uint16_t>(product >> 32);
}

void GetDate(uint16_t& year, uint16_t& month, uint16_t& day, uint16_t& weekday) {
  LocalTime t;
  if (ThePc().host) t = ThePc().host->localTime();
  year = static_cast<uint16_t>(t.year);
  month = static_cast<uint16_t>(t.month);
  day = static_cast<uint16_t>(t.day);
  weekday = static_cast<uint16_t>(t.weekday);
}

// After a sleep through quiet seconds the readings lag: each second slept through is handed out
// once, at its start, then the host's reading after the sleep, and only then the input that came
// during it, so the program counts the seconds and sees the key in the order a poll that never
// slept would have. All of it follows from what the host answered: a replay lags the same way.
void GetTime(uint16_t& hour, uint16_t& minute, uint16_t& second, uint16_t& hundredths) {
  IdlePoll();
  Pc& pc = ThePc();
  LocalTime t;
  if (pc.lagReadings > 1) {
    t = NextSecond(pc.shown);
    --pc.lagReadings;
  } else if (pc.lagReadings == 1) {
    t = pc.lagLast;
    ReleaseHeldInput();
  } else if (pc.host) {
    t = pc.host->localTime();
  }
  pc.shown = t;
  pc.shownTime = true;
  pc.lagPolls = 0;
  hour = static_cast<uint16_t>(t.hour);
  minute = static_cast<uint16_t>(t.minute);
  second = static_cast<uint16_t>(t.second);
  hundredths = static_cast<uint16_t>(t.hundredths);
}

std::string SystemCurrentDir() {
  std::string path = "/";
  if (char* cwd = getcwd(nullptr, 0)) {
    path = cwd;
    free(cwd);
  }
  return path;
}

void SetCurrentDirName(const std::string& path) {
  currentDirName = path;
}

std::string GetCurrentDir() {
  const std::string path = currentDirName.empty() ? SystemCurrentDir() : currentDirName;
  // The folder names in the screen's own characters, in capitals as DOS keeps them: a name's
  // UTF-8 bytes would show as two or three unrelated glyphs each.
  static constexpr std::pair<uint8_t, uint8_t> kCapitals[] = {
      {0x81, 0x9A}, {0x82, 0x90}, {0x84, 0x8E}, {0x86, 0x8F},
      {0x87, 0x80}, {0x91, 0x92}, {0x94, 0x99}, {0xA4, 0xA5}};  // ü é ä å ç æ ö ñ
  std::string dos = "C:";
  for (char c : Utf8ToCp437(path)) {
    auto b = static_cast<uint8_t>(c);
    for (const auto& [small, capital] : kCapitals) {
      if (b == small) b = capital;
    }
    dos += b == '/' ? '\\' : static_cast<char>(b < 128 ? std::toupper(b) : b);
  }
  return dos;
}

const std::vector<std::string>& ProgramArgs() {
  return programArgs;
}
void SetProgramArgs(std::vector<std::string> args) {
  programArgs = std::move(args);
}

void ExitProgram(int code) {
  PresentScreen();
  throw ProgramExit{code};
}

void CallInterrupt(uint8_t number, Registers& r) {
  if (number == 0x33 && r.ax == 3) IdlePoll();
  PcInterrupt(number, r);
}

uint8_t GetKeyboardFlags() {
  return PeekBios(bios::KeyboardFlags);
}
void SetKeyboardFlags(uint8_t flags) {
  PokeBios(bios::KeyboardFlags, flags);
}

void ConsoleClear() {
  uint8_t* p = ConsolePage();
  for (int i = 0; i < kScreenCells * 2; i += 2) p[i] = ' ', p[i + 1] = consoleAttr;
  SetConsoleCursor(1, 1);
  ThePc().busy = true;
  ++ThePc().changes;
  ++ThePc().videoWrites;
}

void ConsoleColours(uint8_t foreground, uint8_t background) {
  consoleAttr = static_cast<uint8_t>((foreground & 0x8F) | ((background & 7) << 4));
}

void ConsoleGotoXY(uint8_t col, uint8_t row) {
  SetConsoleCursor(row, col);
}

void ConsoleWrite(const std::string& text) {
  for (unsigned char c : text) ConsolePut(c);
}

std::string ConsoleReadLine() {
  std::string line;
  for (;;) {
    const uint8_t c = ReadKey();
    if (c == 0) {
      ReadKey();  // an extended key: nothing to type
    } else if (c == 13) {
      ConsoleWrite("\n");
      return line;
    } else if (c == 8) {
      if (!line.empty()) {
        line.pop_back();
        ConsoleWrite("\b \b");
      }
    } else if (c >= 32 && line.size() < 80) {
      line += static_cast<char>(c);
      ConsolePut(c);
    }
  }
}

void DeferMessage(const std::string& line) {
  deferred.push_back(line);
}
std::vector<std::string> TakeDeferredMessages() {
  return std::exchange(deferred, {});
}

void PresentScreen() {
  if (ThePc().host) ThePc().host->present(CurrentFrame());
}

void SetForcedExitNote(const std::string& line) {
  if (ThePc().host) ThePc().host->forcedExitNote(line);
}

QuietSeconds::QuietSeconds(int seconds) : before_(ThePc().quietSeconds) {
  ThePc().quietSeconds = seconds;
}

QuietSeconds::~QuietSeconds() {
  ThePc().quietSeconds = before_;
}

void QuietSeconds::set(int seconds) {
  ThePc().quietSeconds = seconds;
}

namespace {
// What the program waits for now; the scopes nest as the waits do.
InputFor waitKind = InputFor::Nobody;
int waitSeat = 0;
std::string waitName;

void TellWait(InputFor kind, int seat, const std::string& name) {
  if (kind == waitKind && seat == waitSeat && name == waitName) return;
  waitKind = kind;
  waitSeat = seat;
  waitName = name;
  if (ThePc().host) ThePc().host->waitingFor(kind, seat, name);
}
}  // namespace

WaitingFor::WaitingFor(InputFor kind, int seat, const std::string& name)
    : kind_(kind),
      before_(waitKind),
      seat_(seat),
      seatBefore_(waitSeat),
      name_(name),
      nameBefore_(waitName) {
  TellWait(kind_, seat_, name_);
}

WaitingFor::~WaitingFor() {
  TellWait(before_, seatBefore_, nameBefore_);
}

}  // namespace tolv

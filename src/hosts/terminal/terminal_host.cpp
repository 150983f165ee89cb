#include "hosts/terminal/terminal_host.hpp"

#define NCURSES_NOMACROS
#include <curses.h>  // the terminal database: tigetstr, tiparm
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "hosts/audio/host_speaker.hpp"
#include "hosts/system_time.hpp"
#include "hosts/terminal/terminal_input.hpp"
#include "hosts/terminal/terminal_look.hpp"
#include "hosts/terminal/terminal_probe.hpp"
#include "platform/console.hpp"
#include "platform/cp437.hpp"

namespace tolv {

namespace {

constexpr int kCols = 80, kRows = 25;
constexpr int kBlinkHalfPeriodMs = 500;
constexpr int kDefaultEscDelayMs = 25;
constexpr const char* kMouseOn = "\033[?1000h\033[?1003h\033[?1006h";
constexpr const char* kMouseOff = "\033[?1003l\033[?1006l\033[?1000l";
constexpr const char* kTooSmall = "please enlarge the terminal to 80 x 25";

// --- what the signal handlers share with the host (one terminal per process) ---
volatile sig_atomic_t gQuitSignal = 0;
volatile sig_atomic_t gQuitDelivered = 0;
volatile sig_atomic_t gResized = 0;
int gWakeFd[2] = {-1, -1};
struct termios gSavedTermios;
bool gHaveTermios = false;
char gRestore[512];  // bytes that give the terminal back, written from a handler
size_t gRestoreLen = 0;

constexpr int kQuitSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT};
struct sigaction gOldActions[NSIG];

void Wake() {
  if (gWakeFd[1] >= 0) {
    char c = 0;
    ssize_t r = write(gWakeFd[1], &c, 1);
    (void)r;
  }
}

void EmergencyRestore() {
  if (gRestoreLen) {
    ssize_t r = write(STDOUT_FILENO, gRestore, gRestoreLen);
    (void)r;
  }
  if (gHaveTermios) tcsetattr(STDIN_FILENO, TCSANOW, &gSavedTermios);
}

void OnQuitSignal(int sig) {
  int saved = errno;
  if (gQuitSignal || gQuitDelivered) {
    // Asked twice: the program did not get round to leaving, so leave now.
    EmergencyRestore();
    _exit(128 + sig);
  }
  gQuitSignal = sig;
  Wake();
  errno = saved;
}

void OnResize(int) {
  int saved = errno;
  gResized = 1;
  Wake();
  errno = saved;
}

void OnStop(int) {
  int saved = errno;
  EmergencyRestore();
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  struct sigaction ours {};
  sigaction(SIGTSTP, &dfl, &ours);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(SIGTSTP);  // stops here until continued
  sigaction(SIGTSTP, &ours, nullptr);
  gResized = 1;  // take the terminal again and redraw everything
  Wake();
  errno = saved;
}

void OnCrash(int sig) {
  EmergencyRestore();
  // Hand the signal to whoever had it before (the default: a core dump or a sanitizer report).
  sigaction(sig, &gOldActions[sig], nullptr);
  raise(sig);
}

void Install(int sig, void (*handler)(int)) {
  struct sigaction act {};
  act.sa_handler = handler;
  sigemptyset(&act.sa_mask);
  act.sa_flags = SA_RESTART;
  sigaction(sig, &act, &gOldActions[sig]);
}

void InstallHandlers() {
  for (int sig : kQuitSignals) Install(sig, OnQuitSignal);
  for (int sig : kCrashSignals) Install(sig, OnCrash);
  Install(SIGWINCH, OnResize);
  Install(SIGTSTP, OnStop);
}

void RestoreHandlers() {
  for (int sig : kQuitSignals) sigaction(sig, &gOldActions[sig], nullptr);
  for (int sig : kCrashSignals) sigaction(sig, &gOldActions[sig], nullptr);
  sigaction(SIGWINCH, &gOldActions[SIGWINCH], nullptr);
  sigaction(SIGTSTP, &gOldActions[SIGTSTP], nullptr);
}

const char* Cap(const char* name) {
  char* s = tigetstr(const_cast<char*>(name));
  if (!s || s == reinterpret_cast<char*>(-1)) return nullptr;
  return s;
}

std::string CapOr(const char* name, const char* fallback) {
  const char* s = Cap(name);
  return s ? s : fallback;
}

// --- glyphs for a terminal that cannot show Unicode ---
constexpr char kAsciiGlyph[] =
    " @@****ooooo+dd*><|!PS_|^v><L-^v"
    " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_"
    "`abcdefghijklmnopqrstuvwxyz{|}~^"
    "CueaaaaceeeiiiAAEaAooouuyOUcLYPfaiounNao?--24!<>"
    ":%#|++++++|+++++++++-++++++++=+++++++++++++#####"
    "aBGpSsutFOOd8oen=+><()/~o..vn2# ";
static_assert(sizeof(kAsciiGlyph) == 257, "one look-alike per code");

// Arms of the box-drawing characters 179..218 (1 up, 2 down, 4 left, 8 right).
constexpr uint8_t kBoxArms[40] = {3,  7,  7,  7,  6,  6,  7,  3,  6,  5,  5,  5,  6,  9,
                                  13, 14, 11, 12, 15, 11, 11, 9,  10, 13, 14, 11, 12, 15,
                                  13, 13, 14, 14, 9,  9,  10, 10, 15, 15, 5,  10};

// A glyph for a terminal without Unicode: a line-drawing character of the terminal's alternate
// set (its VT100 name), or else an ASCII look-alike.
struct Fallback {
  char acs;  // 0: none
  char ascii;
};

Fallback FallbackGlyph(uint8_t ch) {
  char ascii = kAsciiGlyph[ch];
  if (ch >= 179 && ch <= 218) {
    static constexpr char kByArms[16] = {0, 0,   0,   'x', 0,   'j', 'k', 'u',
                                         0, 'm', 'l', 't', 'q', 'v', 'w', 'n'};
    return {kByArms[kBoxArms[ch - 179]], ascii};
  }
  switch (ch) {
    case 4:
      return {'`', ascii};
    case 7:
    case 249:
    case 250:
      return {'~', ascii};
    case 16:
    case 26:
      return {'+', ascii};
    case 17:
    case 27:
      return {',', ascii};
    case 24:
    case 30:
      return {'-', ascii};
    case 25:
    case 31:
      return {'.', ascii};
    case 156:
      return {'}', ascii};
    case 176:
    case 177:
    case 178:
      return {'a', ascii};
    case 219:
    case 220:
    case 221:
    case 222:
    case 223:
      return {'0', ascii};
    case 227:
      return {'{', ascii};
    case 241:
      return {'g', ascii};
    case 242:
      return {'z', ascii};
    case 243:
      return {'y', ascii};
    case 248:
      return {'f', ascii};
    default:
      return {0, ascii};
  }
}

}  // namespace

// The terminal's drawing state: colours and attributes in force.
struct Pen {
  int fg = -1, bg = -1;  // PC colours; -1 unknown
  bool bold = false, underline = false, reverse = false, acs = false;
  bool operator==(const Pen&) const = default;
};

struct TerminalHost::Impl {
  TerminalOptions options;
  ColourMode mode = ColourMode::Mono;
  bool utf8 = true;
  bool shut = false;
  int escDelayMs = kDefaultEscDelayMs;
  termios progModes{};

  // The capabilities used, looked up once.
  std::string cup, sgr0, bold, smul, rev, setaf, setab, civis, cnorm, cvvis, clear, smcup, rmcup,
      smkx, rmkx, smacs, rmacs, smam, rmam, cursorStyle, cursorReset;
  bool bce = false, wrapScrolls = false;
  std::array<char, 128> acsMap{};

  TerminalInput input;
  std::vector<TerminalEvent> events;
  int64_t escDeadline = 0;
  bool inputClosed = false;
  int mouseRow = 1, mouseCol = 1, mouseButtons = 0;  // as last given to the PC

  // Layout of the 80 x 25 screen on the terminal.
  int lines = 0, columns = 0;
  bool tooSmall = false, shortLayout = false;
  int offRow = 0, offCol = 0;

  // What the terminal shows now.
  std::array<uint8_t, kCols * kRows * 2> shown{};
  Frame last;
  bool haveFrame = false;
  bool fullRedraw = true;
  bool hasBlink = false;
  bool shownBlinkOff = false;
  int shownMouse = -1;
  int cursorMode = -1;            // 0 hidden, 1 underline, 2 block; -1 unknown
  std::string out;                // output not yet written
  int curLine = -1, curCol = -1;  // the terminal's cursor, -1 unknown
  Pen pen;
  bool penKnown = false;

  HostSpeaker speaker;

  static int64_t Now() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  }
  static bool BlinkOffAt(int64_t ms) { return (ms / kBlinkHalfPeriodMs) & 1; }

  void flush() {
    size_t done = 0;
    while (done < out.size()) {
      ssize_t n = write(STDOUT_FILENO, out.data() + done, out.size() - done);
      if (n > 0) {
        done += static_cast<size_t>(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && errno == EAGAIN) {
        struct pollfd p {
          STDOUT_FILENO, POLLOUT, 0
        };
        poll(&p, 1, 100);
      } else {
        break;  // the terminal is gone
      }
    }
    out.clear();
  }

  void layout() {
    struct winsize ws {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
      lines = ws.ws_row;
      columns = ws.ws_col;
    } else {
      lines = std::max(0, tigetnum(const_cast<char*>("lines")));
      columns = std::max(0, tigetnum(const_cast<char*>("cols")));
    }
    tooSmall = columns < kCols || lines < kRows - 1;
    shortLayout = !tooSmall && lines == kRows - 1;
    offRow = shortLayout || tooSmall ? 0 : (lines - kRows) / 2;
    offCol = tooSmall ? 0 : (columns - kCols) / 2;
  }

  // Terminal line of a PC row, -1 when not shown (row 24 of a 24-line terminal).
  int lineOf(int row) const {
    if (shortLayout) return row == 24 ? -1 : row == 25 ? 23 : row - 1;
    return offRow + row - 1;
  }
  int rowOfLine(int line) const {
    if (shortLayout) return line < 23 ? line + 1 : line == 23 ? 25 : -1;
    int row = line - offRow + 1;
    return row >= 1 && row <= kRows ? row : -1;
  }

  void moveTo(int line, int col) {
    if (line == curLine && col == curCol) return;
    out += tiparm(cup.c_str(), line, col);
    curLine = line;
    curCol = col;
  }

  void resetPen() {
    if (pen.acs) out += rmacs;
    out += sgr0;
    pen = Pen{};
    penKnown = true;
  }

  void setPen(const Pen& want) {
    if (penKnown && pen == want) return;
    // Attributes go off only all together.
    if (!penKnown || (pen.bold && !want.bold) || (pen.underline && !want.underline) ||
        (pen.reverse && !want.reverse)) {
      resetPen();
    }
    if (want.bold && !pen.bold) out += bold;
    if (want.underline && !pen.underline) out += smul;
    if (want.reverse && !pen.reverse) out += rev;
    if (mode != ColourMode::Mono) {
      if (want.fg != pen.fg) out += tiparm(setaf.c_str(), TerminalColour(want.fg, mode));
      if (want.bg != pen.bg) out += tiparm(setab.c_str(), TerminalColour(want.bg, mode));
    }
    if (want.acs != pen.acs) out += want.acs ? smacs : rmacs;
    pen = want;
  }

  // The pen and the bytes of one cell.
  void lookOfCell(uint8_t ch, uint8_t attr, bool mono, bool blinkOff, Pen& p, std::string& glyph) {
    CellLook look = LookOf(attr, mono, mode, blinkOff);
    p = Pen{};
    p.bold = look.bold;
    p.underline = look.underline;
    p.reverse = look.reverse;
    if (mode != ColourMode::Mono) {
      p.fg = look.fg;
      p.bg = look.bg;
    }
    if (look.blank || ch == 0 || ch == 255) ch = ' ';
    if (utf8 || ch == ' ') {
      glyph = Cp437Utf8(ch);
      return;
    }
    Fallback f = FallbackGlyph(ch);
    char mapped = f.acs ? acsMap[static_cast<unsigned char>(f.acs)] : 0;
    if (mapped) {
      p.acs = true;
      glyph.assign(1, mapped);
    } else {
      glyph.assign(1, f.ascii);
    }
  }

  void drawCell(int index, uint8_t ch, uint8_t attr, bool mono, bool blinkOff, bool pointer) {
    int line = lineOf(index / kCols + 1);
    if (line < 0) return;
    int col = offCol + index % kCols;
    bool lastCell = line == lines - 1 && col == columns - 1;
    if (lastCell && wrapScrolls && rmam.empty()) return;  // it would scroll the terminal
    if (pointer) attr ^= 0x77;                            // the text-mode pointer inverts its cell
    Pen p;
    std::string glyph;
    lookOfCell(ch, attr, mono, blinkOff, p, glyph);
    moveTo(line, col);
    setPen(p);
    if (lastCell && wrapScrolls) out += rmam;
    out += glyph;
    if (lastCell && wrapScrolls) out += smam;
    if (++curCol >= columns)
      curLine = curCol = -1;  // where the cursor is now depends on the terminal
  }

  void clearScreen(uint8_t border) {
    resetPen();
    Pen p;
    if (mode != ColourMode::Mono) p.bg = border & 15, p.fg = 7;
    setPen(p);
    out += clear;
    curLine = curCol = 0;
    if (mode != ColourMode::Mono && !bce && !tooSmall) {
      // Without background colour erase the margins are painted with spaces.
      for (int line = 0; line < lines; ++line) {
        int row = rowOfLine(line);
        if (row < 0) {
          moveTo(line, 0);
          out.append(static_cast<size_t>(columns - (line == lines - 1 ? 1 : 0)), ' ');
        } else if (offCol > 0) {
          moveTo(line, 0);
          out.append(static_cast<size_t>(offCol), ' ');
          int right = columns - offCol - kCols - (line == lines - 1 ? 1 : 0);
          if (right > 0) {
            moveTo(line, offCol + kCols);
            out.append(static_cast<size_t>(right), ' ');
          }
        }
        curLine = curCol = -1;
      }
    }
  }

  // Brings the terminal to the frame; only what differs from what it shows is drawn.
  void draw(const Frame& f, bool force) {
    if (!f.cells) return;
    bool blinkOff = BlinkOffAt(Now());
    int mouse = f.mouseVisible && f.mouseRow >= 1 && f.mouseRow <= kRows && f.mouseCol >= 1 &&
                        f.mouseCol <= kCols
                    ? (f.mouseRow - 1) * kCols + f.mouseCol - 1
                    : -1;
    bool whole = fullRedraw || force || !haveFrame || f.monochrome != last.monochrome ||
                 f.border != last.border;
    bool blinkChanged = hasBlink && blinkOff != shownBlinkOff;
    const uint8_t* cells = f.cells;
    if (!whole && !blinkChanged && mouse == shownMouse && f.cursorRow == last.cursorRow &&
        f.cursorCol == last.cursorCol && f.cursorShape == last.cursorShape &&
        f.cursorVisible == last.cursorVisible &&
        std::memcmp(cells, shown.data(), shown.size()) == 0) {
      return;  // nothing changed: no output at all
    }
    if (tooSmall) {  // kept for when the terminal is large enough again
      if (cells != shown.data()) std::memcpy(shown.data(), cells, shown.size());
      last = f;
      last.cells = shown.data();
      haveFrame = true;
      return;
    }
    if (whole) clearScreen(f.border);
    hasBlink = false;
    for (int i = 0; i < kCols * kRows; ++i) {
      uint8_t ch = cells[2 * i], attr = cells[2 * i + 1];
      if (attr & 0x80) hasBlink = true;
      bool dirty = whole || i == mouse || i == shownMouse || shown[2 * i] != ch ||
                   shown[2 * i + 1] != attr || (blinkChanged && (attr & 0x80));
      if (!dirty) continue;
      shown[2 * i] = ch;
      shown[2 * i + 1] = attr;
      drawCell(i, ch, attr, f.monochrome, blinkOff, i == mouse);
    }
    last = f;
    last.cells = shown.data();
    haveFrame = true;
    shownMouse = mouse;
    shownBlinkOff = blinkOff;
    fullRedraw = false;
    placeCursor(f);
    flush();
  }

  void setCursorMode(int wanted) {
    if (wanted == cursorMode) return;
    if (wanted == 0) {
      out += civis;
    } else if (!cursorStyle.empty()) {
      // A blinking underline or block, as the PC's cursor blinks.
      out += cnorm;
      out += tiparm(cursorStyle.c_str(), wanted == 1 ? 3 : 1);
    } else {
      out += wanted == 2 && !cvvis.empty() ? cvvis : cnorm;
    }
    cursorMode = wanted;
  }

  void placeCursor(const Frame& f) {
    int line =
        f.cursorVisible && f.cursorRow >= 1 && f.cursorRow <= kRows ? lineOf(f.cursorRow) : -1;
    int wanted = 0;
    if (line >= 0 && f.cursorCol >= 1 && f.cursorCol <= kCols) {
      int start = (f.cursorShape >> 8) & 0x1F, end = f.cursorShape & 0x1F;
      int height = f.monochrome ? 14 : 8;
      int size = end >= start ? end - start + 1 : height;
      wanted = size * 3 >= height ? 2 : 1;
      moveTo(line, offCol + f.cursorCol - 1);
    }
    setCursorMode(wanted);
  }

  void showTooSmall() {
    clearScreen(0);
    resetPen();
    int len = static_cast<int>(std::strlen(kTooSmall));
    int col = std::max(0, (columns - len) / 2);
    moveTo(std::max(0, lines / 2), col);
    out.append(kTooSmall, static_cast<size_t>(std::min(len, std::max(0, columns - col))));
    curLine = curCol = -1;
    setCursorMode(0);
    flush();
  }

  // The terminal's modes for the game: keys one by one, no echo, signals kept.
  void enterProgramModes() {
    if (gHaveTermios) {
      progModes = gSavedTermios;
      progModes.c_lflag &= ~(ICANON | ECHO | IEXTEN);
      progModes.c_iflag &= ~(IXON | ISTRIP | INPCK);
      progModes.c_cc[VMIN] = 1;
      progModes.c_cc[VTIME] = 0;
      tcsetattr(STDIN_FILENO, TCSADRAIN, &progModes);
    }
    out += smcup;
    out += smkx;
    out += kMouseOn;
    cursorMode = -1;
    penKnown = false;
    curLine = curCol = -1;
  }

  // A resize, or the program continued after a stop: take the terminal again, redraw all.
  void retake() {
    gResized = 0;
    enterProgramModes();
    layout();
    fullRedraw = true;
    if (tooSmall) {
      showTooSmall();
    } else if (haveFrame) {
      draw(last, true);
    } else {
      clearScreen(0);
      setCursorMode(0);
      flush();
    }
  }

  void readInput() {
    if (inputClosed) return;
    char buf[4096];
    for (;;) {
      struct pollfd p {
        STDIN_FILENO, POLLIN, 0
      };
      if (poll(&p, 1, 0) <= 0) return;
      ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
      if (n > 0) {
        input.feed(buf, static_cast<size_t>(n));
        escDeadline = Now() + escDelayMs;
        if (n < static_cast<ssize_t>(sizeof buf)) return;
        continue;
      }
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
      // The terminal went away: as good as a hang-up.
      inputClosed = true;
      if (!gQuitSignal && !gQuitDelivered) gQuitSignal = SIGHUP;
      return;
    }
  }

  // Hands decoded input to the PC; true when anything went. The PC reads the buttons as they
  // are now, so a press and its release in one batch (a quick click) would cancel out unseen:
  // after one change of the buttons the rest waits for the next pump (held is then set).
  bool deliver(InputSink& in, bool& held) {
    bool any = false;
    bool changed = false;
    size_t i = 0;
    for (; i < events.size(); ++i) {
      const TerminalEvent& e = events[i];
      if (tooSmall) continue;  // nothing can be seen: nothing is typed blind
      if (e.kind == TerminalEvent::Key) {
        in.keyEvent(e.ch, e.scan);
        any = true;
        continue;
      }
      int row = rowOfLine(e.y - 1);
      int col = e.x - offCol;
      bool inside = row >= 1 && col >= 1 && col <= kCols;
      if (!inside) {
        // Off the screen only a release counts, so that the buttons are let go.
        if (e.buttons != 0 || mouseButtons == 0) continue;
        row = mouseRow;
        col = mouseCol;
      }
      if (e.buttons != mouseButtons) {
        if (changed) {
          held = true;
          break;
        }
        changed = true;
      }
      mouseRow = row;
      mouseCol = col;
      mouseButtons = e.buttons;
      in.mouseEvent(col, row, e.buttons);
      any = true;
    }
    events.erase(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(i));
    return any;
  }

  void pump(InputSink& in, int64_t deadline, bool untilEvent) {
    bool held = false;  // input kept back for the next pump, after the PC has looked
    for (;;) {
      if (gQuitSignal && !gQuitDelivered) {
        int sig = gQuitSignal;
        gQuitDelivered = 1;
        gQuitSignal = 0;
        in.quitEvent(128 + sig);
        return;
      }
      if (gResized) retake();
      readInput();
      input.decode(events);
      int64_t now = Now();
      if (input.pending() && now >= escDeadline) input.flush(events);
      bool got = !held && deliver(in, held);
      if ((untilEvent && got) || now >= deadline) return;
      if (gQuitSignal && !gQuitDelivered) continue;

      int64_t wait = deadline - now;
      if (hasBlink && !tooSmall) {
        int64_t next = (now / kBlinkHalfPeriodMs + 1) * kBlinkHalfPeriodMs;
        wait = std::min(wait, next - now);
      }
      if (input.pending()) wait = std::min(wait, std::max<int64_t>(0, escDeadline - now));
      struct pollfd p[2] = {{inputClosed ? -1 : STDIN_FILENO, POLLIN, 0}, {gWakeFd[0], POLLIN, 0}};
      poll(p, 2, static_cast<int>(std::min<int64_t>(wait, 60000)));
      if (p[1].revents & POLLIN) {
        char drain[64];
        while (read(gWakeFd[0], drain, sizeof drain) > 0) {
        }
      }
      if (hasBlink && haveFrame && !tooSmall && BlinkOffAt(Now()) != shownBlinkOff) {
        draw(last, false);
      }
    }
  }

  // The last frame on the normal screen, below what the shell showed before: the exit screen
  // stays, and the shell goes on at its row 24.
  void printLastFrame() {
    for (int row = 1; row <= kRows; ++row) {
      int end = kCols;
      while (end > 0) {  // trailing blanks on black are left out
        int i = (row - 1) * kCols + end - 1;
        Pen p;
        std::string glyph;
        lookOfCell(shown[2 * i], shown[2 * i + 1], last.monochrome, false, p, glyph);
        if (glyph != " " || p.reverse || p.underline || p.bg > 0) break;
        --end;
      }
      for (int col = 1; col <= end; ++col) {
        int i = (row - 1) * kCols + col - 1;
        Pen p;
        std::string glyph;
        lookOfCell(shown[2 * i], shown[2 * i + 1], last.monochrome, false, p, glyph);
        setPen(p);
        out += glyph;
      }
      resetPen();
      if (row < kRows) out += "\r\n";
    }
    out += "\r";
    out += tiparm(CapOr("cuu1", "\033[A").c_str());
  }

  void shutdown() {
    if (shut) return;
    shut = true;
    speaker.close();
    out += kMouseOff;
    out += cursorReset;
    out += rmkx;
    resetPen();
    out += cnorm;
    if (!smcup.empty()) {
      out += rmcup;
      if (haveFrame && columns >= kCols) printLastFrame();
    } else if (haveFrame && !tooSmall) {
      // The frame is still on the screen: the shell goes on at its row 24.
      int line = lineOf(24);
      moveTo(line < 0 ? lines - 1 : line, 0);
    } else {
      moveTo(std::max(0, lines - 1), 0);
    }
    flush();
    if (gHaveTermios) tcsetattr(STDIN_FILENO, TCSADRAIN, &gSavedTermios);
    RestoreHandlers();
    gRestoreLen = 0;
    for (int& fd : gWakeFd) {
      if (fd >= 0) close(fd);
      fd = -1;
    }
  }
};

TerminalHost::TerminalHost() : impl_(std::make_unique<Impl>()) {}

TerminalHost::~TerminalHost() {
  shutdown();
}

void TerminalHost::present(const Frame& frame) {
  if (impl_->shut) return;
  if (gResized) impl_->retake();
  impl_->draw(frame, false);
}

void TerminalHost::pump(InputSink& in, int64_t deadlineMs, bool untilEvent) {
  if (impl_->shut) return;
  impl_->pump(in, deadlineMs, untilEvent);
}

int64_t TerminalHost::now() {
  return Impl::Now();
}

LocalTime TerminalHost::localTime() {
  return SystemLocalTime();
}

void TerminalHost::speaker(unsigned hz) {
  Impl& d = *impl_;
  if (!d.shut) d.speaker.tone(hz, d.options.volume);
}

void TerminalHost::shutdown() {
  impl_->shutdown();
}

bool TerminalHost::monochrome() const {
  return impl_->mode == ColourMode::Mono;
}

std::unique_ptr<TerminalHost> CreateTerminalHost(const TerminalOptions& options,
                                                 std::string& error) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    error = "tolv: needs a terminal: run it with stdin and stdout on a terminal (or use --window)";
    return nullptr;
  }
  if (gWakeFd[0] >= 0) {
    error = "tolv: the terminal is already in use";
    return nullptr;
  }
  std::setlocale(LC_CTYPE, "");
  if (!LoadTerminalType(error)) return nullptr;

  std::unique_ptr<TerminalHost> host(new TerminalHost());
  TerminalHost::Impl& d = *host->impl_;
  d.options = options;
  d.utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  d.input = TerminalInput(d.utf8);
  if (const char* e = std::getenv("ESCDELAY")) {
    int v = std::atoi(e);
    if (v > 0 && v <= 1000) d.escDelayMs = v;
  }

  d.cup = CapOr("cup", "");
  d.sgr0 = CapOr("sgr0", "\033[m");
  d.bold = CapOr("bold", "");
  d.smul = CapOr("smul", "");
  d.rev = CapOr("rev", "");
  d.setaf = CapOr("setaf", "");
  d.setab = CapOr("setab", "");
  d.civis = CapOr("civis", "");
  d.cnorm = CapOr("cnorm", "");
  d.cvvis = CapOr("cvvis", "");
  d.clear = CapOr("clear", "\033[H\033[2J");
  d.smcup = CapOr("smcup", "");
  d.rmcup = CapOr("rmcup", "");
  d.smkx = CapOr("smkx", "");
  d.rmkx = CapOr("rmkx", "");
  d.smacs = CapOr("smacs", "");
  d.rmacs = CapOr("rmacs", "");
  d.smam = CapOr("smam", "");
  d.rmam = CapOr("rmam", "");
  d.bce = tigetflag(const_cast<char*>("bce")) > 0;
  d.wrapScrolls =
      tigetflag(const_cast<char*>("am")) > 0 && tigetflag(const_cast<char*>("xenl")) <= 0;
  if (d.rmam.empty() || d.smam.empty()) d.rmam.clear();
  if (const char* acsc = Cap("acsc"); acsc && !d.smacs.empty()) {
    for (size_t i = 0; acsc[i] && acsc[i + 1]; i += 2) {
      d.acsMap[static_cast<unsigned char>(acsc[i]) & 127] = acsc[i + 1];
    }
  }
  if (const char* ss = Cap("Ss")) {
    d.cursorStyle = ss;
    d.cursorReset = CapOr("Se", "\033[0 q");
  }

  const char* noColor = std::getenv("NO_COLOR");
  int colours = tigetnum(const_cast<char*>("colors"));
  if (colours >= 8 && !d.setaf.empty() && !d.setab.empty() && !(noColor && *noColor)) {
    if (colours >= 0x1000000 && tigetflag(const_cast<char*>("RGB")) > 0) {
      d.mode = ColourMode::Direct;
    } else if (colours >= 256) {
      d.mode = ColourMode::Palette256;
    } else if (colours >= 16) {
      d.mode = ColourMode::Sixteen;
    } else {
      d.mode = ColourMode::Eight;
    }
  }

  // The terminal's own key sequences; the common forms are understood without them.
  struct KeyCap {
    const char* name;
    uint8_t ch, scan;
  };
  static constexpr KeyCap kKeys[] = {
      {"kf1", 0, scan::F1},
      {"kf2", 0, scan::F2},
      {"kf3", 0, scan::F3},
      {"kf4", 0, 62},
      {"kf5", 0, 63},
      {"kf6", 0, 64},
      {"kf7", 0, 65},
      {"kf8", 0, 66},
      {"kf9", 0, 67},
      {"kf10", 0, scan::F10},
      {"kf11", 0, scan::F11},
      {"kf12", 0, scan::F12},
      {"khome", 0, scan::Home},
      {"kend", 0, scan::End},
      {"kpp", 0, scan::PgUp},
      {"knp", 0, scan::PgDn},
      {"kich1", 0, scan::Ins},
      {"kdch1", 0, scan::Del},
      {"kcuu1", 0, scan::Up},
      {"kcud1", 0, scan::Down},
      {"kcub1", 0, scan::Left},
      {"kcuf1", 0, scan::Right},
      {"kcbt", 0, scan::ShiftTab},
      {"kLFT5", 0, scan::CtrlLeft},
      {"kRIT5", 0, scan::CtrlRight},
      {"kHOM5", 0, scan::CtrlHome},
      {"kEND5", 0, scan::CtrlEnd},
      {"kPRV5", 0, scan::CtrlPgUp},
      {"kNXT5", 0, scan::CtrlPgDn},
      {"kbs", 8, 0},
      {"kent", 13, 0},
  };
  for (const KeyCap& k : kKeys) {
    if (const char* s = Cap(k.name)) d.input.addSequence(s, k.ch, k.scan);
  }

  gHaveTermios = tcgetattr(STDIN_FILENO, &gSavedTermios) == 0;
  if (pipe(gWakeFd) == 0) {
    for (int fd : gWakeFd) {
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
      fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
  }
  gQuitSignal = 0;
  gQuitDelivered = 0;
  gResized = 0;

  // What a handler writes to give the terminal back if the program dies.
  std::string restore = kMouseOff;
  restore += d.cursorReset + d.rmkx + d.rmacs + d.sgr0 + d.cnorm + d.rmcup + "\r\n";
  gRestoreLen = std::min(restore.size(), sizeof gRestore);
  std::memcpy(gRestore, restore.data(), gRestoreLen);
  InstallHandlers();

  d.enterProgramModes();
  d.layout();
  if (d.tooSmall) {
    d.showTooSmall();
  } else {
    d.clearScreen(0);
    d.setCursorMode(0);
    d.flush();
  }
  return host;
}

}  // namespace tolv

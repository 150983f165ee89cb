// Bytes the terminal host writes over whole fast demo games, against the bytes of just the
// changed cells' characters and against plain ncurses drawing the very same frames.
//   terminal_stream_bench [--games=N] [--show=FRAMES] [--any-pen] [TERM...]
// --any-pen lets a blank take the foreground in force and a full block the background, as
// TerminalRenderer::exactPens off does, to see what sending each cell's own colours costs.
// Prints "stream_ratio_<TERM> R bytes per changed-cell byte (ncurses N x ours)" lines, each with
// where our bytes go: by kind, and by how much of the screen the frames change.
#define NCURSES_NOMACROS
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "game/program.hpp"
#include "hosts/headless/headless_host.hpp"
#include "hosts/terminal/terminal_renderer.hpp"
#include "platform/console.hpp"
#include "platform/cp437.hpp"
#include "platform/pc.hpp"
#include "rules/state.hpp"

namespace {

using namespace tolv;

constexpr int kCells = 80 * 25;
constexpr int kBlinkHalfPeriodMs = 500;  // as the terminal host blinks

bool BlinkOff(int64_t ms) {
  return (ms / kBlinkHalfPeriodMs) & 1;
}

// The same frames drawn by ncurses the plain way: every cell put, then refresh().
class Ncurses {
 public:
  explicit Ncurses(const char* term) {
    out_ = std::tmpfile();
    in_ = std::fopen("/dev/null", "r");
    setenv("LINES", "25", 1);
    setenv("COLUMNS", "80", 1);
    screen_ = newterm(term, out_, in_);
    if (!screen_) return;
    typeahead(-1);
    start_color();
    mode_ = COLORS >= 256  ? ColourMode::Palette256
            : COLORS >= 16 ? ColourMode::Sixteen
                           : ColourMode::Eight;
    int kinds = mode_ == ColourMode::Eight ? 8 : 16;
    for (int fg = 0; fg < kinds; ++fg) {
      for (int bg = 0; bg < 8; ++bg) {
        init_pair(static_cast<short>(pair(fg, bg)), static_cast<short>(TerminalColour(fg, mode_)),
                  static_cast<short>(TerminalColour(bg, mode_)));
      }
    }
  }
  // Pair 0 is the terminal's own colours; black on black takes the last one.
  int pair(int fg, int bg) const {
    int kinds = mode_ == ColourMode::Eight ? 8 : 16;
    int p = fg + kinds * bg;
    return p ? p : kinds * 8 - 1;
  }
  ~Ncurses() {
    if (screen_) {
      endwin();
      delscreen(screen_);
    }
    if (out_) std::fclose(out_);
    if (in_) std::fclose(in_);
  }
  bool ok() const { return screen_ != nullptr; }

  void draw(const Frame& f, bool blinkOff) {
    int mouse = f.mouseVisible ? (f.mouseRow - 1) * 80 + f.mouseCol - 1 : -1;
    for (int i = 0; i < kCells; ++i) {
      uint8_t ch = f.cells[2 * i], attr = f.cells[2 * i + 1];
      if (i == mouse) attr ^= 0x77;
      CellLook look = LookOf(attr, f.monochrome, mode_, blinkOff);
      if (look.blank || ch == 0 || ch == 255) ch = ' ';
      wchar_t text[2] = {static_cast<wchar_t>(Cp437ToUnicode[ch]), 0};
      cchar_t cell;
      setcchar(&cell, text, look.bold ? A_BOLD : A_NORMAL,
               static_cast<short>(pair(look.fg, look.bg & 7)), nullptr);
      mvadd_wch(i / 80, i % 80, &cell);
    }
    if (f.cursorVisible) move(f.cursorRow - 1, f.cursorCol - 1);
    curs_set(f.cursorVisible ? 1 : 0);
    refresh();
  }
  long bytes() {
    std::fflush(out_);
    return static_cast<long>(lseek(fileno(out_), 0, SEEK_END));
  }

 private:
  FILE* out_ = nullptr;
  FILE* in_ = nullptr;
  SCREEN* screen_ = nullptr;
  ColourMode mode_ = ColourMode::Palette256;
};

// The headless PC's frames, each shown by our renderer and by ncurses, and counted.
class StreamHost : public HeadlessHost {
 public:
  StreamHost(TerminalRenderer& ours, Ncurses& theirs) : ours_(ours), theirs_(theirs) {
    shownLook_.assign(kCells, 0xFFFF);
  }

  void present(const Frame& frame) override {
    HeadlessHost::present(frame);
    const Frame& f = this->frame();
    bool blinkOff = BlinkOff(now());
    ours_.draw(f, false, blinkOff);
    ourBytes += static_cast<long>(ours_.out.size());
    classify(ours_.out);
    if (show > 0 && !ours_.out.empty() && frames > 500) {
      --show;
      std::string e;
      for (char c : ours_.out) e += c == '\033' ? std::string("^[") : std::string(1, c);
      std::printf("  frame %ld: %s\n", frames, e.c_str());
    }
    long sent = static_cast<long>(ours_.out.size()), cells = cellBytes;
    ours_.out.clear();
    if (changedBytes(f, blinkOff) || cursorMoved(f)) theirs_.draw(f, blinkOff);
    // By how much of the screen changed: a few cells, a box or a part, most of the screen.
    cells = cellBytes - cells;
    if (sent > 0) {
      Size& s = sizes[cells < 100 ? 0 : cells < 800 ? 1 : 2];
      ++s.frames, s.bytes += sent, s.cells += cells;
    }
    ++frames;
  }

  long ourBytes = 0, cellBytes = 0, frames = 0;
  int show = 0;  // streams still to print, for a look at what is sent
  long moveBytes = 0, penBytes = 0, eraseBytes = 0, otherBytes = 0, textBytes = 0;
  struct Size {
    long frames = 0, bytes = 0, cells = 0;
  } sizes[3];

  // Where our bytes go: cursor moves (line feeds and reverse index too), colours and attributes,
  // erasing, text.
  void classify(const std::string& o) {
    for (size_t i = 0; i < o.size();) {
      if (o[i] == '\033' && i + 1 < o.size() && o[i + 1] == '[') {
        size_t j = i + 2;
        while (j < o.size() && !(o[j] >= '@' && o[j] <= '~')) ++j;
        char final = j < o.size() ? o[j] : 0;
        long n = static_cast<long>(j + 1 - i);
        if (std::strchr("HABCDGd", final)) {
          moveBytes += n;
        } else if (final == 'm') {
          penBytes += n;
        } else if (final == 'X' || final == 'K') {
          eraseBytes += n;
        } else {
          otherBytes += n;
        }
        i = j + 1;
      } else if (o[i] == '\033' && i + 1 < o.size() && o[i + 1] == 'M') {
        moveBytes += 2, i += 2;  // reverse index: up a line
      } else if (o[i] == '\b' || o[i] == '\r' || o[i] == '\n') {
        moveBytes += 1, ++i;
      } else if (static_cast<unsigned char>(o[i]) < 32) {
        otherBytes += 1, ++i;
      } else {
        textBytes += 1, ++i;
      }
    }
  }

 private:
  // Adds the characters of the cells that look different from the last frame.
  bool changedBytes(const Frame& f, bool blinkOff) {
    int mouse = f.mouseVisible ? (f.mouseRow - 1) * 80 + f.mouseCol - 1 : -1;
    bool any = false;
    for (int i = 0; i < kCells; ++i) {
      uint8_t ch = f.cells[2 * i], attr = f.cells[2 * i + 1];
      if (i == mouse) attr ^= 0x77;
      if ((attr & 0x80) && blinkOff) ch = ' ';
      uint16_t look = static_cast<uint16_t>(ch | (attr & 0x7F) << 8);
      if (look == shownLook_[i]) continue;
      shownLook_[i] = look;
      cellBytes += static_cast<long>(Cp437Utf8(ch == 0 || ch == 255 ? ' ' : ch).size());
      any = true;
    }
    return any;
  }
  bool cursorMoved(const Frame& f) {
    bool moved =
        f.cursorVisible != cursorVisible_ || f.cursorRow != cursorRow_ || f.cursorCol != cursorCol_;
    cursorVisible_ = f.cursorVisible, cursorRow_ = f.cursorRow, cursorCol_ = f.cursorCol;
    return moved;
  }

  TerminalRenderer& ours_;
  Ncurses& theirs_;
  std::vector<uint16_t> shownLook_;
  bool cursorVisible_ = false;
  int cursorRow_ = 0, cursorCol_ = 0;
};

void Measure(const char* term, int games, int show, bool exact) {
  Ncurses theirs(term);
  if (!theirs.ok()) {
    std::printf("stream_%s unknown terminal\n", term);
    return;
  }
  TerminalRenderer ours;
  ours.exactPens = exact;
  ours.caps = ReadTerminalCaps();
  ours.caps.utf8 = true;
  SetLineFeed(ours.caps, false);  // as the terminal host sets the terminal's output
  ours.setSize(25, 80);
  ours.redraw(false);
  long start = static_cast<long>(ours.out.size());
  ours.out.clear();

  ResetAllState();
  ResetPc(Adapter::Vga);
  SetProgramArgs({"DF"});
  StreamHost host(ours, theirs);
  host.ourBytes = start;
  host.show = show;
  ThePc().host = &host;
  host.until([games] { return GameState.GameNumber > games; }, "the games played");
  host.stop();
  try {
    RunProgram();
  } catch (const ScenarioStop&) {
  } catch (const ProgramExit&) {
  }
  ThePc().host = nullptr;
  long ncursesBytes = theirs.bytes();
  double ratio = static_cast<double>(host.ourBytes) / static_cast<double>(host.cellBytes);
  double versus = static_cast<double>(ncursesBytes) / static_cast<double>(host.ourBytes);
  std::printf(
      "stream_ratio_%s %.2f bytes per changed-cell byte (ours %ld, cells %ld, ncurses %ld = "
      "%.2f x ours, %ld frames, %d games)\n",
      term, ratio, host.ourBytes, host.cellBytes, ncursesBytes, versus, host.frames, games);
  std::printf("  ours: moves %ld, colours %ld, erasing %ld, text %ld, other %ld\n", host.moveBytes,
              host.penBytes, host.eraseBytes, host.textBytes, host.otherBytes);
  const char* kSizes[] = {"under 100", "100 to 800", "800 or more"};
  for (int k = 0; k < 3; ++k) {
    const StreamHost::Size& s = host.sizes[k];
    std::printf("  frames changing %s cell bytes: %ld frames, %ld bytes for %ld (%.2f)\n",
                kSizes[k], s.frames, s.bytes, s.cells,
                s.cells ? static_cast<double>(s.bytes) / static_cast<double>(s.cells) : 0.0);
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "C.UTF-8");
  int games = 3, show = 0;
  bool exact = true;
  std::vector<std::string> terms;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--games=", 8) == 0) {
      games = std::atoi(argv[i] + 8);
    } else if (std::strncmp(argv[i], "--show=", 7) == 0) {
      show = std::atoi(argv[i] + 7);
    } else if (std::strcmp(argv[i], "--any-pen") == 0) {
      exact = false;
    } else {
      terms.emplace_back(argv[i]);
    }
  }
  if (terms.empty()) terms = {"tmux-256color", "xterm-256color", "screen-256color"};
  // The game writes its top-ten file in the working directory: a fresh one.
  std::string dir = (std::filesystem::temp_directory_path() / "tolv-stream-XXXXXX").string();
  if (!mkdtemp(dir.data()) || chdir(dir.c_str()) != 0) return 1;
  for (const std::string& term : terms) Measure(term.c_str(), games, show, exact);
  std::filesystem::remove_all(dir);
  return 0;
}

// A test card for the terminal host alone: all 256 glyphs, the 16 x 8 colour pairs, a blinking
// cell, the cursor, the mouse pointer and the last key and mouse event. Ctrl-X leaves with 0;
// a signal leaves with 128 + its number. With --log=FILE every event is also written there,
// one line each, for the end-to-end tests.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "hosts/terminal/terminal_host.hpp"

namespace {

using tolv::Frame;

// Holds the screen image and the last input. The host reports events through the three overrides,
// which only store and log them; the next compose() draws the result.
struct Card : tolv::InputSink {
  uint8_t cells[80 * 25 * 2] = {};
  // -1 means no key yet; 0 is a real value, for keys that carry only a scan code.
  int lastCh = -1, lastScan = 0;
  int mouseCol = 1, mouseRow = 1, buttons = 0;
  // Negative keeps main's loop running; an event that sets 0 or more ends it.
  int exitCode = -1;
  FILE* log = nullptr;

  void put(int row, int col, const std::string& text, uint8_t attr) {
    // Text running past column 80 is cut off rather than wrapped into the next row. Only the right
    // edge is checked, so row and col must start on the screen.
    for (size_t i = 0; i < text.size() && col + static_cast<int>(i) <= 80; ++i) {
      // Two bytes per cell, character then attribute: row 2, column 1 starts at byte 160.
      int at = ((row - 1) * 80 + col - 1 + static_cast<int>(i)) * 2;
      cells[at] = static_cast<uint8_t>(text[i]);
      cells[at + 1] = attr;
    }
  }

  void compose() {
    for (int i = 0; i < 80 * 25; ++i) cells[2 * i] = ' ', cells[2 * i + 1] = 0x07;
    put(1, 1, " Tolv terminal test card", 0x1F);
    put(1, 25, std::string(56, ' '), 0x1F);
    for (int c = 0; c < 256; ++c) {  // rows 3..10: 32 glyphs each, two columns apart
      // Row and column are 0-based here: glyph 33 goes to (3 * 80 + 10) * 2 = 500, which is row 4,
      // column 11. Cells are written directly, so glyph 0 needs no string.
      int at = ((2 + c / 32) * 80 + 8 + (c % 32) * 2) * 2;
      cells[at] = static_cast<uint8_t>(c);
      cells[at + 1] = 0x07;
    }
    static const char kHex[] = "0123456789ABCDEF";
    for (int bg = 0; bg < 8; ++bg) {  // rows 12..19: background per row, foreground per column
      for (int fg = 0; fg < 16; ++fg) {
        // Each pair takes four cells, so foreground 15 fills columns 69 to 72. Backgrounds stop at
        // 7, which keeps bit 7, the blink bit, clear.
        put(12 + bg, 9 + fg * 4, std::string(" ") + kHex[fg] + kHex[bg] + " ",
            static_cast<uint8_t>(bg << 4 | fg));
      }
    }
    // 0x8E is the blink bit plus yellow (14) on black.
    put(21, 9, "BLINK", 0x8E);
    char line[80];
    if (lastCh < 0) {
      std::snprintf(line, sizeof line, "key: none");
    } else {
      // Keys without a character show their scan code plus 128: scan 72 gives 200.
      int code = lastCh ? lastCh : (lastScan + 128) & 255;
      std::snprintf(line, sizeof line, "key: ch=%d scan=%d code=%d", lastCh, lastScan, code);
    }
    put(22, 9, line, 0x0F);
    std::snprintf(line, sizeof line, "mouse: col=%d row=%d buttons=%d", mouseCol, mouseRow,
                  buttons);
    put(23, 9, line, 0x0F);
    put(24, 9, "row 24: the credit line", 0x03);
    // 8 characters and 72 blanks fill the row's 80 cells.
    put(25, 1, " ^X-Quit" + std::string(72, ' '), 0x70);
  }

  void keyEvent(uint8_t ch, uint8_t scan) override {
    lastCh = ch;
    lastScan = scan;
    // Flushed after each line so that a test reading the file sees the event while the card still
    // runs.
    if (log) std::fprintf(log, "key %d %d\n", ch, scan), std::fflush(log);
    // 24 is Ctrl-X as a control character.
    if (ch == 24) exitCode = 0;
  }
  void mouseEvent(int col, int row, int b) override {
    mouseCol = col;
    mouseRow = row;
    buttons = b;
    if (log) std::fprintf(log, "mouse %d %d %d\n", col, row, b), std::fflush(log);
  }
  void quitEvent(int code) override {
    if (log) std::fprintf(log, "quit %d\n", code), std::fflush(log);
    exitCode = code;
  }
};

}  // namespace

int main(int argc, char** argv) {
  Card card;
  for (int i = 1; i < argc; ++i) {
    // If the file can't be opened, log stays null and the card runs without logging.
    if (std::strncmp(argv[i], "--log=", 6) == 0) card.log = std::fopen(argv[i] + 6, "w");
  }
  std::string error;
  std::unique_ptr<tolv::TerminalHost> host = tolv::CreateTerminalHost({}, error);
  if (!host) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  // Written only after the host exists, so a test that waits for this line can then send keys, or
  // signals to the pid it gives.
  if (card.log)
    std::fprintf(card.log, "ready %d\n", static_cast<int>(getpid())), std::fflush(card.log);
  while (card.exitCode < 0) {
    // Composed anew on each pass, so the frame shows what the last pump delivered.
    card.compose();
    Frame f;
    // The frame points at the card's own buffer, with no copy made here.
    f.cells = card.cells;
    f.cursorRow = 22;
    f.cursorCol = 50;
    f.cursorShape = 0x0607;
    f.cursorVisible = true;
    f.mouseVisible = true;
    f.mouseRow = card.mouseRow;
    f.mouseCol = card.mouseCol;
    host->present(f);
    host->pump(card, host->now() + 1000, true);
  }
  // The host is shut down before "exit" is logged, so that line tells a reader that the shutdown
  // call has returned.
  host->shutdown();
  if (card.log) std::fprintf(card.log, "exit %d\n", card.exitCode), std::fclose(card.log);
  return card.exitCode;
}

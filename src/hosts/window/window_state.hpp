// What the window host's events and drawing share: the window, the last frame, the picture.
#pragma once
#include <SDL.h>
#include <signal.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <vector>

#include "hosts/audio/host_speaker.hpp"
#include "hosts/window/text_picture.hpp"
#include "hosts/window/window_host.hpp"

namespace tolv {

inline int64_t SteadyMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

struct WindowHost::Impl {
  WindowOptions options;
  Cp437Glyphs glyphs;
  SDL_Window* window = nullptr;
  SDL_Surface* pictureSurface = nullptr;  // the picture for SDL, where it must convert
  bool videoUp = false;
  bool down = false;
  bool started = false;  // the window is up: from here on, leaving writes the screenshot

  // What the game last presented.
  std::array<uint8_t, 80 * 25 * 2> cells{};
  Frame frame;
  bool anyBlinking = false;

  std::vector<uint32_t> picture = std::vector<uint32_t>(kPictureWidth * kPictureHeight, 0);
  bool pictureStale = true;  // the frame changed since the picture was drawn
  // How each cell was last drawn (see cellKey), the border, and the rectangles of the picture
  // drawn since the window last had them.
  static constexpr uint32_t kNothingDrawn = 0xFFFFFFFF;
  std::array<uint32_t, 80 * 25> drawnKeys{};
  uint32_t drawnBorder = kNothingDrawn;
  bool drawnMonochrome = false;
  std::vector<SDL_Rect> changed;
  int64_t pixelsSent = 0;
  bool quitAsked = false;   // the close button (or a signal) ended the game: nothing to keep
  bool windowStale = true;  // the window needs the picture again (drawn, exposed, resized)
  bool drawnBlinkOn = true;
  bool drawnCursorOn = true;
  int64_t nextFlushMs = 0;  // no redraw before this, unless forced
  int64_t drawnAtMs = 0;

  // Pointer cell and buttons as last sent to the PC.
  int mouseCol = 0, mouseRow = 0, buttons = 0;
  // A button event kept for the next pump: the PC polls the buttons, so it must see each
  // change, and a press with its release in one batch (a quick click, a touchpad tap) would
  // otherwise cancel out unseen.
  SDL_Event heldButton{};
  bool holdingButton = false;
  bool suppressText = false;  // the text of a key already taken as an Alt or Ctrl key
  bool isFullScreen = false;
  bool screenshotTaken = false;  // by F12 or at the close button; exit keeps it

  HostSpeaker speaker;

  // A quit signal leaves through the exit as the close button does, but as a signal's quit, so
  // that the run is not the player's own ending (SDL's handlers, which would make SIGINT and
  // SIGTERM the close button, are kept out); what each had before comes back at closing.
  static constexpr int kQuitSignals[] = {SIGTERM, SIGINT,  SIGHUP,    SIGPIPE, SIGUSR1, SIGUSR2,
                                         SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR};
  struct sigaction oldQuitActions[std::size(kQuitSignals)]{};
  bool quitCaught[std::size(kQuitSignals)]{};
  int takeQuitSignal();  // the signal caught since the last call, or 0
  void quit(InputSink& in, int exitCode);

  bool blinkOn(int64_t t) const { return (t / kBlinkHalfPeriodMs) % 2 == 0; }
  bool cursorOn(int64_t t) const { return (t / kCursorHalfPeriodMs) % 2 == 0; }
  bool cursorShows() const { return CursorShows(frame); }
  // When the look next changes by itself; INT64_MAX when nothing blinks.
  int64_t nextToggle(int64_t t) const {
    int64_t next = INT64_MAX;
    if (anyBlinking) next = (t / kBlinkHalfPeriodMs + 1) * kBlinkHalfPeriodMs;
    if (cursorShows()) next = std::min(next, (t / kCursorHalfPeriodMs + 1) * kCursorHalfPeriodMs);
    return next;
  }

  // Drawing (window_drawing.cpp).
  uint32_t cellKey(int row, int col, bool cursor, int curFirst, int curLast) const;
  void drawCell(int row, int col, uint32_t key, int curFirst, int curLast);
  void drawPicture(int64_t t);
  SDL_Rect placement(int& factor) const;
  void scaleInto(SDL_Surface* surface, const SDL_Rect& from, const SDL_Rect& dest, int factor);
  void showPicture();
  void flush(bool now);
  void writeScreenshot();

  // Events (window_events.cpp).
  void cellAt(int x, int y, int& col, int& row) const;
  void toggleFullScreen();
  bool handle(InputSink& in, const SDL_Event& e);
  void keepUntilDismissed();

  void close();
};

}  // namespace tolv

// The window host's life: opening the window, taking frames from the game, closing it.
#include "hosts/window/window_host.hpp"

#include <SDL.h>
#include <signal.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "hosts/system_time.hpp"
#include "hosts/window/tolv_icon.hpp"
#include "hosts/window/window_state.hpp"
#include "platform/console.hpp"

namespace tolv {

namespace {

// The program's icon for the window manager's title bar and task list; without it the window
// is still a window.
void SetTolvWindowIcon(SDL_Window* window) {
  constexpr int kIconSize = 64;
  std::vector<uint32_t> pixels = DrawTolvIcon(kIconSize);
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), kIconSize, kIconSize, 32,
                                                         kIconSize * 4, SDL_PIXELFORMAT_ARGB8888);
  if (!icon) return;
  SDL_SetWindowIcon(window, icon);  // the window keeps a copy
  SDL_FreeSurface(icon);
}

// Set by a quit signal (a kill, Ctrl-C in the terminal the window was started from, a hang-up
// when that terminal closes, a pipe's reader gone, USR1...). Without a handler the signal would
// end the program where it stands, and a changed top ten would be lost.
volatile std::sig_atomic_t gQuitSignal = 0;
void OnQuitSignal(int sig) {
  gQuitSignal = sig;
}

// Why no window opened, naming the display that was looked for: a DISPLAY that is set but
// cannot be reached is not cured by setting it.
std::string NoDisplayMessage(const std::string& sdlError) {
  std::string where;
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = SDL_getenv(name);
    if (!value || !*value) continue;
    where += (where.empty() ? "" : " or ") + std::string(name) + "=" + value;
  }
  std::string why = where.empty() ? "set DISPLAY or WAYLAND_DISPLAY" : "";
  if (!sdlError.empty()) why += (why.empty() ? "" : "; ") + sdlError;
  std::string message = "tolv: cannot open a window: no display available";
  if (!where.empty()) message += " at " + where + ", which cannot be reached";
  if (!why.empty()) message += " (" + why + ")";
  return message + ". Play in a terminal without --window.";
}

}  // namespace

void WindowHost::Impl::close() {
  if (down) return;
  if (options.keepLastScreen && started && window && !quitAsked) keepUntilDismissed();
  down = true;
  for (size_t i = 0; i < std::size(kQuitSignals); ++i) {
    if (quitCaught[i]) sigaction(kQuitSignals[i], &oldQuitActions[i], nullptr);
    quitCaught[i] = false;
  }
  if (!screenshotTaken && started) writeScreenshot();
  speaker.close();
  if (pictureSurface) SDL_FreeSurface(pictureSurface);
  if (window) SDL_DestroyWindow(window);  // and its surface
  pictureSurface = nullptr, window = nullptr;
  if (videoUp) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  videoUp = false;
}

std::unique_ptr<WindowHost> WindowHost::Create(const WindowOptions& options, std::string& error) {
  auto impl = std::make_unique<Impl>();
  impl->options = options;
  if (!LoadCp437Glyphs(options.fontPath, ConsoleFontDirs(), impl->glyphs, error)) {
    error = "tolv: " + error;
    return nullptr;
  }

  if (!SDL_getenv("DISPLAY") && !SDL_getenv("WAYLAND_DISPLAY") && !SDL_getenv("SDL_VIDEODRIVER")) {
    error = NoDisplayMessage("");
    return nullptr;
  }
  // The window's class is the program's name, not that of the window program's file, so the
  // desktop puts it under the menu entry (StartupWMClass=tolv) and its icon. SDL reads it from
  // the environment only; a value the user set there is kept.
  setenv("SDL_VIDEO_X11_WMCLASS", "tolv", 0);
  setenv("SDL_VIDEO_WAYLAND_WMCLASS", "tolv", 0);
  SDL_SetHintWithPriority(SDL_HINT_NO_SIGNAL_HANDLERS, "1", SDL_HINT_OVERRIDE);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = NoDisplayMessage(SDL_GetError());
    return nullptr;
  }
  impl->videoUp = true;
  // Not a signal ignored at start (nohup: the window then outlives the terminal), nor one with a
  // handler of its own.
  struct sigaction onQuit {};
  onQuit.sa_handler = OnQuitSignal;
  sigemptyset(&onQuit.sa_mask);
  gQuitSignal = 0;
  for (size_t i = 0; i < std::size(Impl::kQuitSignals); ++i) {
    const int sig = Impl::kQuitSignals[i];
    struct sigaction& old = impl->oldQuitActions[i];
    impl->quitCaught[i] = sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_DFL &&
                          !(old.sa_flags & SA_SIGINFO) && sigaction(sig, &onQuit, nullptr) == 0;
  }
  // With no display SDL falls back to drawing into memory; a window nobody sees is no window.
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
      !(asked && std::strcmp(asked, driver) == 0)) {
    error = NoDisplayMessage("");
    impl->close();
    return nullptr;
  }
  // Fill the window with the picture at the largest whole scale the desktop has room for.
  int factor = 1;
  SDL_Rect usable{0, 0, kPictureWidth, kPictureHeight};
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
    while (factor < 4 && kPictureWidth * (factor + 1) <= usable.w &&
           kPictureHeight * (factor + 1) + 48 <= usable.h) {
      ++factor;
    }
  }
  // The picture goes straight into the window's own pixels, and only what changed is sent to
  // the display: no renderer, whose accelerated kind under a software GL costs a thread per core
  // and most of the memory, and whose software kind sends the whole window at every change.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  impl->window =
      SDL_CreateWindow("Tolv", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                       kPictureWidth * factor, kPictureHeight * factor, SDL_WINDOW_RESIZABLE);
  impl->pictureSurface =
      SDL_CreateRGBSurfaceWithFormatFrom(impl->picture.data(), kPictureWidth, kPictureHeight, 32,
                                         kPictureWidth * 4, SDL_PIXELFORMAT_RGB888);
  if (!impl->window || !impl->pictureSurface || !SDL_GetWindowSurface(impl->window)) {
    error = std::string("tolv: cannot open a window: ") + SDL_GetError();
    impl->close();
    return nullptr;
  }
  SDL_SetWindowMinimumSize(impl->window, kPictureWidth, kPictureHeight);
  SetTolvWindowIcon(impl->window);
  SDL_StartTextInput();
  const std::string glyphNote = DescribeMissingGlyphs(impl->glyphs);
  if (!glyphNote.empty()) DeferMessage(glyphNote);
  impl->started = true;
  impl->flush(true);
  return std::unique_ptr<WindowHost>(new WindowHost(std::move(impl)));
}

int WindowHost::Impl::takeQuitSignal() {
  const int sig = gQuitSignal;
  gQuitSignal = 0;
  return sig;
}

std::unique_ptr<Host> CreateWindowHost(const WindowOptions& options, std::string& error) {
  return WindowHost::Create(options, error);
}

WindowHost::WindowHost(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

void WindowHost::setStatusLine(const std::string& text) {
  Impl& m = *impl_;
  if (m.down || !m.window) return;
  std::string shown;
  for (char c : text) shown += c >= 32 && c < 127 ? c : ' ';  // plain text only
  SDL_SetWindowTitle(m.window, shown.empty() ? "Tolv" : ("Tolv - " + shown).c_str());
}

WindowHost::~WindowHost() {
  impl_->close();
}

void WindowHost::present(const Frame& frame) {
  Impl& m = *impl_;
  if (m.down) return;
  bool changed = false;
  const bool sameCells = frame.cellWrites != 0 && frame.cellWrites == m.frame.cellWrites;
  if (frame.cells && !sameCells) {
    changed = std::memcmp(m.cells.data(), frame.cells, m.cells.size()) != 0;
    if (changed) {
      std::memcpy(m.cells.data(), frame.cells, m.cells.size());
      m.anyBlinking = false;
      for (size_t i = 1; i < m.cells.size(); i += 2) m.anyBlinking |= (m.cells[i] & 0x80) != 0;
    }
  }
  if (!SameAroundTheCells(frame, m.frame)) changed = true;
  m.frame = frame;
  m.frame.cells = nullptr;  // ours are in m.cells
  if (changed) {
    m.pictureStale = true;
    // The game draws its own pointer; the system's would hide the cell under it.
    SDL_ShowCursor(frame.mouseVisible ? SDL_DISABLE : SDL_ENABLE);
  }
  m.flush(false);
}

int64_t WindowHost::now() {
  return SteadyMs();
}

LocalTime WindowHost::localTime() {
  return SystemLocalTime();
}

void WindowHost::speaker(unsigned hz) {
  Impl& m = *impl_;
  if (!m.down) m.speaker.tone(hz, m.options.volume);
}

void WindowHost::shutdown() {
  impl_->close();
}

void WindowHost::windowPlace(int& x, int& y, int& width, int& height) const {
  SDL_GetWindowPosition(impl_->window, &x, &y);
  SDL_GetWindowSize(impl_->window, &width, &height);
}

uint32_t WindowHost::windowId() const {
  return SDL_GetWindowID(impl_->window);
}

bool WindowHost::fullScreen() const {
  return impl_->isFullScreen;
}
const Cp437Glyphs& WindowHost::glyphs() const {
  return impl_->glyphs;
}

}  // namespace tolv

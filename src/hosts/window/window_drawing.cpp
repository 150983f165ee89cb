// Drawing the window host's picture: the cells in the console font, the cursor, the mouse
// pointer and the blink phase, scaled by a whole number into the window.
#include <algorithm>
#include <cstddef>
#include <string>

#include "hosts/window/png_file.hpp"
#include "hosts/window/text_picture.hpp"
#include "hosts/window/window_state.hpp"
#include "platform/console.hpp"

namespace tolv {

namespace {

// The window is redrawn at most this often (a monitor's rate): the game presents at every delay
// and poll, up to a thousand times a second during its effects, and a redraw costs a few ms.
constexpr int64_t kFlushIntervalMs = 16;

// Where a rectangle of the picture lands in the window, its pixels factor x factor squares from
// the picture's place dest.
SDL_Rect InWindow(const SDL_Rect& r, const SDL_Rect& dest, int factor) {
  return {dest.x + r.x * factor, dest.y + r.y * factor, r.w * factor, r.h * factor};
}

}  // namespace

// What a cell looks like now, as one word: a cell is drawn again only when this changes.
uint32_t WindowHost::Impl::cellKey(int row, int col, bool cursor, int curFirst, int curLast) const {
  const uint8_t ch = cells[(row * 80 + col) * 2];
  uint8_t attr = cells[(row * 80 + col) * 2 + 1];
  // The mouse driver's text pointer: the cell's colours inverted.
  if (frame.mouseVisible && row + 1 == frame.mouseRow && col + 1 == frame.mouseCol) attr ^= 0x77;
  uint32_t key = ch | (attr << 8);
  if ((attr & 0x80) && !drawnBlinkOn) key |= 1u << 16;  // blinking, in its off phase
  if (cursor && row + 1 == frame.cursorRow && col + 1 == frame.cursorCol) {
    key |= (1u << 17) | (static_cast<uint32_t>(curFirst) << 18) |
           (static_cast<uint32_t>(curLast) << 23);
  }
  return key;
}

void WindowHost::Impl::drawCell(int row, int col, uint32_t key, int curFirst, int curLast) {
  const CellColours look = LookOf((key >> 8) & 0xFF, frame.monochrome, !(key & (1u << 16)));
  DrawCellPixels(picture.data(), row, col, glyphs.rows[key & 0xFF], look, key & (1u << 17),
                 curFirst, curLast);
}

// Draws into the picture what changed since it was last drawn, noting where.
void WindowHost::Impl::drawPicture(int64_t t) {
  drawnAtMs = t;
  drawnBlinkOn = blinkOn(t);
  drawnCursorOn = cursorOn(t);
  const uint32_t border = frame.monochrome ? 0 : kPcColours[frame.border & 0x0F];
  if (border != drawnBorder || frame.monochrome != drawnMonochrome) {
    std::fill(picture.begin(), picture.end(), border);
    drawnKeys.fill(kNothingDrawn);
    drawnBorder = border;
    drawnMonochrome = frame.monochrome;
    changed.clear();
    changed.push_back(SDL_Rect{0, 0, kPictureWidth, kPictureHeight});
  }
  int curFirst = 0, curLast = -1;
  const bool cursor = cursorShows() && drawnCursorOn &&
                      CursorLines(frame.cursorShape, frame.monochrome, curFirst, curLast);
  const bool whole = !changed.empty() && changed.front().w == kPictureWidth;
  for (int row = 0; row < 25; ++row) {
    int runStart = -1;  // changed cells side by side go to the window as one rectangle
    for (int col = 0; col <= 80; ++col) {
      bool redrawn = false;
      if (col < 80) {
        const uint32_t key = cellKey(row, col, cursor, curFirst, curLast);
        uint32_t& drawn = drawnKeys[row * 80 + col];
        if (key != drawn) {
          drawCell(row, col, key, curFirst, curLast);
          drawn = key;
          redrawn = true;
        }
      }
      if (redrawn && runStart < 0) runStart = col;
      if (!redrawn && runStart >= 0) {
        if (!whole) {
          changed.push_back(SDL_Rect{kTextLeft + runStart * kCellWidth,
                                     kTextTop + row * kCellHeight, (col - runStart) * kCellWidth,
                                     kCellHeight});
        }
        runStart = -1;
      }
    }
  }
  pictureStale = false;
}

// Where the picture goes in the window's pixels, scaled by a whole number that fits.
SDL_Rect WindowHost::Impl::placement(int& factor) const {
  SDL_Surface* surface = window ? SDL_GetWindowSurface(window) : nullptr;
  const int w = surface ? surface->w : kPictureWidth, h = surface ? surface->h : kPictureHeight;
  factor = std::max(1, std::min(w / kPictureWidth, h / kPictureHeight));
  const int pw = kPictureWidth * factor, ph = kPictureHeight * factor;
  return SDL_Rect{(w - pw) / 2, (h - ph) / 2, pw, ph};
}

// Copies a rectangle of the picture into the window's surface, each pixel a factor x factor
// square, leaving out what falls outside the surface: a window manager may make the window
// smaller than the picture, whatever minimum size the window asks for.
void WindowHost::Impl::scaleInto(SDL_Surface* surface, const SDL_Rect& from, const SDL_Rect& dest,
                                 int factor) {
  SDL_Rect to = InWindow(from, dest, factor);
  const SDL_PixelFormat* f = surface->format;
  if (f->BytesPerPixel != 4 || f->Rmask != 0xFF0000 || f->Gmask != 0xFF00 || f->Bmask != 0xFF) {
    // Another pixel format: SDL converts while it stretches, and clips.
    SDL_BlitScaled(pictureSurface, &from, surface, &to);
    return;
  }
  const SDL_Rect bounds{0, 0, surface->w, surface->h};
  SDL_Rect shown;
  if (!SDL_IntersectRect(&to, &bounds, &shown)) return;
  const int left = shown.x - dest.x;  // in scaled picture pixels
  for (int oy = shown.y; oy < shown.y + shown.h;) {
    const int y = (oy - dest.y) / factor;  // the picture's row
    const int copies = std::min(factor - (oy - dest.y) % factor, shown.y + shown.h - oy);
    const uint32_t* in = &picture[static_cast<size_t>(y) * kPictureWidth];
    auto* first = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) +
                                              static_cast<ptrdiff_t>(oy) * surface->pitch) +
                  shown.x;
    uint32_t* out = first;
    int x = left / factor, repeat = left % factor;
    for (int n = 0; n < shown.w; ++n) {
      *out++ = in[x];
      if (++repeat == factor) repeat = 0, ++x;
    }
    for (int i = 1; i < copies; ++i) {
      std::copy(
          first, first + shown.w,
          reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(first) + i * surface->pitch));
    }
    oy += copies;
  }
}

// Puts what changed in the picture into the window, and tells the window system only those
// rectangles; the whole window after it was exposed, resized or turned full screen.
void WindowHost::Impl::showPicture() {
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (!surface) return;
  int factor = 1;
  const SDL_Rect dest = placement(factor);
  if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
  if (windowStale) {
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    scaleInto(surface, SDL_Rect{0, 0, kPictureWidth, kPictureHeight}, dest, factor);
  } else {
    for (const SDL_Rect& r : changed) scaleInto(surface, r, dest, factor);
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  if (windowStale) {
    SDL_UpdateWindowSurface(window);
    pixelsSent += static_cast<int64_t>(surface->w) * surface->h;
  } else {
    const SDL_Rect bounds{0, 0, surface->w, surface->h};
    size_t kept = 0;  // the rectangles in window pixels, as far as they are in the window
    for (size_t i = 0; i < changed.size(); ++i) {
      const SDL_Rect scaled = InWindow(changed[i], dest, factor);
      if (!SDL_IntersectRect(&scaled, &bounds, &changed[kept])) continue;
      pixelsSent += static_cast<int64_t>(changed[kept].w) * changed[kept].h;
      ++kept;
    }
    if (kept > 0) {
      SDL_UpdateWindowSurfaceRects(window, changed.data(), static_cast<int>(kept));
    }
  }
  changed.clear();
  windowStale = false;
}

// Brings the window up to date: at once when `now` is set, else at most every
// kFlushIntervalMs (what is left waits for the next call or the pump's next wake).
void WindowHost::Impl::flush(bool now) {
  const int64_t t = SteadyMs();
  if (!pictureStale && ((anyBlinking && blinkOn(t) != drawnBlinkOn) ||
                        (cursorShows() && cursorOn(t) != drawnCursorOn))) {
    pictureStale = true;
  }
  if (!pictureStale && !windowStale) return;
  if (!now && t < nextFlushMs) return;
  if (pictureStale) drawPicture(t);
  if (!windowStale && changed.empty()) return;  // nothing on the screen moved
  showPicture();
  // Where a redraw is slow, the game keeps at least half of the time.
  const int64_t end = SteadyMs();
  nextFlushMs = end + std::max(kFlushIntervalMs - (end - t), end - t);
}

void WindowHost::Impl::writeScreenshot() {
  if (options.screenshotPath.empty()) return;
  if (pictureStale) drawPicture(SteadyMs());
  std::string error;
  if (!WritePng(options.screenshotPath, kPictureWidth, kPictureHeight, picture.data(), error)) {
    DeferMessage("tolv: no screenshot: " + error);
  }
}

const std::vector<uint32_t>& WindowHost::picture() const {
  return impl_->picture;
}
bool WindowHost::blinkVisible() const {
  return impl_->drawnBlinkOn;
}
int64_t WindowHost::nextBlinkToggle() const {
  return (impl_->drawnAtMs / kBlinkHalfPeriodMs + 1) * kBlinkHalfPeriodMs;
}

bool WindowHost::readWindow(std::vector<uint32_t>& pixels, int& width, int& height) {
  Impl& m = *impl_;
  if (m.down) return false;
  m.flush(true);
  SDL_Surface* surface = SDL_GetWindowSurface(m.window);
  if (!surface) return false;
  width = surface->w;
  height = surface->h;
  pixels.assign(static_cast<size_t>(width) * height, 0);
  if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
  const bool ok =
      SDL_ConvertPixels(width, height, surface->format->format, surface->pixels, surface->pitch,
                        SDL_PIXELFORMAT_RGB888, pixels.data(), width * 4) == 0;
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  for (uint32_t& p : pixels) p &= 0xFFFFFF;
  return ok;
}

int64_t WindowHost::pixelsSent() const {
  return impl_->pixelsSent;
}

int WindowHost::scale() const {
  int factor = 1;
  impl_->placement(factor);
  return factor;
}

}  // namespace tolv

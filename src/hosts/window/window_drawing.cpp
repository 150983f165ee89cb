// Drawing the window host's picture: the cells in the console font, the cursor, the mouse
// pointer and the blink phase, scaled by a whole number into the window.
#include <algorithm>
#include <string>

#include "hosts/window/png_file.hpp"
#include "hosts/window/window_state.hpp"
#include "platform/console.hpp"

namespace tolv {

namespace {

// The window is redrawn at most this often (a monitor's rate): the game presents at every delay
// and poll, up to a thousand times a second during its effects, and a redraw costs a few ms.
constexpr int64_t kFlushIntervalMs = 16;

struct CellLook {
  uint32_t fg, bg;
  bool underline = false;
  bool hidden = false;  // blinking, in its off phase
};

CellLook LookOf(uint8_t attr, bool monochrome, bool blinkOn) {
  CellLook look{};
  const bool blinks = attr & 0x80;
  if (!monochrome) {
    look.fg = kPcColours[attr & 0x0F];
    look.bg = kPcColours[(attr >> 4) & 0x07];
  } else {
    // The monochrome adapter: black, normal and bright only; 70h is inverse, x1h underlined.
    constexpr uint32_t kNormal = 0xAAAAAA, kBright = 0xFFFFFF, kBlack = 0x000000;
    const int fore = attr & 0x07, back = (attr >> 4) & 0x07;
    const bool bright = attr & 0x08;
    if (back == 7 && fore == 0) {
      look.fg = kBlack;
      look.bg = kNormal;
    } else if (fore == 0) {
      look.fg = look.bg = kBlack;
    } else {
      look.fg = bright ? kBright : kNormal;
      look.bg = kBlack;
      look.underline = fore == 1;
    }
  }
  look.hidden = blinks && !blinkOn;
  return look;
}

}  // namespace

bool CursorLines(uint16_t shape, bool monochrome, int& first, int& last) {
  if (shape & 0x2000) return false;
  int start = (shape >> 8) & 0x1F;
  int end = shape & 0x1F;
  if (monochrome) {
    // Shapes of the 14-line monochrome cell.
    start = start * kCellHeight / 14;
    end = end * kCellHeight / 14;
  } else if (start < 8 && end < 8) {
    // Shapes of the 8-line colour cell, stretched as the VGA's cursor emulation does: the
    // underline 0607h becomes lines 13-14, the half block 0407h lines 8-14.
    const int newEnd = end * 2;
    start = (start == end - 1) ? newEnd - 1 : start * 2;
    end = newEnd;
  }
  if (start > end || start >= kCellHeight) return false;
  first = start;
  last = std::min(end, kCellHeight - 1);
  return true;
}

void WindowHost::Impl::drawPicture(int64_t t) {
  drawnAtMs = t;
  drawnBlinkOn = blinkOn(t);
  drawnCursorOn = cursorOn(t);
  const uint32_t border = frame.monochrome ? 0 : kPcColours[frame.border & 0x0F];
  std::fill(picture.begin(), picture.end(), border);
  int curFirst = 0, curLast = -1;
  const bool cursor = cursorShows() && drawnCursorOn &&
                      CursorLines(frame.cursorShape, frame.monochrome, curFirst, curLast);
  for (int row = 0; row < 25; ++row) {
    for (int col = 0; col < 80; ++col) {
      const uint8_t ch = cells[(row * 80 + col) * 2];
      uint8_t attr = cells[(row * 80 + col) * 2 + 1];
      // The mouse driver's text pointer: the cell's colours inverted.
      if (frame.mouseVisible && row + 1 == frame.mouseRow && col + 1 == frame.mouseCol) {
        attr ^= 0x77;
      }
      const CellLook look = LookOf(attr, frame.monochrome, drawnBlinkOn);
      const bool cursorHere = cursor && row + 1 == frame.cursorRow && col + 1 == frame.cursorCol;
      const auto& rows = glyphs.rows[ch];
      for (int y = 0; y < kCellHeight; ++y) {
        uint16_t bits = look.hidden ? 0 : rows[y];
        if (look.underline && !look.hidden && y == kCellHeight - 2) bits = 0x1FF;
        if (cursorHere && y >= curFirst && y <= curLast) bits = 0x1FF;
        uint32_t* out = &picture[(kTextTop + row * kCellHeight + y) * kPictureWidth + kTextLeft +
                                 col * kCellWidth];
        for (int x = 0; x < kCellWidth; ++x) out[x] = (bits >> x) & 1 ? look.fg : look.bg;
      }
    }
  }
  pictureStale = false;
  windowStale = true;
}

// Where the picture goes in the window's pixels, scaled by a whole number that fits.
SDL_Rect WindowHost::Impl::placement(int& factor) const {
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer, &w, &h);
  factor = std::max(1, std::min(w / kPictureWidth, h / kPictureHeight));
  const int pw = kPictureWidth * factor, ph = kPictureHeight * factor;
  return SDL_Rect{(w - pw) / 2, (h - ph) / 2, pw, ph};
}

void WindowHost::Impl::showPicture() {
  SDL_UpdateTexture(texture, nullptr, picture.data(), kPictureWidth * 4);
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  int factor = 1;
  const SDL_Rect dest = placement(factor);
  SDL_RenderCopy(renderer, texture, nullptr, &dest);
  SDL_RenderPresent(renderer);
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
  showPicture();
  // Where a redraw is slow (no graphics card), the game keeps at least half of the time.
  const int64_t end = SteadyMs();
  nextFlushMs = end + std::max(kFlushIntervalMs - (end - t), end - t);
}

void WindowHost::Impl::writeScreenshot() {
  if (options.screenshotPath.empty()) return;
  if (pictureStale) drawPicture(SteadyMs());
  std::string error;
  if (!WritePng(options.screenshotPath, kPictureWidth, kPictureHeight, picture.data(), error)) {
    DeferMessage("window: no screenshot: " + error);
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
  // Read what was just presented: draw it once more into the back buffer and read that.
  SDL_SetRenderDrawColor(m.renderer, 0, 0, 0, 255);
  SDL_RenderClear(m.renderer);
  int factor = 1;
  const SDL_Rect dest = m.placement(factor);
  SDL_RenderCopy(m.renderer, m.texture, nullptr, &dest);
  SDL_GetRendererOutputSize(m.renderer, &width, &height);
  pixels.assign(static_cast<size_t>(width) * height, 0);
  const bool ok = SDL_RenderReadPixels(m.renderer, nullptr, SDL_PIXELFORMAT_RGB888, pixels.data(),
                                       width * 4) == 0;
  SDL_RenderPresent(m.renderer);
  for (uint32_t& p : pixels) p &= 0xFFFFFF;
  return ok;
}

int WindowHost::scale() const {
  int factor = 1;
  impl_->placement(factor);
  return factor;
}

}  // namespace tolv

// The window host: the 80 x 25 text screen in an SDL2 window, drawn with a console font.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hosts/window/cp437_glyphs.hpp"
#include "platform/host.hpp"

namespace tolv {

struct WindowOptions {
  std::string fontPath;        // empty: the system's console fonts
  int volume = 30;             // speaker volume, 0..100
  std::string screenshotPath;  // empty: no screenshot
  // On leaving by the program's own end, the last screen (the exit screen) stays in the window
  // until a key, a click or the close button, as it stays on a PC's display.
  bool keepLastScreen = false;
};

// nullptr and a message for the user when there is no display or no usable font.
std::unique_ptr<Host> CreateWindowHost(const WindowOptions& options, std::string& error);

// The picture, unscaled: the text area of 80 x 25 cells of 9 x 16 pixels, with the border.
constexpr int kBorderPixels = 8;
constexpr int kCellWidth = 9;
constexpr int kCellHeight = 16;
constexpr int kPictureWidth = 80 * kCellWidth + 2 * kBorderPixels;
constexpr int kPictureHeight = 25 * kCellHeight + 2 * kBorderPixels;

// Character blink toggles every 267 ms (1.9 Hz, as on the PC), the cursor twice as fast.
constexpr int64_t kBlinkHalfPeriodMs = 267;
constexpr int64_t kCursorHalfPeriodMs = 133;

// The 16 PC colours, 0xRRGGBB.
constexpr uint32_t kPcColours[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                     0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                     0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

class WindowHost : public Host {
 public:
  static std::unique_ptr<WindowHost> Create(const WindowOptions& options, std::string& error);
  ~WindowHost() override;

  void present(const Frame& frame) override;
  void pump(InputSink& in, int64_t deadlineMs, bool untilEvent) override;
  int64_t now() override;
  LocalTime localTime() override;
  void speaker(unsigned hz) override;
  void shutdown() override;
  // A line about the program beside the game's screen (a replay's place and keys): the
  // window's title shows it; empty gives the title back.
  void setStatusLine(const std::string& text);

  // For the tests: the picture last drawn (kPictureWidth x kPictureHeight, 0xRRGGBB), the blink
  // phase it was drawn in, when that phase ends, and what the window itself shows now.
  const std::vector<uint32_t>& picture() const;
  bool blinkVisible() const;
  int64_t nextBlinkToggle() const;
  bool readWindow(std::vector<uint32_t>& pixels, int& width, int& height);
  void windowPlace(int& x, int& y, int& width, int& height) const;  // screen position, size
  uint32_t windowId() const;                                        // SDL's window id
  int scale() const;
  int64_t pixelsSent() const;  // window pixels handed to the display so far
  bool fullScreen() const;
  const Cp437Glyphs& glyphs() const;

 private:
  struct Impl;
  explicit WindowHost(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace tolv

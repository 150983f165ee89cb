#include "hosts/window/tolv_icon.hpp"

#include <algorithm>
#include <cstdio>

#include "hosts/window/window_host.hpp"

namespace tolv {

namespace {

// The picture on a grid of 64 units, painted in order. A tolv's block is 3 x 3 arm cells (each
// arm two 8 x 16 character cells, so square); the corners of the block show the board's fill.
// Edges lie on multiples of 4 units, whole pixels at 16 x 16 and every larger size.
struct Shape {
  int x, y, w, h, radius;
  int colour;  // PC colour number
};

constexpr int kGrid = 64;
constexpr Shape kShapes[] = {
    {0, 0, 64, 64, 8, 15},    // the board frame, white
    {4, 4, 56, 56, 4, 1},     // the board's fill, blue (the first seat's colour 9 less 8)
    {24, 8, 16, 16, 0, 12},   // arm 1, up: light red
    {40, 24, 16, 16, 0, 9},   // arm 2, right: light blue
    {24, 40, 16, 16, 0, 14},  // arm 3, down: yellow
    {8, 24, 16, 16, 0, 10},   // arm 4, left: light green
    {24, 24, 16, 16, 0, 0},   // the centre, where the label goes: black
};

bool Inside(const Shape& s, double x, double y) {
  if (x < s.x || y < s.y || x >= s.x + s.w || y >= s.y + s.h) return false;
  // Distance into a rounded corner, when the point lies in one of the corner squares.
  const double r = s.radius;
  const double cx = std::clamp(x, s.x + r, s.x + s.w - r);
  const double cy = std::clamp(y, s.y + r, s.y + s.h - r);
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

}  // namespace

std::vector<uint32_t> DrawTolvIcon(int size) {
  if (size <= 0) return {};
  std::vector<uint32_t> pixels(static_cast<size_t>(size) * size, 0);
  // Each pixel is the average of a grid of samples, so edges that fall between pixels blend.
  constexpr int kSamples = 8;
  const double unitsPerPixel = static_cast<double>(kGrid) / size;
  for (int py = 0; py < size; ++py) {
    for (int px = 0; px < size; ++px) {
      double r = 0, g = 0, b = 0, covered = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const double x = (px + (sx + 0.5) / kSamples) * unitsPerPixel;
          const double y = (py + (sy + 0.5) / kSamples) * unitsPerPixel;
          int colour = -1;
          for (const Shape& s : kShapes) {
            if (Inside(s, x, y)) colour = s.colour;
          }
          if (colour < 0) continue;
          const uint32_t rgb = kPcColours[colour];
          r += (rgb >> 16) & 0xFF;
          g += (rgb >> 8) & 0xFF;
          b += rgb & 0xFF;
          covered += 1;
        }
      }
      if (covered == 0) continue;
      const auto channel = [&](double sum) {
        return static_cast<uint32_t>(std::clamp(sum / covered + 0.5, 0.0, 255.0));
      };
      const uint32_t alpha = static_cast<uint32_t>(covered * 255.0 / (kSamples * kSamples) + 0.5);
      pixels[static_cast<size_t>(py) * size + px] =
          alpha << 24 | channel(r) << 16 | channel(g) << 8 | channel(b);
    }
  }
  return pixels;
}

std::string TolvIconSvg() {
  char line[160];
  std::string svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\" "
      "viewBox=\"0 0 64 64\">\n";
  for (const Shape& s : kShapes) {
    std::snprintf(line, sizeof line,
                  "  <rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" rx=\"%d\" "
                  "fill=\"#%06X\"/>\n",
                  s.x, s.y, s.w, s.h, s.radius, static_cast<unsigned>(kPcColours[s.colour]));
    svg += line;
  }
  svg += "</svg>\n";
  return svg;
}

}  // namespace tolv

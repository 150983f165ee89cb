// The program's icon, drawn from the game's own art: a tolv as it lies on the first player's
// board, its four arms in light red, light blue, yellow and light green around the black centre,
// on the board's blue inside its white solid frame. The window shows it as its icon; a build step
// writes it as the PNG and SVG files that are installed.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tolv {

// The icon at size x size pixels, 0xAARRGGBB, row after row; the corners are transparent and
// the edges smoothed.
std::vector<uint32_t> DrawTolvIcon(int size);

// The same picture as an SVG document, for the scalable icon.
std::string TolvIconSvg();

}  // namespace tolv

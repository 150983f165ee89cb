/*
 * Turns the PC's attribute bytes and character codes into what a given terminal can show.
 * ChooseColourMode settles the mode first, and LookOf and TerminalColour take it as an argument.
 * LookOf keeps colours as PC numbers, or falls back to bold, underline and reverse; TerminalColour
 * then translates those numbers into the terminal's own. FallbackGlyph stands apart and serves
 * terminals without Unicode. Nothing is kept between calls except one table of nearest palette
 * entries.
 */
#include "hosts/terminal/terminal_look.hpp"

#include <array>
#include <string_view>

namespace tolv {

namespace {

// The weights add up to 1000, so results run from 0 to 255000 and serve only for comparison. PC
// blue (0x0000AA) gives 114 * 170 = 19380.
int Luminance(int pc) {
  uint32_t rgb = kPcRgb[pc & 15];
  return 299 * ((rgb >> 16) & 255) + 587 * ((rgb >> 8) & 255) + 114 * (rgb & 255);
}

// PC colour bits are blue 1, green 2, red 4; ANSI has red 1, green 2, blue 4.
int Ansi(int pc) {
  // Bits 1 and 4 change places while 2 and 8 stay: PC 1 becomes 4, PC 6 becomes 3 and PC 9 becomes
  // 12.
  return ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2) | (pc & 8);
}

int Nearest256(uint32_t rgb) {
  static constexpr int kLevels[6] = {0, 95, 135, 175, 215, 255};
  int r = (rgb >> 16) & 255, g = (rgb >> 8) & 255, b = rgb & 255;
  auto dist = [&](int rr, int gg, int bb) {
    return (r - rr) * (r - rr) + (g - gg) * (g - gg) + (b - bb) * (b - bb);
  };
  // Entries 0..15 are left out: a themed terminal may have changed them.
  int best = 16, bestDist = 1 << 30;
  // Read i as a three-digit number in base 6, red first. 0xAA5500 is nearest to levels 175, 95, 0,
  // so it gives 16 + 3 * 36 + 1 * 6 = 130.
  for (int i = 0; i < 216; ++i) {
    int d = dist(kLevels[i / 36], kLevels[(i / 6) % 6], kLevels[i % 6]);
    if (d < bestDist) best = 16 + i, bestDist = d;
  }
  for (int i = 0; i < 24; ++i) {
    int v = 8 + 10 * i;
    int d = dist(v, v, v);
    // A grey must be strictly nearer to replace a cube colour. 0xAAAAAA does so: grey 168 is at
    // distance 12, cube level 175 at 75, and the result is 248.
    if (d < bestDist) best = 232 + i, bestDist = d;
  }
  return best;
}

// --- glyphs for a terminal that cannot show Unicode ---
constexpr char kAsciiGlyph[] =
    " @@****ooooo+dd*><|!PS_|^v><L-^v"
    " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_"
    "`abcdefghijklmnopqrstuvwxyz{|}~^"
    "CueaaaaceeeiiiAAEaAooouuyOUcLYPfaiounNao?--24!<>"
    ":%#|++++++|+++++++++-++++++++=+++++++++++++#####"
    "aBGpSsutFOOd8oen=+><()/~o..vn2# ";
// 256 glyphs and the closing zero, so every uint8_t is a valid index.
static_assert(sizeof(kAsciiGlyph) == 257, "one look-alike per code");

// Arms of the box-drawing characters 179..218 (1 up, 2 down, 4 left, 8 right).
constexpr uint8_t kBoxArms[40] = {3,  7,  7,  7,  6,  6,  7,  3,  6,  5,  5,  5,  6,  9,
                                  13, 14, 11, 12, 15, 11, 11, 9,  10, 13, 14, 11, 12, 15,
                                  13, 13, 14, 14, 9,  9,  10, 10, 15, 15, 5,  10};

}  // namespace

CellLook LookOf(uint8_t attr, bool mdaAdapter, ColourMode mode, bool blinkOff) {
  CellLook look;
  int fg = attr & 15, bg = (attr >> 4) & 7;
  bool colour = mode != ColourMode::Mono;
  if (mdaAdapter) {
    // The monochrome adapter knows only these looks; on a colour terminal they become grey
    // and white on black, or black on grey.
    int low = fg & 7;
    bool intense = fg & 8;
    // Only 0x70 and 0x78 reverse here (blink bit aside), and only 0x00 and 0x08 hide; other
    // backgrounds count as normal text.
    if (bg == 7 && low == 0) {
      look.reverse = true;
    } else if (bg == 0 && low == 0) {
      look.blank = true;
    } else {
      look.underline = low == 1 && bg == 0;
      look.bold = intense;
    }
    if (colour) {
      look.fg = look.reverse ? 0 : intense ? 15 : 7;
      look.bg = look.reverse ? 7 : 0;
      look.reverse = false;
      // Bold must be taken before the next line strips the bright bit: 15 becomes bold 7.
      look.bold = mode == ColourMode::Eight && look.fg >= 8;
      if (mode == ColourMode::Eight) look.fg &= 7;
    }
  } else if (!colour) {
    // Colours on a terminal without them: dark text on a lighter ground becomes reverse.
    look.blank = fg == bg;
    // 0x70 has the lighter ground and is reversed; 0x1F, white on blue, is not.
    look.reverse = Luminance(bg) > Luminance(fg);
    look.bold = (fg & 8) && !look.reverse;
  } else {
    look.fg = static_cast<uint8_t>(fg);
    look.bg = static_cast<uint8_t>(bg);
    look.blank = fg == bg;
    if (mode == ColourMode::Eight) {
      look.bold = fg >= 8;
      look.fg &= 7;
    }
  }
  if (blinkOff && (attr & 0x80)) look.blank = true;
  // Reverse is kept, so a hidden character still shows its ground.
  if (look.blank) look.underline = false;
  return look;
}

int TerminalColour(int pc, ColourMode mode) {
  pc &= 15;
  switch (mode) {
    case ColourMode::Direct:
      return static_cast<int>(kPcRgb[pc]);
    case ColourMode::Palette256: {
      // Looked up once: every colour change asks.
      static const auto nearest = [] {
        std::array<int, 16> n{};
        for (int i = 0; i < 16; ++i) n[i] = Nearest256(kPcRgb[i]);
        return n;
      }();
      return nearest[pc];
    }
    case ColourMode::Sixteen:
      return Ansi(pc);
    case ColourMode::Eight:
      // The bright bit is lost here; LookOf has already turned it into bold.
      return Ansi(pc) & 7;
    case ColourMode::Mono:
      break;
  }
  return -1;
}

ColourMode ChooseColourMode(int colours, bool rgb, bool hasSetColour, const char* colorTerm,
                            const char* noColor) {
  // This comes first, so a non-empty noColor wins even over a 24-bit terminal; an empty one counts
  // as unset.
  if (colours < 8 || !hasSetColour || (noColor && *noColor)) return ColourMode::Mono;
  std::string_view ct = colorTerm ? colorTerm : "";
  if (rgb || ct == "truecolor" || ct == "24bit") return ColourMode::Direct;
  if (colours >= 256) return ColourMode::Palette256;
  if (colours >= 16) return ColourMode::Sixteen;
  return ColourMode::Eight;
}

Fallback FallbackGlyph(uint8_t ch) {
  char ascii = kAsciiGlyph[ch];
  if (ch >= 179 && ch <= 218) {
    static constexpr char kByArms[16] = {0, 0,   0,   'x', 0,   'j', 'k', 'u',
                                         0, 'm', 'l', 't', 'q', 'v', 'w', 'n'};
    // Single and double lines with the same arms share a glyph. Code 218 has arms down and right,
    // 2 + 8 = 10, which picks 'l'.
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
      // No line-drawing name, so the caller has only the ASCII look-alike.
      return {0, ascii};
  }
}

}  // namespace tolv

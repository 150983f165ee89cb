/*
 * Converts between UTF-8 bytes and code points, one character at a time. DecodeUtf8 reports how
 * many bytes a step covers, so a caller can advance by length or wait for more input when the
 * sequence is cut short.
 */
#include "platform/utf8.hpp"

namespace tolv {

Utf8Step DecodeUtf8(const uint8_t* data, size_t size) {
  Utf8Step step;
  const uint8_t lead = data[0];
  if (lead < 0x80) {
    step.status = Utf8Step::Ok;
    step.cp = lead;
    return step;
  }
  size_t need = 0;
  char32_t cp = 0;
  // C0 and C1 are left out because they could only begin overlong forms of ASCII.
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 2, cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 3, cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 4, cp = lead & 0x07;
  } else {
    return step;  // a continuation byte, an overlong lead or no lead at all
  }
  for (size_t i = 1; i < need; ++i) {
    if (i >= size) {
      step.status = Utf8Step::Incomplete;
      // The bytes before i have all passed: E2 82 alone gives Incomplete with length 2.
      step.length = i;
      return step;
    }
    const uint8_t b = data[i];
    // The second byte also rules out overlong forms, surrogates and what lies above U+10FFFF.
    uint8_t low = 0x80, high = 0xBF;
    if (i == 1) {
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    }
    if (b < low || b > high) {
      step.length = i;
      return step;
    }
    // Each continuation byte adds six bits: E2 82 AC goes 2, 82h, 20ACh.
    cp = (cp << 6) | (b & 0x3F);
  }
  step.status = Utf8Step::Ok;
  step.cp = cp;
  step.length = need;
  return step;
}

// Picks the shortest form by range, so 7FFh is the last value in two bytes and 20ACh becomes E2 82
// AC.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace tolv

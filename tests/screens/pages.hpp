// Reading and filling the emulated PC's video pages directly, for the game screens' tests.
#pragma once
#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/pc.hpp"

namespace tolv::test {

using Page = std::array<uint8_t, kScreenCells * 2>;

inline uint8_t* PageBytes(int page) {
  return ThePc().video.data() + page * kPageBytes;
}

inline Page Snapshot(int page = 0) {
  Page p;
  std::memcpy(p.data(), PageBytes(page), p.size());
  return p;
}

inline uint8_t Ch(int page, int row, int col) {
  return PageBytes(page)[((row - 1) * 80 + col - 1) * 2];
}
inline uint8_t At(int page, int row, int col) {
  return PageBytes(page)[((row - 1) * 80 + col - 1) * 2 + 1];
}
inline uint8_t Ch(int row, int col) {
  return Ch(0, row, col);
}
inline uint8_t At(int row, int col) {
  return At(0, row, col);
}
inline std::string Text(int row, int col, int length, int page = 0) {
  std::string s;
  for (int i = 0; i < length; ++i) s += static_cast<char>(Ch(page, row, col + i));
  return s;
}

// Every cell of a page a distinct (character, attribute) pair that depends on seed.
inline void FillPattern(int page, int seed) {
  uint8_t* p = PageBytes(page);
  for (int i = 0; i < kScreenCells; ++i) {
    p[2 * i] = static_cast<uint8_t>(i * 7 + seed);
    p[2 * i + 1] = static_cast<uint8_t>(i / 256 + seed * 16);
  }
}

inline bool SameCell(int pageA, int pageB, int row, int col) {
  return Ch(pageA, row, col) == Ch(pageB, row, col) && At(pageA, row, col) == At(pageB, row, col);
}
inline bool SameCell(const Page& a, const Page& b, int row, int col) {
  const int i = ((row - 1) * 80 + col - 1) * 2;
  return a[i] == b[i] && a[i + 1] == b[i + 1];
}

// The first cell where page 0 differs from expected, "" when they are equal.
// rows limits the comparison to rows 1..rows (a wait leaves its key bar on row 25).
inline std::string FirstDifference(const Page& got, const Page& want, int rows = 25) {
  for (int i = 0; i < rows * 80; ++i)
    if (got[2 * i] != want[2 * i] || got[2 * i + 1] != want[2 * i + 1])
      return "row " + std::to_string(i / 80 + 1) + " col " + std::to_string(i % 80 + 1) + ": " +
             std::to_string(got[2 * i]) + "/" + std::to_string(got[2 * i + 1]) + " vs " +
             std::to_string(want[2 * i]) + "/" + std::to_string(want[2 * i + 1]);
  return "";
}

}  // namespace tolv::test

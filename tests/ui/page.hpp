// Reading page 0 of the emulated PC's video memory directly, for kit tests.
#pragma once
#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/pc.hpp"

namespace tolv::test {

using Page = std::array<uint8_t, kScreenCells * 2>;

inline Page PageZero() {
  Page p;
  std::memcpy(p.data(), ThePc().video.data(), p.size());
  return p;
}

inline uint8_t CharOf(int row, int col) {
  return ThePc().video[((row - 1) * 80 + col - 1) * 2];
}
inline uint8_t AttrOf(int row, int col) {
  return ThePc().video[((row - 1) * 80 + col - 1) * 2 + 1];
}
inline std::string TextOf(int row, int col, int length) {
  std::string s;
  for (int i = 0; i < length; ++i) s += static_cast<char>(CharOf(row, col + i));
  return s;
}

// The first differing cell, for a readable failure; empty when the pages are equal.
inline std::string FirstDifference(const Page& a, const Page& b) {
  for (int i = 0; i < kScreenCells; ++i) {
    if (a[2 * i] != b[2 * i] || a[2 * i + 1] != b[2 * i + 1]) {
      return "row " + std::to_string(i / 80 + 1) + " col " + std::to_string(i % 80 + 1) + ": " +
             std::to_string(a[2 * i]) + "/" + std::to_string(a[2 * i + 1]) + " vs " +
             std::to_string(b[2 * i]) + "/" + std::to_string(b[2 * i + 1]);
    }
  }
  return "";
}

}  // namespace tolv::test

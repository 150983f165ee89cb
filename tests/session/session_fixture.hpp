// A headless PC with the kit started, a screen full of something to cover, and the session's
// state fresh; every test runs in its own temporary directory.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/console.hpp"
#include "platform/screen.hpp"
#include "rules/state.hpp"
#include "session/session_state.hpp"
#include "support/kit_scenario.hpp"
#include "ui/input.hpp"
#include "ui/key_bar.hpp"
#include "ui/palette.hpp"

namespace tolv {

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSessionState();
    s.startKit();
    // Something on rows 1..24 for the boxes to cover and give back.
    for (uint8_t r = 1; r <= 24; ++r) {
      FillRect(r, 1, 1, 80, static_cast<int16_t>(0x10 + r % 7), static_cast<uint8_t>('a' + r));
    }
    PresentScreen();
    before = Screen();
    s.stepTimeoutMs = 60 * 1000;
  }

  std::vector<uint8_t> Screen() const { return {s.cells(), s.cells() + kFullScreenBytes}; }

  // Rows 1..24 as they were before the test drew anything (row 25 holds the last wait's key bar).
  void ExpectCoveredRowsBack() const {
    const std::vector<uint8_t> now = Screen();
    for (int r = 1; r <= 24; ++r) {
      const auto a = now.begin() + (r - 1) * 160, b = before.begin() + (r - 1) * 160;
      ASSERT_TRUE(std::equal(a, a + 160, b)) << "row " << r << " differs\n" << s.dump();
    }
  }

  // A run of characters and one attribute of a screen taken with Screen(); rows and columns
  // from 1.
  static std::string TextIn(const std::vector<uint8_t>& screen, int row, int col, int n) {
    std::string t;
    for (int i = 0; i < n; ++i) t += static_cast<char>(screen[((row - 1) * 80 + col - 1 + i) * 2]);
    return t;
  }
  static uint8_t AttrIn(const std::vector<uint8_t>& screen, int row, int col) {
    return screen[((row - 1) * 80 + col - 1) * 2 + 1];
  }

  // Runs code under the script and fails the test with the screen when it did not finish.
  void Run(const std::function<void()>& code) { ASSERT_TRUE(s.runCode(code)) << s.failure(); }

  static std::vector<uint8_t> ReadFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream out(name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }

  KitScenario s;
  std::vector<uint8_t> before;
};

inline const std::string kEnter = "\x11\xD9";

}  // namespace tolv

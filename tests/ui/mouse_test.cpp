/*
 * Checks the mouse layer against the emulated driver: cells and pixels, start-up and detection,
 * the nested show count, and presses on the key bar. The driver works in pixels, eight to a text
 * cell, while the program works in columns and rows from 1. Most tests set or read the driver's
 * fields directly and compare them with what the functions report. Options.NoMouse is set before
 * startKit, so that start-up already leaves the driver alone.
 */
#include "ui/mouse.hpp"

#include <gtest/gtest.h>

#include "platform/pc.hpp"
#include "rules/state.hpp"
#include "support/kit_scenario.hpp"
#include "ui/input.hpp"

namespace tolv {
namespace {

// A cell is pixel / 8 + 1 with the remainder dropped: 7 is still column 1, 8 is column 2, and both
// 632 and 639 are column 80.
TEST(MouseTest, DriverPixelsAndTextCells) {
  KitScenario s;
  s.startKit();
  struct Case {
    int x, y;
    int16_t col, row;
  };
  const Case cases[] = {
      {0, 0, 1, 1}, {632, 192, 80, 25}, {7, 7, 1, 1}, {8, 8, 2, 2}, {639, 199, 80, 25}};
  MouseDriver& m = ThePc().mouse;
  // Widens the range so that the outermost pixels 639 and 199 lie within it; start-up sets 632 and
  // 192.
  m.maxX = 639;
  m.maxY = 199;
  for (const Case& c : cases) {
    m.x = c.x;
    m.y = c.y;
    m.buttons = 2;
    int16_t b = 0, col = 0, row = 0;
    ReadMouse(b, col, row);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(col, c.col) << c.x;
    EXPECT_EQ(row, c.row) << c.y;
  }
  // Corners are given as column, row, column, row and become (n - 1) * 8 pixels: 3 gives 16 and 70
  // gives 552.
  SetMouseWindow(3, 4, 70, 20);
  EXPECT_EQ(m.minX, 16);
  EXPECT_EQ(m.maxX, 552);
  EXPECT_EQ(m.minY, 24);
  EXPECT_EQ(m.maxY, 152);
  SetMousePos(10, 12);
  EXPECT_EQ(m.x, 72);
  EXPECT_EQ(m.y, 88);
}

// The driver counts presses for the computer's thinking, which must not take the click itself:
// the wait that follows still reads it.
TEST(MouseTest, KeyBarPressedCountsPressesOnTheBarOnly) {
  KitScenario s;
  s.startKit();
  EXPECT_FALSE(KeyBarPressed());
  // The arguments are column, row and buttons, so these two lines are a left press on the bar and
  // its release.
  PcInput().mouseEvent(45, 25, 1);
  PcInput().mouseEvent(45, 25, 0);
  EXPECT_TRUE(KeyBarPressed());
  EXPECT_FALSE(KeyBarPressed());  // asked once
  int16_t b = 0, col = 0, row = 0;
  ReadMouse(b, col, row);
  EXPECT_EQ(b, 1);                  // the press is still there to read
  PcInput().mouseEvent(45, 24, 1);  // off the bar
  PcInput().mouseEvent(45, 24, 0);
  PcInput().mouseEvent(45, 25, 2);  // not the left button
  EXPECT_FALSE(KeyBarPressed());
  MousePresent = false;
  PcInput().mouseEvent(45, 25, 1);
  EXPECT_FALSE(KeyBarPressed());
}

TEST(MouseTest, StartUpStep) {
  KitScenario s;
  MouseDriver& m = ThePc().mouse;
  // Stale values, so that the checks below show that InitMouse resets them.
  MouseButtons = 1;
  MouseCursorOn = true;
  InitMouse();
  EXPECT_TRUE(MousePresent);
  EXPECT_FALSE(MouseCursorOn);
  EXPECT_EQ(MouseButtons, 0);
  EXPECT_EQ(m.minX, 0);
  EXPECT_EQ(m.maxX, 632);
  EXPECT_EQ(m.minY, 0);
  EXPECT_EQ(m.maxY, 192);
  EXPECT_EQ(m.x, 0);
  EXPECT_EQ(m.y, 0);
}

TEST(MouseTest, NoMouseNeverCallsTheDriver) {
  KitScenario s;
  Options.NoMouse = true;
  MouseDriver& m = ThePc().mouse;
  // These limits differ from the 0 and 632 that InitMouse would set, so a call to it would show.
  // The copy is taken before startKit to cover start-up as well.
  m.x = 100, m.y = 50, m.minX = 8, m.maxX = 400;
  const MouseDriver untouched = m;
  s.startKit(true);
  EXPECT_FALSE(MousePresent);
  s.press(10, 10).key('a');  // no read of the driver, so no release either
  ASSERT_TRUE(s.runCode([] { WaitInput(NoHelp, KeyBarMessage, false, AnyKeys); })) << s.failure();
  EXPECT_EQ(LastKey, 'a');
  EXPECT_EQ(m.reads, untouched.reads);
  EXPECT_EQ(m.showCount, untouched.showCount);
  EXPECT_EQ(m.minX, 8);
  EXPECT_EQ(m.maxX, 400);
  EXPECT_EQ(MouseButtons, 0);
}

// With a driver installed, detection resets it for the major versions 3 and 6, but reports it
// present without a reset for 2 and 20.
TEST(MouseTest, Detection) {
  struct Case {
    uint8_t dosMajor;
    bool installed;
    bool present;
    bool resetCalled;
  };
  const Case cases[] = {
      {6, true, true, true},  {6, false, false, false}, {3, true, true, true},
      {2, true, true, false}, {2, false, false, false}, {20, true, true, false},
  };
  for (const Case& c : cases) {
    KitScenario s;
    Pc& pc = ThePc();
    pc.dosMajor = c.dosMajor;
    pc.mouse.installed = c.installed;
    pc.mouse.x = 100;  // the reset moves the pointer to the middle
    EXPECT_EQ(DetectMouse(), c.present) << int(c.dosMajor) << " " << c.installed;
    EXPECT_EQ(pc.mouse.x != 100, c.resetCalled) << int(c.dosMajor) << " " << c.installed;
  }
}

// A showCount of 0 means the pointer is visible and a negative count that it is hidden. Two hides
// therefore need two shows.
TEST(MouseTest, ShowAndHideNest) {
  KitScenario s;
  s.startKit();
  const MouseDriver& m = ThePc().mouse;
  ShowMouse();
  EXPECT_EQ(m.showCount, 0);
  HideMouse();
  HideMouse();
  ShowMouse();
  EXPECT_LT(m.showCount, 0);
  ShowMouse();
  EXPECT_EQ(m.showCount, 0);
}

TEST(MouseTest, MouseInRect) {
  struct Case {
    int16_t row, col;
    uint8_t r, c, rows, cols;
    bool inside;
  };
  // The rectangle is given as top row, left column, height and width. 6, 19, 14, 44 covers rows 6
  // to 19 and columns 19 to 62, so column 63 and row 20 are just outside.
  const Case cases[] = {
      {25, 1, 25, 1, 1, 80, true},    {25, 80, 25, 1, 1, 80, true},  {24, 40, 25, 1, 1, 80, false},
      {6, 19, 6, 19, 14, 44, true},   {19, 62, 6, 19, 14, 44, true}, {19, 63, 6, 19, 14, 44, false},
      {20, 62, 6, 19, 14, 44, false}, {5, 30, 6, 19, 14, 44, false}, {10, 18, 6, 19, 14, 44, false},
  };
  for (const Case& c : cases) {
    MouseRow = c.row;
    MouseCol = c.col;
    EXPECT_EQ(MouseInRect(c.r, c.c, c.rows, c.cols), c.inside) << c.row << "," << c.col;
  }
}

}  // namespace
}  // namespace tolv

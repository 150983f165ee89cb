/*
 * Talks to the mouse driver through INT 33h: each wrapper puts a function number in ax, and
 * MouseCall copies the four registers in and the driver's answers back out. The driver works in
 * pixels, the rest of the UI in text cells counted from 1, so positions are converted on the way
 * in and out. InitMouse sets MousePresent, which KeyBarPressed checks before calling; MouseInRect
 * makes no call and tests the position last stored in MouseCol and MouseRow.
 */
#include "ui/mouse.hpp"

#include <string>

#include "platform/console.hpp"
#include "platform/pc.hpp"
#include "rules/state.hpp"
#include "ui/key_bar.hpp"

namespace tolv {

namespace {
// A cell is 8 pixels wide and high: pixels 0 to 7 give cell 1, and 632 gives (632 + 8) / 8 = 80.
int16_t CellFromPixels(uint16_t pixels) {
  return static_cast<int16_t>((static_cast<int16_t>(pixels) + 8) / 8);
}
uint16_t PixelsFromCell(int16_t cell) {
  return static_cast<uint16_t>((cell - 1) * 8);
}
}  // namespace

void MouseCall(uint16_t& ax, uint16_t& bx, uint16_t& cx, uint16_t& dx) {
  Registers r;
  r.ax = ax;
  r.bx = bx;
  r.cx = cx;
  r.dx = dx;
  CallInterrupt(0x33, r);
  ax = r.ax;
  bx = r.bx;
  cx = r.cx;
  dx = r.dx;
}

bool DetectMouse() {
  Registers dos;
  dos.ax = 0x3000;
  CallInterrupt(0x21, dos);
  if (std::to_string(dos.al()).front() == '2') {
    // DOS 2 may leave the INT 33h vector empty, and calling through it would crash: look at the
    // vector instead of calling. The emulated machine's vector is set exactly when its driver is.
    return ThePc().mouse.installed;
  }
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
  MouseCall(ax, bx, cx, dx);
  // Function 0 resets the driver and leaves ax at 0 when there is none.
  return ax != 0;
}

void ShowMouse() {
  uint16_t ax = 1, bx = 0, cx = 0, dx = 0;
  MouseCall(ax, bx, cx, dx);
}

void HideMouse() {
  uint16_t ax = 2, bx = 0, cx = 0, dx = 0;
  MouseCall(ax, bx, cx, dx);
}

void ReadMouse(int16_t& buttons, int16_t& col, int16_t& row) {
  uint16_t ax = 3, bx = 0, cx = 0, dx = 0;
  MouseCall(ax, bx, cx, dx);
  buttons = static_cast<int16_t>(bx);
  col = CellFromPixels(cx);
  row = CellFromPixels(dx);
}

bool KeyBarPressed() {
  if (!MousePresent) return false;
  uint16_t ax = 5, bx = 0, cx = 0, dx = 0;
  MouseCall(ax, bx, cx, dx);
  // On entry bx = 0 selects the left button; on return bx is its press count and dx the row of the
  // last press, not the pointer's present row.
  return bx > 0 && CellFromPixels(dx) == KeyBarRow;
}

void SetMousePos(int16_t col, int16_t row) {
  uint16_t ax = 4, bx = 0, cx = PixelsFromCell(col), dx = PixelsFromCell(row);
  MouseCall(ax, bx, cx, dx);
}

void SetMouseWindow(int16_t left, int16_t top, int16_t right, int16_t bottom) {
  uint16_t ax = 7, bx = 0, cx = PixelsFromCell(left), dx = PixelsFromCell(right);
  MouseCall(ax, bx, cx, dx);
  // Function 7 limits columns and 8 limits rows; all registers are loaded again because MouseCall
  // has overwritten them.
  ax = 8;
  bx = 0;
  cx = PixelsFromCell(top);
  dx = PixelsFromCell(bottom);
  MouseCall(ax, bx, cx, dx);
}

bool MouseInRect(uint8_t row, uint8_t col, uint8_t rows, uint8_t cols) {
  const int16_t r = row, c = col;
  // The far edges are exclusive: col 5 with cols 3 covers columns 5 to 7.
  return c <= MouseCol && MouseCol < c + cols && r <= MouseRow && MouseRow < r + rows;
}

void InitMouse() {
  MousePresent = Options.NoMouse ? false : DetectMouse();
  MouseCursorOn = false;
  if (MousePresent) {
    SetMouseWindow(1, 1, 80, KeyBarRow);
    SetMousePos(1, 1);
  }
  MouseButtons = 0;
}

}  // namespace tolv

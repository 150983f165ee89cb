// The mouse over the driver's INT 33h: detection, pointer, buttons and position in text cells.
#pragma once
#include <cstdint>

namespace tolv {

inline bool MousePresent = false;
inline bool MouseCursorOn = false;
inline int16_t MouseButtons = 0;
inline int16_t MouseRow = 1;
inline int16_t MouseCol = 1;

void MouseCall(uint16_t& ax, uint16_t& bx, uint16_t& cx, uint16_t& dx);
bool DetectMouse();
void ShowMouse();
void HideMouse();
void ReadMouse(int16_t& buttons, int16_t& col, int16_t& row);
// Whether the left button went down on the key bar since the last call (the driver's count of
// presses, which costs no wait: the computer's thinking asks it as often as for a key).
bool KeyBarPressed();
void SetMousePos(int16_t col, int16_t row);
void SetMouseWindow(int16_t left, int16_t top, int16_t right, int16_t bottom);
bool MouseInRect(uint8_t row, uint8_t col, uint8_t rows, uint8_t cols);
// The start-up cycle's mouse step: detect (unless NoMouse), window, position, no click pending.
void InitMouse();

}  // namespace tolv

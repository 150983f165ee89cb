// The screen output layer: adapter detection and direct access to the text video memory.
// Rows and columns count from 1. An attribute below 0 means "keep the attributes".
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace tolv {

struct ScreenInfoRecord {
  uint8_t VideoMode = 3;
  uint8_t ScreenCols = 80;
  uint8_t ScreenRows = 25;
  uint8_t MachineId = 0;
  uint8_t DisplayType = 8;
  uint16_t VideoSegment = 0xB800;
  uint8_t WritePage = 0;
  uint16_t WriteSegment = 0xB800;
  uint8_t MaxPage = 7;
  bool SnowCheck = false;
  uint16_t NextOffset = 0;
  uint16_t CursorInitial = 0x0607;
  uint16_t CursorUnderline = 0x0607;
  uint16_t CursorHalfBlock = 0x0407;
};
inline ScreenInfoRecord ScreenInfo;

// Characters and attributes of a rectangle, two bytes a cell, row after row.
using CellBuffer = uint8_t;  // buffers are plain arrays: CellBuffer buf[Rows * Cols * 2]
constexpr int kFullScreenBytes = 4000;

void DetectScreen();
void WriteAt(uint8_t row, uint8_t col, int16_t attr, std::string_view text);
void WriteCentred(uint8_t row, uint8_t colA, uint8_t colB, int16_t attr, std::string_view text);
void WriteNext(int16_t attr, std::string_view text);
void FillRect(uint8_t row, uint8_t col, uint8_t rows, uint8_t cols, int16_t attr, uint8_t ch);
void PaintRect(uint8_t row, uint8_t col, uint8_t rows, uint8_t cols, int16_t attr);
void SaveRect(uint8_t row, uint8_t col, uint8_t rows, uint8_t cols, CellBuffer* buffer);
void RestoreRect(uint8_t row, uint8_t col, uint8_t rows, uint8_t cols, const CellBuffer* buffer);
uint8_t ReadAttrAt(uint8_t row, uint8_t col);
uint8_t ReadCharAt(uint8_t row, uint8_t col);  // the character byte, for effects and tests
void SelectPage(uint8_t page);
void GotoRowCol(uint8_t row, uint8_t col);
void SetCursorShape(uint16_t shape);
void SetCursorHidden(uint16_t flags);

}  // namespace tolv

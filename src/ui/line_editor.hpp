// The line editor of the names entry, and the bounded steppers.
#pragma once
#include <cstdint>
#include <string>

#include "ui/help.hpp"
#include "ui/key_bar.hpp"

namespace tolv {

// Mode 'N' digits only, 'U' upper case, 'X' anything printable.
void EditLine(uint8_t row, uint8_t col, uint8_t width, uint8_t attr, char mode, bool trimLeft,
              bool trimRight, const std::string& initial, std::string& text, const HelpTopic& topic,
              KeyBarLayout layout);
void ShowField(uint8_t row, uint8_t col, uint8_t width, uint8_t attr, const std::string& text);
std::string TrimText(const std::string& text, bool trimLeft, bool trimRight);
void StepUp(int& pos, int step, int min, int max, bool wrap);
void StepDown(int& pos, int step, int min, int max, bool wrap);
// The same for signed 16-bit positions.
void StepUp(int16_t& pos, int16_t step, int16_t min, int16_t max, bool wrap);
void StepDown(int16_t& pos, int16_t step, int16_t min, int16_t max, bool wrap);

}  // namespace tolv

// Boxes and questions: the screen stack, framed boxes with shadows, prompt boxes, the yes/no
// question, and small helpers (number text, tone, possessive, border).
#pragma once
#include <cstdint>
#include <string>

namespace tolv {

void PushScreen(uint8_t row, uint8_t col, uint8_t rows, uint8_t cols);
void PopScreen();
uint8_t ScreenStackDepth();
void ClearScreenStack();

// Attributes of 255 mean: no fill (FillAttr), no shadow (ShadowAttr).
void DrawBox(uint8_t top, uint8_t left, uint8_t rows, uint8_t cols, uint8_t style, int16_t frameAttr,
             int16_t fillAttr, int16_t shadowAttr, int16_t titleAttr, const std::string& title);
void PromptBox(uint8_t row, uint8_t col, uint8_t colour, const std::string& text,
               const std::string& title);
constexpr uint8_t Centred = 99;  // AskYesNo's column for "centred"
void AskYesNo(uint8_t row, uint8_t col, const std::string& question, bool defaultAnswer, bool& answer);

std::string IntToText(int16_t value, uint8_t width, bool extra);
void Tone(uint16_t hz, uint16_t ms);
std::string Possessive(int seat);
// A name's possessive as the game writes it: "Ann's", "Boss'" (cut to 12 characters).
std::string Possessive(const std::string& name);
void SetBorder(uint8_t colour);

}  // namespace tolv

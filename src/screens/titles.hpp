// The two title screens, the slide from the title layout into the play layout, their art, and
// the program's credit texts.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

namespace tolv {

// The maker's name in block letters (blank, full block, lower and upper half blocks).
extern const std::array<std::string_view, 4> MakerLogo;  // 65 characters a row
// Each logo letter's first-column offset (screen column 6 + offset) and width.
struct LetterSpan {
  uint8_t Offset, Width;
};
extern const std::array<LetterSpan, 9> LogoLetterSpans;
// The product name, four letters of 4 rows by 12 columns stacked one under the other.
extern const std::array<std::string_view, 16> ProductLetters;
constexpr std::string_view TextureWord = " Presents";

// Fills CreditTexts: name, version, presenting name, dedication, rights notice, author and the
// texts of the info and exit screens. Every start-up cycle calls it.
void SetCreditTexts();

// The maker's screen: logo box over moving stripes, at least two and at most 30 clock-second
// changes, ended by a key, a click or demo mode. Saves the logo box into SavedLogo.
void ShowPresents();
// The product screen: letters box, credits, dedication and a board where random tolves appear.
void ShowTitle();
// Slides the title layout's board into the play position, clears the left part, writes the
// credit line.
void SlideToPlayLayout();

}  // namespace tolv

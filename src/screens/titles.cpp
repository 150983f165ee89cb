#include "screens/titles.hpp"

#include <string>

#include "platform/console.hpp"
#include "platform/screen.hpp"
#include "rules/pieces.hpp"
#include "rules/state.hpp"
#include "screens/board.hpp"
#include "screens/effects.hpp"
#include "session/info_exit.hpp"
#include "ui/boxes.hpp"
#include "ui/input.hpp"
#include "ui/key_bar.hpp"
#include "ui/mouse.hpp"
#include "ui/palette.hpp"

namespace tolv {

namespace {

// The art is drawn here at twice the height of the screen, '#' for a lit half cell, and packed
// two rows into one row of half and full blocks.
template <size_t Rows, size_t Cols>
constexpr std::array<std::array<char, Cols>, Rows / 2> PackHalfBlocks(
    const std::array<const char*, Rows>& pixels) {
  std::array<std::array<char, Cols>, Rows / 2> out{};
  for (size_t r = 0; r < Rows / 2; ++r)
    for (size_t c = 0; c < Cols; ++c) {
      const bool upper = pixels[2 * r][c] == '#', lower = pixels[2 * r + 1][c] == '#';
      out[r][c] = upper && lower ? '\xDB' : upper ? '\xDF' : lower ? '\xDC' : ' ';
    }
  return out;
}

// Zentravox: nine letters six half-cells wide, one apart, one blank column in front.
constexpr std::array<const char*, 8> LogoPixels{
    " ###### ###### ##  ## ###### #####   ####  ##  ##  ####  ##  ##  ",
    "     ## ##     ### ##   ##   ##  ## ##  ## ##  ## ##  ## ##  ##  ",
    "    ##  ##     ### ##   ##   ##  ## ##  ## ##  ## ##  ##  ####   ",
    "   ##   #####  ######   ##   #####  ##  ## ##  ## ##  ##   ##    ",
    "  ##    ##     ## ###   ##   ## ##  ###### ##  ## ##  ##   ##    ",
    " ##     ##     ## ###   ##   ##  ## ##  ##  ####  ##  ##  ####   ",
    " ##     ##     ##  ##   ##   ##  ## ##  ##  ####  ##  ## ##  ##  ",
    " ###### ###### ##  ##   ##   ##  ## ##  ##   ##    ####  ##  ##  ",
};
constexpr auto LogoCells = PackHalfBlocks<8, 65>(LogoPixels);

// Tolv: four letters of seven half-cells and a blank one, stacked.
constexpr std::array<const char*, 32> ProductPixels{
    "############", "############", "    ####    ", "    ####    ", "    ####    ", "    ####    ",
    "    ####    ", "            ", " ########## ", "####    ####", "####    ####", "####    ####",
    "####    ####", "####    ####", " ########## ", "            ", "####        ", "####        ",
    "####        ", "####        ", "####        ", "############", "############", "            ",
    "####    ####", "####    ####", "####    ####", " ####  #### ", "  ########  ", "   ######   ",
    "    ####    ", "            ",
};
constexpr auto ProductCells = PackHalfBlocks<32, 12>(ProductPixels);

// Every art row must be exactly as wide as the letters are laid out.
template <size_t Rows>
constexpr bool AllRowsWide(const std::array<const char*, Rows>& pixels, size_t cols) {
  for (const char* row : pixels)
    if (std::string_view(row).size() != cols) return false;
  return true;
}
static_assert(AllRowsWide(LogoPixels, 65));
static_assert(AllRowsWide(ProductPixels, 12));

template <size_t N, size_t W>
constexpr std::array<std::string_view, N> Views(const std::array<std::array<char, W>, N>& rows) {
  std::array<std::string_view, N> out{};
  for (size_t i = 0; i < N; ++i) out[i] = std::string_view(rows[i].data(), W);
  return out;
}

// Logo geometry on the first title screen.
constexpr uint8_t LogoBoxRow = 10, LogoBoxCol = 6;
constexpr uint8_t LogoRow = 11, LogoCol = 8;
// Letters box and letters on the second.
constexpr uint8_t LettersRow = 3, LettersCol = 10;

constexpr int MaxSeconds = 30;
constexpr int MinSeconds = 2;

uint16_t ClockSecond() {
  uint16_t h, m, s, hs;
  GetTime(h, m, s, hs);
  return s;
}

// The clock part of an animation pass: counts changes of second, and from the second change
// on offers "any key".
struct SecondCounter {
  int S = 0;
  uint16_t Last = ClockSecond();
  void Tick() {
    const uint16_t now = ClockSecond();
    if (now == Last) return;
    Last = now;
    if (++S == MinSeconds) SetKeyBar(KeyBarAnyKey);
  }
  bool Done() const {
    return S >= MinSeconds &&
           (KeyPressed() || S >= MaxSeconds || MouseButtons > 0 || LastKey > 0 || Options.DemoMode);
  }
};

// The end of each animation pass: keep the idle clock, mouse and key bar up to date without
// taking a key that is waiting.
void PassWait() {
  Delay(10);
  if (!KeyPressed()) PollInput(false, "");
}

uint8_t StripeColour(bool flag) {
  return flag ? uint8_t(RandomBelow(15) + 1) : 7;
}

// One move of the stripes to the left around the logo box and its shadow.
void MoveStripes(bool& flag) {
  PaintRect(3, 5, 21, 1, ReadAttrAt(3, 6));
  PaintRect(17, 6, 1, 1, ReadAttrAt(3, 7));
  for (uint8_t col = 6; col <= 75; ++col) {
    const uint8_t a = ReadAttrAt(3, col + 1);
    PaintRect(3, col, 7, 1, a);
    PaintRect(18, col, 6, 1, a);
  }
  PaintRect(10, 75, 1, 1, ReadAttrAt(10, 76));
  PaintRect(3, 76, 21, 1, MakeAttr(0, StripeColour(flag)));
  flag = !flag;
}

}  // namespace

const std::array<std::string_view, 4> MakerLogo = Views(LogoCells);
// Letter k starts at art column 2 + 7k; the screen column is 6 + offset, art column 1 at 8.
const std::array<LetterSpan, 9> LogoLetterSpans{
    {{3, 6}, {10, 6}, {17, 6}, {24, 6}, {31, 6}, {38, 6}, {45, 6}, {52, 6}, {59, 6}}};
const std::array<std::string_view, 16> ProductLetters = Views(ProductCells);

void SetCreditTexts() {
  CreditTextsRecord& t = CreditTexts;
  t.ProductName = Cut("Tolv", 15);
  t.Version = Cut("v1.0", 10);
  t.CodeName = "ZNTOLV";
  t.Author = Cut("Kari Vestlund", 13);
  t.Rights = Cut("(C) 1991 Zentravox", 23);
  t.Presenter = Cut("Zentravox Software presents...", 30);
  t.Dedication = Cut("Dedicated to everyone who ever stayed up for just one more round", 69);
  t.Address1 = Cut("Postboks 1212 Sentrum", 28);
  t.Address2 = Cut("N-0412 Tolvhaug, Norway", 28);
  t.Bulletin = "Zentravox BBS (555) 012-1212, 24 hours, 300-9600 baud";
  t.Credit1 = Cut("designed by Kari Vestlund with", 40);
  t.Credit2 = Cut("a Pascal compiler and much coffee.", 40);
  t.Products = {Cut("Fem - five in a row for two players", 40),
                Cut("Kvist - a patience game of many paths", 40),
                Cut("Fjell - climb the mountain of numbers", 40), "", ""};
}

void ShowPresents() {
  const uint8_t bg = ScreenBackground;
  const bool paged = Paged();
  SetBorder(bg);
  FillRect(1, 1, 25, 80, MakeAttr(bg, 0), ' ');
  if (paged) {
    SelectPage(1);
    FillRect(1, 1, 25, 80, MakeAttr(bg, 0), ' ');
  }

  // Black on black until the stripes colour it.
  std::string s(TextureWord);
  for (uint8_t row = 3; row <= 24; ++row) {
    s = s.substr(1) + s[0];
    for (uint8_t k = 1; k <= 8; ++k) WriteAt(row, 9 * k - 4, -1, s);
  }
  DrawBox(2, 4, 23, 74, 5, MakeAttr(0, 15), 255, 255, 255, "");

  bool stripeFlag = false;  // the random colour comes first
  for (uint8_t col = 5; col <= 76; ++col) {
    stripeFlag = !stripeFlag;
    PaintRect(3, col, 21, 1, MakeAttr(0, StripeColour(stripeFlag)));
  }

  DrawBox(LogoBoxRow, LogoBoxCol, 7, 69, 5, MakeAttr(4, 9), MakeAttr(4, 15), AttrShadow, 255, "");
  for (uint8_t i = 0; i < MakerLogo.size(); ++i)
    WriteAt(LogoRow + i, LogoCol, MakeAttr(4, 14), std::string(MakerLogo[i]));
  WriteCentred(15, 1, 80, MakeAttr(4, 15), Cut(CreditTexts.Presenter, 30));
  SaveRect(LogoBoxRow, LogoBoxCol, kLogoRows, kLogoCols, SavedLogo);

  if (paged)
    for (uint8_t col = 1; col <= 65; col += 16) {
      SlideDown(1, 0, 1, col, 25, 8, 1, 10);
      SlideUp(1, 0, 1, col + 8, 25, 8, 1, 10);
    }

  int f = 0;
  SecondCounter clock;
  do {
    ++f;
    const LetterSpan span = LogoLetterSpans[RandomBelow(9)];
    clock.Tick();
    if (f % 3 == 0)
      PaintRect(LogoRow, 6 + span.Offset, 4, span.Width, MakeAttr(4, RandomBelow(8) + 8));
    if (f % 4 == 0) MoveStripes(stripeFlag);
    PassWait();
  } while (!clock.Done());
  if (KeyPressed()) PollInput(false, "");
  SetKeyBar(KeyBarNone);
}

void ShowTitle() {
  GameState.Round = 3;  // random tolves of all five colours
  GameState.CurrentPlayer = 1;
  Seat(1).Colour = 9;
  const bool sounds = Options.SoundsOn;
  Options.SoundsOn = false;

  const bool paged = Paged();
  const uint8_t blank = MakeAttr(ScreenBackground, 0);
  SetBorder(ScreenBackground);
  if (paged) SelectPage(1);
  FillRect(1, 1, 25, 80, blank, ' ');
  ClearBoard();
  DrawBox(2, 5, 21, 22, 5, MakeAttr(1, 11), MakeAttr(1, 15), 255, 255, "");
  WriteCentred(19, 5, 27, MakeAttr(1, 15), CreditTexts.Version);
  WriteCentred(20, 5, 27, MakeAttr(1, 15), CreditTexts.Rights);
  WriteCentred(21, 5, 27, MakeAttr(1, 15), CreditTexts.Author);
  const std::string dedication = Cut(CreditTexts.Dedication, 69);
  WriteCentred(24, 1, 80, MakeAttr(ScreenBackground, 15), dedication);
  for (uint8_t i = 0; i < ProductLetters.size(); ++i)
    WriteAt(LettersRow + i, LettersCol, MakeAttr(1, 14), std::string(ProductLetters[i]));
  DrawPlayScreen(1, 31, "", true, true);
  if (paged) {
    SelectPage(1);
    DiagonalSweep(1, 0);
  } else {
    // The play screen's credit line must not stand over the dedication here.
    FillRect(24, 1, 1, 80, blank, ' ');
    WriteCentred(24, 1, 80, MakeAttr(ScreenBackground, 15), dedication);
  }

  int f = 0;
  SecondCounter clock;
  do {
    if (f % 6 == 0) {
      const uint8_t r = RandomBelow(7) + 1, c = RandomBelow(7) + 1;
      RandomTolv(GameState.Board[r][c]);
      DrawBoardTolv(1, 31, r, c, "  ");
    }
    if (f % 30 == 0) PaintRect(LettersRow, LettersCol, 16, 12, MakeAttr(1, RandomBelow(8) + 8));
    ++f;
    clock.Tick();
    PassWait();
  } while (!clock.Done());
  if (KeyPressed()) PollInput(false, "");
  PaintRect(LettersRow, LettersCol, 16, 12, MakeAttr(1, 14));
  Options.SoundsOn = sounds;
}

void SlideToPlayLayout() {
  SelectPage(0);
  const uint16_t pace = Options.FastMode ? 0 : 10;
  // The board moves from column 31 to its play column 18; column 80 keeps its content.
  for (int i = 0; i < 13; ++i) {
    SaveRect(1, 2, 23, 79, EffectBuffer);
    RestoreRect(1, 1, 23, 79, EffectBuffer);
    if (pace) Delay(pace);
  }
  FillRect(1, 79, 23, 2, AttrScreen, ' ');
  // The blank column 16 spreads over the letters box.
  for (int i = 0; i < 15; ++i) {
    SaveRect(1, 2, 23, 15, EffectBuffer);
    RestoreRect(1, 1, 23, 15, EffectBuffer);
    if (pace) Delay(pace);
  }
  FillRect(24, 1, 1, 80, AttrScreen, ' ');
  WriteCentred(24, 1, 80, MakeAttr(ScreenBackground, 15), CreditLine());
}

}  // namespace tolv

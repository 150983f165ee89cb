// The game's shared state: one global game record, seven seats, the option flags and the
// program's texts. Plain data, global and existing once, read and written by every layer above.
#pragma once
#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <string_view>

namespace tolv {

// Four arms: up, right, down, left. 0 = no arm, 1..5 = colour. Empty when arm 1 (up) is 0.
struct Tolv {
  std::array<uint8_t, 4> Arm{};  // Arm[0] is arm 1 (up)
  bool operator==(const Tolv&) const = default;
};
inline Tolv EmptyTolv{};
inline bool IsEmpty(const Tolv& t) {
  return t.Arm[0] == 0;
}
// The four arms as one word, arm 1 in the low byte, for comparing and turning them at once.
inline uint32_t TolvBits(const Tolv& t) {
  return std::bit_cast<uint32_t>(t.Arm);
}
inline Tolv TolvOfBits(uint32_t bits) {
  return Tolv{std::bit_cast<std::array<uint8_t, 4>>(bits)};
}
// A quarter turn clockwise of TolvBits: each arm moves to the next (up to right, ..., left to up).
inline uint32_t TurnBitsClockwise(uint32_t bits) {
  if constexpr (std::endian::native == std::endian::little) return std::rotl(bits, 8);
  return std::rotr(bits, 8);
}

// 1-based rows and columns: Board[r][c] with r, c in 1..7 (index 0 unused).
using BoardGrid = std::array<std::array<Tolv, 8>, 8>;

struct GameStateRecord {
  uint8_t Round = 0;          // 0..3; 0 between games
  uint8_t CurrentPlayer = 1;  // 1..7
  uint8_t PlayerCount = 0;    // 0..7
  int16_t GameNumber = 0;
  BoardGrid Board{};
  std::array<Tolv, 6> Hand{};  // slots 1..5 (index 0 unused)
  bool PlayAgain = false;
  bool SamePlayers = false;
  bool PlayAgainstPC = true;
  bool NamesEnteredOnce = false;
  bool BoardDrawnOnce = false;
};
inline GameStateRecord GameState;

struct Player {
  std::string Name;  // at most 10 characters
  bool IsComputer = false;
  uint8_t Colour = 15;                  // 8..15
  std::array<int16_t, 4> RoundScore{};  // rounds 1..3 (index 0 unused)
  int16_t Total = 0;
  int16_t StatLow = 0;
  int16_t StatHigh = 0;
  int16_t StatAverage = 0;
  uint8_t StatWins = 0;
  double StatSum = 0;
};
// Seats 1..7 (index 0 unused).
inline std::array<Player, 8> PlayerTable{};
inline Player& Seat(int seat) {
  return PlayerTable[seat];
}
inline Player& Current() {
  return PlayerTable[GameState.CurrentPlayer];
}

struct OptionsRecord {
  bool SoundsOn = true;           // S
  bool FastMode = false;          // F
  bool NextPlayerPrompts = true;  // N
  bool RoundPrompts = true;       // R
  bool PictureArms = true;        // P
  bool DemoMode = false;          // D
  bool MonoPalette = false;       // B
  bool TopTenFile = true;         // T
  bool NoMouse = false;           // M
};
inline OptionsRecord Options;

// How the computer plays (--level), for the whole run: the switch letters that reset Options at
// each start-up cycle leave it alone. Normal is the game's own greedy search.
enum class ComputerLevel : uint8_t { Normal, Medium, Hard };
inline ComputerLevel PlayLevel = ComputerLevel::Normal;
// "normal", "medium" or "hard"; false for any other name.
bool ParseComputerLevel(std::string_view name, ComputerLevel& level);
const char* ComputerLevelName(ComputerLevel level);
// The name the PC seat plays under at PlayLevel, and a computer seat's name in the top ten
// above the game's own level: "PC", "PC Medium" or "PC Hard" (at most 10 characters, as a
// name is held in the file).
std::string ComputerSeatName();

// Cuts a text to its counted-string maximum, as every assignment to a fixed text does.
inline std::string Cut(const std::string& s, size_t max) {
  return s.size() > max ? s.substr(0, max) : s;
}

// The program's own texts, set at every start-up cycle.
struct CreditTextsRecord {
  std::string ProductName = "Tolv";  // 15
  std::string Version = "v1.0";      // 10
  std::string CodeName = "ZNTOLV";
  std::string Author;                     // 13
  std::string Address1, Address2;         // 28 each
  std::string Bulletin;                   // the board's telephone number, hours and speeds
  std::string Credit1, Credit2;           // completes "Tolv v1.0 was written and"
  std::array<std::string, 5> Products{};  // 40 each; empty entries are skipped
  std::string Presenter;                  // presenting name on the title screen
  std::string Dedication;                 // credit line of row 24
  std::string Rights;                     // rights notice of the title screen
};
inline CreditTextsRecord CreditTexts;

// Every hole of Board := EmptyTolv. Here rather than with the start-up steps so that the board
// drawing below the game layer can clear the board after its spiral.
void ClearBoard();

// Every global record of the game back to its start value (tests call this).
void ResetRulesState();

}  // namespace tolv

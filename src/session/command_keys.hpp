// The command keys of every prompt and move: session screens, option toggles and the exit
// question.
#pragma once
#include <cstdint>
#include <string>

namespace tolv {

// The A command's action, installed by the game at start-up (the All Scores table lives above
// this layer).
inline void (*AllScoresAction)() = nullptr;

// Row of the toggles' and the exit question's box.
constexpr uint8_t CommandQuestionRow = 5;

// The questions, exactly as shown.
inline const std::string QuestionDemoMode = "  Demo mode on?  ";
inline const std::string QuestionFastMode = "  Fast mode on?  ";
inline const std::string QuestionSounds = "   Sounds on?   ";
inline const std::string QuestionRoundPrompts = "  \"Press \x11\xD9 to start round\" messages?";
inline const std::string QuestionNextPlayerPrompts =
    "  \"Press \x11\xD9 for next player's turn\" messages?";
// "Exit Tolv?" with the product name of the credit texts.
std::string ExitQuestion();

// Acts on LastKey: Esc, B, D, F, I, N, R, S, T, W, A (either case); other keys do nothing.
void DoCommandKey();
// The exit question; on Yes the exit screen ends the program.
void AskExit();

}  // namespace tolv

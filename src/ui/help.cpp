/*
 * Holds the texts of the help pages and shows one over the current screen. WaitInput calls
 * ShowHelp when F1 is pressed, and the page then runs its own loop on PollInput, so F1 inside a
 * page opens no second one. Everything the page changes, the covered cells, the key bar and the
 * mouse pointer, is put back before it returns to the interrupted wait.
 */
#include "ui/help.hpp"

#include "platform/screen.hpp"
#include "rules/state.hpp"
#include "ui/boxes.hpp"
#include "ui/input.hpp"
#include "ui/key_bar.hpp"
#include "ui/mouse.hpp"
#include "ui/palette.hpp"

namespace tolv {

// The texts are broken by hand because ShowHelp cuts each line at 40 characters and wraps nothing.
// An empty string leaves a blank row, and entries not given are empty too.
const HelpTopic HelpAllScores{
    "All Scores",
    {"This screen shows the scores for all", "players in the game.", "",
     "It is shown when you enter the \"All", "Scores\" (A) command, and is also shown",
     "automatically at the end of every game.", "", "The player(s) with the highest score are",
     "indicated by a flashing arrow.", ""}};

const HelpTopic HelpAnnounceBonus{"Announce Bonus", {"The current player received a bonus!"}};

// This page and the mouse page fill all ten lines, so new text must take the place of old.
const HelpTopic HelpPlayKeyboard{
    "Play-Keyboard",
    {"Use the Home/End keys to select a Tolv", "(cross) from your Hand.  Use the cursor",
     "keys to place the Tolv in the spot you", "wish.  Use the PageUp/PageDn keys to",
     "rotate the Tolv to where you want it.", "Press Enter to lock the Tolv in place.",
     "The more arms which are touching like-", "colored arms of other Tolves, the",
     "more points that are added to your", "score."}};

const HelpTopic HelpPlayMouse{
    "Play-Mouse",
    {"Select a Tolv (cross) from your Hand by", "left-clicking it.  Left-click the hole",
     "where you wish the Tolv to be located.", "Right-click to rotate the Tolv.  Left-",
     "Click the Tolv again to lock it into", "place.", "The more arms which are touching like-",
     "colored arms of other Tolves, the", "more points that are added to your", "score."}};

const HelpTopic HelpYesNo{
    "Yes/No Question",
    {"Answer the question by either using the", "cursor left/right keys to highlight the",
     "answer and pressing return, or by pres-", "sing \"Y\" for yes, \"N\" for no."}};

const HelpTopic HelpTopTen{
    "Top Ten Scores",
    {"This is a display of the best scores", "on this machine for the game.", "",
     "This screen is shown when you enter the", "\"TopTen\" (T) command, and also is shown",
     "automatically whenever someone finishes", "a game which places them on the top ten.", "",
     "To clear the scores, press Alt-C while", "they are displayed."}};

const HelpTopic HelpStatistics{
    "Statistics",
    {"This screen shows some statistics for", "games played in the current session",
     "(since the last time Player Names were", "entered).", "",
     "The statistics, for each player,  are:", "    Low score", "    Average score",
     "    High score", "    Number of wins (ties included)"}};

const HelpTopic HelpProgramInfo{"Program Info",
                                {"This shows some information on the",
                                 "program.  It is displayed when you use", "the (I) command."}};

const HelpTopic HelpRoundPrompt{
    "Round Prompt",
    {"This prompt is displayed before each", "round for each player.", "",
     "If you would prefer not to get this", "prompt, use the (R) command to shut it", "off."}};

const HelpTopic HelpNextPlayer{
    "Next Player's Turn",
    {"This prompt is displayed at the start of", "each player's turn.  It helps keep",
     "players from accidentally starting for", "the next player.", "",
     "If you would prefer not to get this", "prompt, use the (N) command to shut it", "off."}};

const HelpTopic HelpPlayerNames{
    "Input Players' Names",
    {"This is where you key in the names of", "people who will be playing the game.", "",
     "Any time after the first name is", "entered, pressing return with a blank",
     "name will end the name prompts."}};

// The empty title makes WaitInput skip the help, so F1 goes back to the caller like any other key.
const HelpTopic NoHelp{};

void ShowHelp(const HelpTopic& topic) {
  PushScreen(6, 19, 15, 45);  // the box and its shadow
  DrawBox(6, 19, 14, 44, 5, AttrHelpFrame, AttrHelpText, AttrShadow, AttrHelpText,
          "Help (" + topic.Title + ")");
  // SetKeyBar overwrites CurrentKeyBar, so the layout to return to must be read first.
  const KeyBarLayout underneath = CurrentKeyBar;
  // Read once and used for all four pointer calls below, so that each hide has its show. The
  // pointer is hidden whenever cells are drawn or restored.
  const bool pointer = MousePresent && MouseCursorOn;
  if (pointer) HideMouse();
  SetKeyBar(KeyBarHelp);
  FillRect(7, 20, 12, 42, AttrHelpText, ' ');
  // The lines take rows 8 to 17 from column 21 and end by column 60, inside the frame.
  for (int i = 1; i <= 10; ++i) {
    WriteAt(static_cast<uint8_t>(7 + i), 21, AttrHelpText, Cut(topic.Lines[i - 1], 40));
  }
  if (pointer) ShowMouse();
  // Keys other than Enter are dropped. A left click in the box counts as Enter, and one on the key
  // bar item arrives as 13 from the click table.
  do {
    PollInput(false, AnyKeys);
    if (MousePresent && MouseButtons == 1 && MouseInRect(6, 19, 14, 44)) LastKey = key::Enter;
  } while (LastKey != key::Enter);
  if (pointer) HideMouse();
  // WaitInput goes on looping while LastKey is 0. Without this, the Enter that closed the page
  // would also answer the wait beneath it.
  LastKey = 0;
  // Row 25 lies outside the saved rectangle, rows 6 to 20, so PopScreen would not bring the old
  // legend back.
  SetKeyBar(underneath);
  PopScreen();
  if (pointer) ShowMouse();
}

}  // namespace tolv

/*
 * Drives the program info box, the exit screen and the imitation command prompt of QuickHide on a
 * scripted headless screen. Each test first queues waits, keys, clicks and probes on s and then
 * starts the code, which uses up that script whenever it waits for input. A box is gone once its
 * function returns, so probes copy what they see into locals that are checked afterwards. The
 * tests that leave the program look at what stays behind instead: the exit code, the last screen,
 * the keyboard flags and the top-ten file.
 */
#include "session/info_exit.hpp"

#include <filesystem>

#include "session/top_ten.hpp"
#include "session_fixture.hpp"

namespace tolv {
namespace {

class InfoExitTest : public SessionTest {};

// The box grows with the non-empty product lines and stays centred, so a height that disagrees
// with what is drawn shows up as a wrong frame or shadow position.
TEST_F(InfoExitTest, ProgramInfoHeightFollowsTheProductLines) {
  struct Case {
    std::vector<std::string> products;
    int top, height;
  };
  // Without products the box has 13 rows. Products add two rows and one more for each non-empty
  // entry: 13 + 2 + 5 = 20, and 13 + 2 + 2 = 17 for the list with a gap. The tops agree with (25 -
  // height) / 2 + 1 in whole numbers: 7, 3 and 5.
  const std::vector<Case> cases = {
      {{}, 7, 13},
      {{"Zubble", "Orsel's Quest", "Tarko Trek", "Wimblest", "Fandro"}, 3, 20},
      {{"Zubble", "", "Tarko Trek"}, 5, 17},  // an empty entry is skipped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    // Emptied first, because the copy below overwrites just the leading entries and the longer
    // list of an earlier case would show through.
    CreditTexts.Products = {};
    std::copy(c.products.begin(), c.products.end(), CreditTexts.Products.begin());
    CreditTexts.Author = "A. Zub";
    EXPECT_EQ(ProgramInfoHeight(), c.height);
    const int bottom = c.top + c.height - 1;
    bool seen = false;
    s.untilText(c.top, " Program Info ").call([&] {
      // The cell above the frame must still hold the fixture's pattern. Its index is that of row
      // top - 1, column 19, character byte: for top 7 that is (5 * 80 + 18) * 2 = 836. Below the
      // frame the shadow changes the attribute to 0x08 but draws no block. The author is found at
      // offset 37, which is column 38 counted from 1.
      seen = s.charAt(c.top, 19) == 0xDB && s.charAt(bottom, 62) == 0xDB &&
             s.charAt(bottom + 1, 30) != 0xDB && s.attrAt(bottom + 1, 30) == 0x08 &&
             s.charAt(c.top - 1, 19) == before[((c.top - 2) * 80 + 18) * 2] &&
             s.rowText(c.top + 1).find("Tolv v1.0 was written and") != std::string::npos &&
             s.attrAt(c.top + 9, 38) == 0x70 && s.rowText(c.top + 9).find("A. Zub") == 37;
      if (c.height > 13) {
        // Products start at top + 14 and end just inside the frame: with top 3 and five names they
        // take rows 17 to 21, and the bottom frame is row 22.
        seen = seen && s.rowText(c.top + 13).find("Also by the author:") != std::string::npos &&
               s.rowText(c.top + 14).find("Zubble") != std::string::npos &&
               s.rowText(bottom - 1).find(c.products.back()) != std::string::npos &&
               s.attrAt(c.top + 14, 40) == 0x71;
      }
    });
    s.key('x').key(key::Esc);  // ignored
    s.click(bottom + 1, 40);   // the shadow: outside
    // The bottom right corner still counts as part of the box, so this click is the one that
    // closes it.
    s.click(bottom, 62);       // inside
    Run([] { ShowProgramInfo(); });
    EXPECT_TRUE(seen) << s.dump();
    EXPECT_EQ(LastKey, 0);
    ExpectCoveredRowsBack();
  }
}

TEST_F(InfoExitTest, ExitScreenShowsItsTextsAndTheLogoAndEndsWithZero) {
  // A logo with a letter that depends on its position makes a shifted or cut copy visible. Cells
  // are pairs of character and attribute, hence the factor 2.
  for (int i = 0; i < kLogoRows * kLogoCols; ++i) {
    SavedLogo[i * 2] = static_cast<uint8_t>('A' + i % 26);
    SavedLogo[i * 2 + 1] = 0x1E;
  }
  CreditTexts.Author = "A. Zub";
  CreditTexts.Address1 = "1 Quirp Lane";
  CreditTexts.Address2 = "Orselton";
  CreditTexts.Bulletin = "BBS (555) 010-2030, 24 hours, 2400 baud";
  // The flags in force when the session starts are the ones the exit must put back, so they are
  // set before StartSession and changed after it.
  SetKeyboardFlags(0x00);
  StartSession();
  SetKeyboardFlags(0x40);  // Caps Lock switched on during play
  Run([] { ExitScreen(); });
  ASSERT_TRUE(s.exited());
  EXPECT_EQ(s.exitCode(), 0);
  EXPECT_EQ(GetKeyboardFlags(), 0x00);

  EXPECT_EQ(s.text(1, 6, 3), "ABC");
  EXPECT_EQ(s.attrAt(1, 6), 0x1E);
  // The logo's last cell is index 7 * 69 - 1 = 482, and 482 % 26 = 14 gives the letter O. With the
  // check at row 1, column 6 this pins both ends of the logo.
  EXPECT_EQ(s.charAt(7, 74), static_cast<uint8_t>('A' + (7 * 69 - 1) % 26));
  EXPECT_EQ(s.charAt(1, 5), ' ');
  EXPECT_EQ(s.attrAt(1, 5), 0x0F);
  const std::vector<std::pair<int, std::string>> lines = {
      {9, "Thanks you for playing Tolv!"},
      {11, "Feel free to give our BBS a call to find out more about us."},
      {12, "BBS (555) 010-2030, 24 hours, 2400 baud"},
      {14, "The author welcomes any comments, questions , or complaints:"},
      {15, "A. Zub / 1 Quirp Lane / Orselton"},
      {17, "Donations ($5 sugg) appreciated, but by no means required."},
      {18, "A diskette containing all of my games is sent to donators."},
      {20, "Please share a copy of this game with friends!"},
  };
  for (const auto& [row, text] : lines) {
    // The centring is worked out here independently: 28 characters give (80 - 28) / 2 + 1 = 27,
    // the column that is checked literally below. With an odd length the spare blank falls on the
    // right.
    const size_t col = (80 - text.size()) / 2 + 1;
    EXPECT_EQ(s.text(row, static_cast<int>(col), static_cast<int>(text.size())), text) << row;
  }
  EXPECT_EQ(s.text(9, 27, 28), "Thanks you for playing Tolv!");
  // Rows without text must be blank from edge to edge, so nothing of the pattern drawn by the
  // fixture may survive.
  for (int row : {8, 10, 13, 16, 19, 21, 22, 23, 24, 25}) {
    EXPECT_EQ(s.rowText(row), std::string(80, ' ')) << row;
  }
  // The cursor is back, at row 24, column 1.
  EXPECT_EQ(PeekBiosWord(bios::CursorPos), 23 << 8);
  EXPECT_EQ(PeekBiosWord(bios::CursorShape), ScreenInfo.CursorInitial);
  EXPECT_FALSE(std::filesystem::exists(TopTenFileName));  // nothing changed, nothing written
}

TEST_F(InfoExitTest, TheTopTenIsWrittenOnLeavingOnlyWhenItShouldBe) {
  struct Case {
    bool changed, file, demo, written;
  };
  // One case has everything in favour of writing, and each of the others turns a single condition
  // against it: nothing changed, the file option off, demo mode on.
  for (const Case& c : std::vector<Case>{{true, true, false, true},
                                         {false, true, false, false},
                                         {true, false, false, false},
                                         {true, true, true, false}}) {
    SCOPED_TRACE(std::to_string(c.changed) + std::to_string(c.file) + std::to_string(c.demo));
    // A file left by the preceding case would make the existence check pass without any write.
    std::filesystem::remove(TopTenFileName);
    TopTenTable[1] = {42, "Zub", " 3/05/1991"};
    TopTenChanged = c.changed;
    Options.TopTenFile = c.file;
    Options.DemoMode = c.demo;
    KitScenario* host = &s;
    ASSERT_TRUE(host->runCode([] { ExitScreen(); }));
    EXPECT_TRUE(host->exited());
    EXPECT_EQ(std::filesystem::exists(TopTenFileName), c.written);
  }
}

// A quit that arrives while a screen waits for input must still restore the keyboard flags and
// save the changed table, and the code it carries, 3, becomes the exit code.
TEST_F(InfoExitTest, AQuitRequestLeavesThroughTheExitPath) {
  SetKeyboardFlags(0x20);
  StartSession();
  SetKeyboardFlags(0x60);
  TopTenTable[1] = {42, "Zub", " 3/05/1991"};
  TopTenChanged = true;
  s.untilText(4, "Top Ten Scores!").quit(3);
  Run([] { ShowTopTen(1); });
  ASSERT_TRUE(s.exited());
  EXPECT_EQ(s.exitCode(), 3);
  EXPECT_EQ(GetKeyboardFlags(), 0x20);
  // Ten records of 24 bytes each, whether or not their lines are filled.
  EXPECT_EQ(ReadFile(TopTenFileName).size(), 240u);
  // The screen left behind is the exit screen, as after Esc and Yes.
  EXPECT_NE(s.rowText(9).find("Thanks you for playing"), std::string::npos) << s.dump();
}

// Each answered line takes three rows, the prompt, the message and a blank one, which is why the
// prompts are awaited on rows 2, 5, 8, 11 and 14. Mixed case and a longer word starting with ok
// are answered like any other input.
TEST_F(InfoExitTest, QuickHideAnswersEveryLineUntilExactlyOkOrOK) {
  const std::string dir = GetCurrentDir();
  ASSERT_EQ(dir.rfind("C:\\", 0), 0u);
  std::vector<std::string> rows;
  uint16_t shapeDuring = 0;
  uint8_t attrDuring = 0;
  s.untilAt(2, 1, dir + ">").type("dir").key(key::Enter);
  s.untilAt(5, 1, dir + ">").key(key::Enter);  // an empty line is answered too
  s.untilAt(8, 1, dir + ">").type("Ok").key(key::Enter);
  s.untilAt(11, 1, dir + ">").type("okay").key(key::Enter);
  // Taken at the fifth prompt, before the final ok, because QuickHide puts the old screen back
  // when it returns.
  s.untilAt(14, 1, dir + ">").call([&] {
    for (int r = 1; r <= 14; ++r) rows.push_back(s.rowText(r));
    shapeDuring = PeekBiosWord(bios::CursorShape);
    attrDuring = s.attrAt(1, 1);
  });
  s.type("ok").key(key::Enter);
  Run([] { QuickHide(); });
  EXPECT_TRUE(s.scriptDone());
  ASSERT_EQ(rows.size(), 14u);
  // Rows are read as full 80-column strings. The text must not be longer than that: 80 - t.size()
  // is unsigned and would wrap, so the current folder has to leave room for the longest typed
  // line.
  const auto pad = [](const std::string& t) { return t + std::string(80 - t.size(), ' '); };
  EXPECT_EQ(rows[0], pad(""));
  EXPECT_EQ(rows[1], pad(dir + ">dir"));
  EXPECT_EQ(rows[2], pad("Bad command or file name"));
  EXPECT_EQ(rows[3], pad(""));
  EXPECT_EQ(rows[4], pad(dir + ">"));
  EXPECT_EQ(rows[5], pad("Bad command or file name"));
  EXPECT_EQ(rows[7], pad(dir + ">Ok"));
  EXPECT_EQ(rows[8], pad("Bad command or file name"));
  EXPECT_EQ(rows[10], pad(dir + ">okay"));
  EXPECT_EQ(attrDuring, 0x07);  // light grey on black
  EXPECT_EQ(shapeDuring, ScreenInfo.CursorInitial);
  // Everything comes back, with the cursor hidden again.
  EXPECT_EQ(Screen(), before);
  EXPECT_EQ(PeekBiosWord(bios::CursorShape), 0x2000);
  EXPECT_EQ(LastKey, 0);

  // The second run shows that capitals are accepted too, and that the prompt begins at row 2 again
  // rather than where the first run stopped.
  s.untilAt(2, 1, dir + ">").type("OK").key(key::Enter);
  Run([] { QuickHide(); });
  EXPECT_TRUE(s.scriptDone());
  EXPECT_EQ(Screen(), before);
}

}  // namespace
}  // namespace tolv

#include "session/top_ten.hpp"

#include <filesystem>
#include <set>

#include "session_fixture.hpp"
#include "ui/boxes.hpp"

namespace tolv {
namespace {

class TopTenTest : public SessionTest {
 protected:
  // Seat 1 with name and total, offered to the table; the box it opens is closed with Enter.
  void Offer(const std::string& name, int16_t total) {
    Seat(1).Name = name;
    Seat(1).Total = total;
    s.untilText(4, "Top Ten Scores!").key(key::Enter);
    Run([] { EnterTopTen(1); });
  }
  void Fill(std::initializer_list<int16_t> scores) {
    int i = 1;
    for (int16_t sc : scores) TopTenTable[i++] = {sc, "P" + std::to_string(sc), " 1/01/1990"};
  }
  std::vector<int16_t> Scores() const {
    std::vector<int16_t> v;
    for (int i = 1; i <= 10; ++i) v.push_back(TopTenTable[i].Score);
    return v;
  }
};

TEST_F(TopTenTest, DateTextKeepsTheMonthsBlankAndTheDaysZero) {
  EXPECT_EQ(DateText(1991, 3, 5), " 3/05/1991");
  EXPECT_EQ(DateText(2024, 12, 31), "12/31/2024");
  EXPECT_EQ(TodayText(), " 3/05/1991");  // the headless calendar
}

TEST_F(TopTenTest, PlacesATotalAboveEqualScoresAndDropsLineTen) {
  // Empty table: even a total of 0 goes to line 1.
  Offer("Zub", 0);
  EXPECT_EQ(TopTenTable[1].Name, "Zub");
  EXPECT_TRUE(TopTenChanged);

  Fill({90, 80, 70, 60, 50, 40, 30, 20, 15, 10});
  Offer("Tarko", 70);
  EXPECT_EQ(Scores(), (std::vector<int16_t>{90, 80, 70, 70, 60, 50, 40, 30, 20, 15}));
  EXPECT_EQ(TopTenTable[3].Name, "Tarko");
  EXPECT_EQ(TopTenTable[4].Name, "P70");
  EXPECT_EQ(TopTenTable[3].Date, " 3/05/1991");
}

TEST_F(TopTenTest, ATotalBelowAllTenShowsNothing) {
  Fill({90, 80, 70, 60, 50, 40, 30, 20, 15, 10});
  Seat(1).Name = "Zub";
  Seat(1).Total = 9;
  Run([] { EnterTopTen(1); });  // no script: it must not wait
  EXPECT_FALSE(TopTenChanged);
  EXPECT_EQ(Scores(), (std::vector<int16_t>{90, 80, 70, 60, 50, 40, 30, 20, 15, 10}));
  EXPECT_EQ(Screen(), before);
}

TEST_F(TopTenTest, TheBoxShowsEveryLineAndLightsTheNewOne) {
  Fill({90, 80});
  Seat(1).Name = "Wimblest";
  Seat(1).Total = 85;
  std::vector<uint8_t> shown;
  s.untilText(4, "Top Ten Scores!").call([&] { shown = Screen(); }).key(key::Enter);
  Run([] { EnterTopTen(1); });
  ExpectCoveredRowsBack();
  EXPECT_EQ(LastKey, 0);

  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(TextIn(shown, 4, 23, 24), " ZNTOLV Top Ten Scores! ");
  EXPECT_EQ(TextIn(shown, 5, 22, 37), "      Score  Player         Date     ");
  EXPECT_EQ(AttrIn(shown, 5, 22), 0x7E);
  EXPECT_EQ(TextIn(shown, 7, 24, 2), " 2");
  EXPECT_EQ(AttrIn(shown, 7, 24), 0x0F);  // the lit line: white on black from column 22 to 58
  EXPECT_EQ(TextIn(shown, 7, 29, 3), " 85");
  EXPECT_EQ(TextIn(shown, 7, 35, 8), "Wimblest");
  EXPECT_EQ(TextIn(shown, 7, 47, 10), " 3/05/1991");
  EXPECT_EQ(AttrIn(shown, 7, 22), 0x0F);
  EXPECT_EQ(AttrIn(shown, 7, 58), 0x0F);
  EXPECT_EQ(AttrIn(shown, 7, 59), 0x7F);  // the frame
  EXPECT_EQ(TextIn(shown, 6, 24, 2), " 1");
  EXPECT_EQ(AttrIn(shown, 6, 24), 0x7E);
  EXPECT_EQ(AttrIn(shown, 6, 29), 0x70);
  EXPECT_EQ(TextIn(shown, 15, 24, 8), "10     0");
  EXPECT_EQ(shown[((16 - 1) * 80 + 21 - 1) * 2], 0xDB);  // bottom-left corner of 13 rows
  EXPECT_EQ(AttrIn(shown, 17, 22), 0x08);                // the shadow under it
}

TEST_F(TopTenTest, EnteredShownClearedSavedAndLoadedBackByteForByte) {
  Offer("Zub", 57);
  Offer("Tarko", 312);
  Offer("Quirp", 0);  // 0 enters below the others while lines are empty
  ASSERT_EQ(TopTenTable[1].Name, "Tarko");

  SaveTopTen();
  const std::vector<uint8_t> file = ReadFile(TopTenFileName);
  ASSERT_EQ(file.size(), 240u);
  // Line 1: 312 little-endian, "Tarko", the date.
  EXPECT_EQ(file[0], 312 & 0xFF);
  EXPECT_EQ(file[1], 312 >> 8);
  EXPECT_EQ(file[2], 5);
  EXPECT_EQ(std::string(file.begin() + 3, file.begin() + 8), "Tarko");
  EXPECT_EQ(file[13], 10);
  EXPECT_EQ(std::string(file.begin() + 14, file.begin() + 24), " 3/05/1991");
  EXPECT_EQ(file[24], 57);
  EXPECT_EQ(std::string(file.begin() + 27, file.begin() + 30), "Zub");
  EXPECT_EQ(file[48 + 2], 5);  // "Quirp" with score 0
  EXPECT_EQ(file[72 + 2], 0);  // empty lines: no name, no date
  EXPECT_EQ(file[72 + 13], 0);
  // Nothing but the table and its lock is left in the directory.
  std::set<std::string> entries;
  for (auto& e : std::filesystem::directory_iterator(".")) entries.insert(e.path().filename());
  EXPECT_EQ(entries, (std::set<std::string>{TopTenFileName, ".ZNTOLV.SCR.lock"}));

  // Alt-C, Yes: the table is empty and marked changed; the box shows the empty lines.
  TopTenChanged = false;
  s.untilText(4, "Top Ten Scores!").key(key::AltC).untilText("Clear TopTenScores?").key('y');
  s.untilAt(6, 35, "     ").key(key::Enter);
  Run([] { ShowTopTen(0); });
  EXPECT_TRUE(TopTenChanged);
  EXPECT_EQ(TopTenTable[1].Score, 0);
  ExpectCoveredRowsBack();

  LoadTopTen();
  EXPECT_EQ(TopTenTable[1].Name, "Tarko");
  EXPECT_EQ(TopTenTable[2].Score, 57);
  SaveTopTen();
  EXPECT_EQ(ReadFile(TopTenFileName), file);
}

TEST_F(TopTenTest, AltCAnsweredNoAndAClickInsideTheBox) {
  Fill({90});
  s.untilText(4, "Top Ten Scores!").key(key::AltC).untilText("Clear TopTenScores?");
  s.untilText(25, "-Point").key('n');
  s.untilAt(25, 33, "F1-Help").click(16, 59);  // bottom-right corner of the box
  Run([] { ShowTopTen(0); });
  EXPECT_FALSE(TopTenChanged);
  EXPECT_EQ(TopTenTable[1].Score, 90);
  EXPECT_EQ(LastKey, 0);
  ExpectCoveredRowsBack();
}

}  // namespace
}  // namespace tolv

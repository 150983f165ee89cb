#include "platform/console.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <random>

#include "hosts/headless/headless_host.hpp"
#include "platform/screen.hpp"

namespace tolv {
namespace {

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ThePc().host = nullptr;
    ResetPc(Adapter::Vga);
    ThePc().host = &host;
    DetectScreen();
  }
  void TearDown() override { ThePc().host = nullptr; }
  HeadlessHost host;
};

TEST_F(ConsoleTest, ExtendedKeysComeAsTwoBytes) {
  host.key(187).key('a').key(174);  // F1, a, Alt-C
  std::vector<int> bytes;
  try {
    for (int i = 0; i < 5; ++i) bytes.push_back(ReadKey());
  } catch (const ScenarioStop&) {
  }
  EXPECT_EQ(bytes, (std::vector<int>{0, 59, 'a', 0, 46}));
}

TEST_F(ConsoleTest, KeyPressedConsumesNothing) {
  host.key('x');
  while (!KeyPressed()) {
  }
  EXPECT_TRUE(KeyPressed());
  EXPECT_EQ(ReadKey(), 'x');
}

// A host that counts its pumps.
class CountingHost : public HeadlessHost {
 public:
  void pump(InputSink& in, int64_t deadlineMs, bool untilEvent) override {
    ++pumps;
    HeadlessHost::pump(in, deadlineMs, untilEvent);
  }
  int pumps = 0;
};

// An empty KeyPressed takes a virtual millisecond whether or not it reaches the host; it
// reaches it only when the script could go on or the machine changed.
TEST_F(ConsoleTest, EmptyKeyPollsKeepTheirTimeWithoutAPumpEach) {
  CountingHost counting;
  ThePc().host = &counting;
  counting.wait(300).key('k');
  const int64_t start = counting.now();
  int empty = 0;
  while (!KeyPressed()) ++empty;
  EXPECT_EQ(empty, 300);
  EXPECT_EQ(counting.now() - start, 301);
  EXPECT_LE(counting.pumps, 3);
  EXPECT_EQ(ReadKey(), 'k');

  // A change on the screen is shown at the next poll, and a step waiting for it goes on there.
  counting.untilText(1, "ready").key('r');
  int polls = 0;
  for (;; ++polls) {
    if (polls == 10) WriteAt(1, 1, 0x07, "ready");
    if (KeyPressed()) break;
  }
  EXPECT_EQ(polls, 10);
  EXPECT_EQ(counting.text(1, 1, 5), "ready");
  ThePc().host = &host;
}

// Quiet polls taken several at once count as as many single ones: the same time, the key found
// at the same poll; none are taken while a key waits or before the host has seen a change.
TEST_F(ConsoleTest, QuietPollsTakenTogetherCountAsSingleOnes) {
  CountingHost counting;
  ThePc().host = &counting;
  counting.wait(300).key('k');
  const int64_t start = counting.now();
  int empty = 0, together = 0;
  while (!KeyPressed()) {
    ++empty;
    if (TakeQuietPolls(4)) empty += 4, ++together;
  }
  EXPECT_EQ(empty, 300);
  EXPECT_GT(together, 50);
  EXPECT_EQ(counting.now() - start, 301);
  EXPECT_LE(counting.pumps, 3);
  EXPECT_FALSE(TakeQuietPolls(1));  // the key waits
  EXPECT_EQ(ReadKey(), 'k');

  counting.wait(100).key('n');
  EXPECT_FALSE(KeyPressed());
  EXPECT_TRUE(TakeQuietPolls(1));
  WriteAt(1, 1, 0x07, "x");
  EXPECT_FALSE(TakeQuietPolls(1));
  ThePc().host = &host;
}

TEST_F(ConsoleTest, DelaysFollowAbsoluteDeadlines) {
  const int64_t start = host.now();
  for (int i = 0; i < 1058; ++i) Delay(1);
  EXPECT_EQ(host.now() - start, 1058);
  Delay(1000);
  EXPECT_EQ(host.now() - start, 2058);
}

TEST_F(ConsoleTest, TypeAheadDuringADelayIsKept) {
  host.type("ab");
  Delay(500);
  Delay(500);
  EXPECT_EQ(ReadKey(), 'a');
  EXPECT_EQ(ReadKey(), 'b');
}

// The BIOS buffer holds 15 keys, an extended key (two bytes) counting as one; what comes while
// it is full is lost, and a key read makes room for one more.
TEST_F(ConsoleTest, TypeAheadKeepsFifteenKeys) {
  const auto drain = [] {
    std::vector<int> bytes;
    while (!ThePc().keyBytes.empty()) bytes.push_back(ReadKey());
    return bytes;
  };
  for (char c = 'a'; c <= 'p'; ++c) PcInput().keyEvent(static_cast<uint8_t>(c), 0);
  std::vector<int> want;
  for (char c = 'a'; c <= 'o'; ++c) want.push_back(c);
  EXPECT_EQ(drain(), want) << "the 16th key is not kept";

  for (char c = 'a'; c <= 'n'; ++c) PcInput().keyEvent(static_cast<uint8_t>(c), 0);
  PcInput().keyEvent(0, 59);  // F1, the 15th
  PcInput().keyEvent(0, 46);  // Alt-C, the 16th
  EXPECT_EQ(ReadKey(), 'a');
  PcInput().keyEvent('z', 0);  // room for one again
  PcInput().keyEvent('y', 0);
  want.assign({});
  for (char c = 'b'; c <= 'n'; ++c) want.push_back(c);
  want.insert(want.end(), {0, 59, 'z'});
  EXPECT_EQ(drain(), want);
}

TEST_F(ConsoleTest, ClockAndCalendarFollowVirtualTime) {
  uint16_t y, mo, d, wd, h, mi, s, hs;
  GetDate(y, mo, d, wd);
  EXPECT_EQ(y, 1991);
  EXPECT_EQ(mo, 3);
  EXPECT_EQ(d, 5);
  Delay(61500);
  GetTime(h, mi, s, hs);
  EXPECT_EQ(h, 10);
  EXPECT_EQ(mi, 1);
  EXPECT_EQ(s, 1);
}

TEST_F(ConsoleTest, IdlePollingSleepsToTheNextSecond) {
  // A poll loop that finds nothing advances the virtual clock in whole seconds, not busily.
  host.wait(400 * 1000);
  uint16_t h, m, s, hs, last = 99;
  int changes = 0;
  const int64_t start = host.now();
  int polls = 0;
  while (changes < 300) {
    GetTime(h, m, s, hs);
    ++polls;
    if (s != last) ++changes, last = s;
  }
  EXPECT_LT(polls, 300 * 6);
  EXPECT_GE(host.now() - start, 298 * 1000);
}

TEST_F(ConsoleTest, SpeakerLogRecordsTones) {
  SpeakerOn(600);
  Delay(5);
  SpeakerOff();
  ASSERT_EQ(host.speakerLog().size(), 1u);
  EXPECT_EQ(host.speakerLog()[0].hz, 600u);
  EXPECT_EQ(host.speakerLog()[0].lengthMs, 5);
}

TEST_F(ConsoleTest, RandomBelowStaysInRange) {
  SeedRandom();
  int seen[5] = {};
  for (int i = 0; i < 1000; ++i) {
    const uint16_t r = RandomBelow(5);
    ASSERT_LT(r, 5);
    ++seen[r];
  }
  for (int n : seen) EXPECT_GT(n, 100);
  EXPECT_EQ(RandomBelow(1), 0);
}

// A clock read months after the machine started seeds as a young one does, from the low bits
// of its product (the product once overflowed past 2^33 ms); the seeds stay those of earlier
// journals.
TEST_F(ConsoleTest, AClockPastFortyDaysSeedsTheGenerator) {
  for (const int64_t ms : {int64_t{0}, int64_t{123456789}, (int64_t{1} << 40) + 12345}) {
    host.setTime(ms);
    const LocalTime t = host.localTime();
    const uint32_t clock = static_cast<uint32_t>(ms) * 2654435761u;
    const uint32_t day = ((t.hour * 60 + t.minute) * 60 + t.second) * 100 + t.hundredths;
    std::mt19937 expected(day ^ clock);
    SeedRandom();
    EXPECT_EQ(ThePc().random(), expected()) << ms;
  }
}

// The draws are fixed numbers, whatever C++ library the program is built with: a journal made
// in the terminal plays the same game in the browser's build.
TEST_F(ConsoleTest, RandomBelowDrawsTheSameNumbersInEveryBuild) {
  ThePc().random.seed(1991);
  const struct {
    uint16_t n;
    uint16_t draws[4];
  } kCases[] = {{2, {1, 0, 0, 0}},
                {7, {3, 6, 1, 0}},
                {9, {3, 3, 8, 3}},
                {15, {2, 9, 2, 5}},
                {100, {23, 68, 71, 77}},
                {1000, {241, 289, 840, 732}},
                {65535, {54995, 55092, 7207, 52309}}};
  for (const auto& c : kCases) {
    for (uint16_t want : c.draws) EXPECT_EQ(RandomBelow(c.n), want) << "RandomBelow(" << c.n << ")";
  }
}

TEST_F(ConsoleTest, ExitProgramThrowsItsCode) {
  try {
    ExitProgram(3);
    FAIL();
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, 3);
  }
}

TEST_F(ConsoleTest, QuitRequestGoesThroughTheHandler) {
  int handled = -1;
  ThePc().onQuitRequest = [&](int code) { handled = code; };
  host.quit(143);
  try {
    for (;;) KeyPressed();
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, 143);
  }
  EXPECT_EQ(handled, 143);
  ThePc().onQuitRequest = nullptr;
}

TEST_F(ConsoleTest, ConsoleTextReadsALineWithEcho) {
  ConsoleColours(7, 0);
  ConsoleClear();
  ConsoleGotoXY(1, 2);
  ConsoleWrite("C:\\>");
  host.type("dirr").key(8).key(13);
  EXPECT_EQ(ConsoleReadLine(), "dir");
  EXPECT_EQ(ThePc().video[(80 + 4) * 2], 'd');
  EXPECT_EQ(ThePc().video[(80 + 7) * 2], ' ');
  EXPECT_EQ(CurrentFrame().cursorRow, 3);
}

TEST_F(ConsoleTest, MouseDriverCountsAndConverts) {
  Registers r;
  r.ax = 0;
  CallInterrupt(0x33, r);
  EXPECT_EQ(r.ax, 0xFFFF);
  r.ax = 7, r.cx = 0, r.dx = 632;
  CallInterrupt(0x33, r);
  r.ax = 8, r.cx = 0, r.dx = 192;
  CallInterrupt(0x33, r);
  PcInput().mouseEvent(80, 25, 1);
  r.ax = 3;
  CallInterrupt(0x33, r);
  EXPECT_EQ(r.bx, 1);
  EXPECT_EQ(r.cx, 632);
  EXPECT_EQ(r.dx, 192);
  r.ax = 1;
  CallInterrupt(0x33, r);
  EXPECT_TRUE(CurrentFrame().mouseVisible);
  r.ax = 1;
  CallInterrupt(0x33, r);  // the counter stops at 0
  r.ax = 2;
  CallInterrupt(0x33, r);
  EXPECT_FALSE(CurrentFrame().mouseVisible);
}

TEST_F(ConsoleTest, AQuickClickIsReadAsAPressThenARelease) {
  Registers r;
  r.ax = 0;
  CallInterrupt(0x33, r);
  PcInput().mouseEvent(10, 5, 1);  // press and release before the program looks
  PcInput().mouseEvent(10, 5, 0);
  PcInput().mouseEvent(11, 5, 2);  // and a right click after them
  PcInput().mouseEvent(11, 5, 0);
  std::vector<int> seen;
  for (int i = 0; i < 6; ++i) {
    r.ax = 3;
    PcInterrupt(0x33, r);
    seen.push_back(r.bx);
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 0, 2, 0, 0, 0}));
  EXPECT_EQ(r.cx, 80);  // the position is always the latest
}

TEST_F(ConsoleTest, CurrentDirIsADosPath) {
  const std::string dir = GetCurrentDir();
  EXPECT_EQ(dir.substr(0, 3), "C:\\");
  EXPECT_EQ(dir.find('/'), std::string::npos);
}

// Folder names are shown in the screen's characters, in capitals: letters the code page has in
// both cases are raised, what it lacks is a question mark.
TEST_F(ConsoleTest, CurrentDirShowsNamesInTheScreensCharacters) {
  char templ[] = "/tmp/tolv-dir-XXXXXX";
  ASSERT_NE(mkdtemp(templ), nullptr);
  const std::string base = templ;
  const std::string name = base + "/bj\u00f8rn \u00e5s\u00e9 \u00c5 \u00e0";  // bjørn åsé Å à
  ASSERT_EQ(mkdir(name.c_str(), 0700), 0);
  char* before = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(name.c_str()), 0);
  const std::string dir = GetCurrentDir();
  EXPECT_EQ(chdir(before), 0);
  free(before);
  rmdir(name.c_str());
  rmdir(base.c_str());
  std::string folder = base.substr(5);
  for (char& c : folder) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(dir, "C:\\TMP\\" + folder + "\\BJ?RN \x8FS\x90 \x8F \x85");
}

}  // namespace
}  // namespace tolv

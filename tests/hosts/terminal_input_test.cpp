// The terminal's bytes as the PC's keys and mouse events.
#include "hosts/terminal/terminal_input.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "support/decode_in_pieces.hpp"

namespace tolv {
namespace {

std::string Show(const std::vector<TerminalEvent>& events) {
  std::string s;
  for (const TerminalEvent& e : events) {
    if (!s.empty()) s += ' ';
    if (e.kind == TerminalEvent::Key) {
      s += e.ch ? std::to_string(e.ch) : "x" + std::to_string(e.scan);
    } else {
      s += "m" + std::to_string(e.x) + "," + std::to_string(e.y) + ":" + std::to_string(e.buttons);
    }
  }
  return s;
}

// Decodes bytes arriving in reads cut at the given offsets, then after the Esc delay.
std::string DecodeInPieces(const std::string& bytes, const std::vector<size_t>& cuts,
                           TerminalInput input) {
  return Show(tolv::DecodeInPieces(input, bytes, cuts));
}

// Decodes bytes as they would arrive in one read, then after the Esc delay; and checks that
// they give the same events cut in two at every offset, and read one byte at a time.
std::string Decode(const std::string& bytes, TerminalInput input = TerminalInput()) {
  std::string whole = DecodeInPieces(bytes, {}, input);
  std::vector<size_t> every;
  for (size_t cut = 1; cut < bytes.size(); ++cut) {
    every.push_back(cut);
    std::string split = DecodeInPieces(bytes, {cut}, input);
    if (split != whole) {
      ADD_FAILURE() << ::testing::PrintToString(bytes.substr(0, 60)) << " gives "
                    << whole.substr(0, 60) << " whole but " << split.substr(0, 60) << " cut at "
                    << cut;
      return whole;
    }
  }
  EXPECT_EQ(DecodeInPieces(bytes, every, input), whole)
      << ::testing::PrintToString(bytes.substr(0, 60)) << " read one byte at a time";
  return whole;
}

TEST(TerminalInput, KeysAsThePcCodesThem) {
  struct Case {
    const char* bytes;
    const char* events;  // x = extended key with that scan code
  } cases[] = {
      {"a", "97"},
      {"A1 ~", "65 49 32 126"},
      {"\r", "13"},
      {"\n", "13"},
      {"\t", "9"},
      {"\x7f", "8"},
      {"\x08", "8"},
      {"\x01", "1"},
      {"\033", "27"},
      {"\033\033", "27 27"},
      {"\033c", "x46"},  // Alt-C
      {"\033C", "x46"},
      {"\033q", "x16"},
      {"\0331", "x120"},
      {"\033[A\033[B\033[C\033[D", "x72 x80 x77 x75"},
      {"\033OA\033OB\033OC\033OD", "x72 x80 x77 x75"},
      {"\033[H\033[F\033OH\033OF\033[1~\033[4~\033[7~\033[8~", "x71 x79 x71 x79 x71 x79 x71 x79"},
      {"\033[5~\033[6~\033[2~\033[3~", "x73 x81 x82 x83"},
      {"\033OP\033OQ\033OR\033[11~\033[12~\033[13~\033[[A\033[[B\033[[C",
       "x59 x60 x61 x59 x60 x61 x59 x60 x61"},
      {"\033[21~\033[23~\033[24~", "x68 x133 x134"},
      {"\033[Z", "x15"},
      {"\033[1;5D\033[1;5C\033[5D\033[5C\033Od\033Oc\033O5D", "x115 x116 x115 x116 x115 x116 x115"},
      {"\033[1;5H\033[1;5F\033[5;5~\033[6;5~", "x119 x117 x132 x118"},
      {"\033[1;2A\033[1;2D", "x72 x75"},  // Shift-arrows are arrows
      {"\033[1;5P", "x94"},               // Ctrl-F1
      {"\033OM\033Oq", "13 49"},          // the keypad in application mode
      {"\xc3\xa9\xc3\x87\xe2\x96\x91", "130 128 176"},
      {"\xe2\x82\xac", ""},            // the euro sign has no code in code page 437
      {"\033[?1;2c\033[I\033[O", ""},  // replies and focus reports are no keys
      {"\033[200~", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Decode(c.bytes), c.events) << ::testing::PrintToString(std::string(c.bytes));
  }
}

// What a terminal sends back on its own or in answer to a query is never a key or a click.
TEST(TerminalInput, RepliesAndReportsAreSwallowedWhole) {
  const char* cases[] = {
      "\033]11;rgb:0000/0000/0000\033\\",  // colour replies, ended by ST or BEL
      "\033]10;rgb:ffff/ffff/ffff\a",
      "\033P>|tmux 3.4\033\\",  // XTVERSION
      "\033P1$r0m\033\\",       // DECRQSS
      "\033_Gi=1;OK\033\\",     // APC, PM, SOS
      "\033^x\033\\",
      "\033Xy\033\\",
      "\033]11;rgb:00",  // cut off when the wait ran out
      "\033[12;34R",     // a cursor position report
      "\033[?12;34R",
      "\033[>0;276;0c\033[?62;22c",  // device attributes
      "\033[8;25;80t\033[?2004;1$y\033[0n\033[?997;1n",
      "\033[?64;1;2;6;9;15;16;17;18;21;22;28c",      // longer than any key: dropped whole
      "\033[I\033[O",                                // focus in and out
      "\033[",                                       // the start of a sequence and nothing more
      "\033[1;2;3x",                                 // unknown finals
      "\033[<35;10;5M",                              // motion with no button: no press
      "\033[<0;10;5m",                               // a release with nothing down
      "\033[<128;5;5M\033[<129;5;5M\033[<128;5;5m",  // the extra buttons (back, forward)
      "\033[M\xa0%%",                                // the same in the X10 encoding
  };
  for (const char* c : cases) {
    // Only mouse events with no button down may come of them.
    std::string decoded = Decode(c);
    std::stringstream events(decoded);
    bool quiet = true;
    for (std::string e; events >> e;) quiet = quiet && e[0] == 'm' && e.ends_with(":0");
    EXPECT_TRUE(quiet) << ::testing::PrintToString(std::string(c)) << " gave " << decoded;
  }
  // Keys on either side of a reply still come through; Esc P alone is Alt-Shift-P.
  EXPECT_EQ(Decode("a\033]11;rgb:0/0/0\ab"), "97 98");
  EXPECT_EQ(Decode("\033P>|x\033\\\033[A"), "x72");
  EXPECT_EQ(Decode("\033]11;rgb\033[B"), "x80");  // an Esc breaks a string off
  EXPECT_EQ(Decode("\033P"), "x25");
  EXPECT_EQ(Decode("\033X"), "x45");
  EXPECT_EQ(Decode("\033[1;2R"), "x86");  // Shift-F3 keeps its row-1 form
}

// Broken or over-long input is dropped as a whole, the same however it is cut, and never takes
// the key after it.
TEST(TerminalInput, BrokenInputTakesNoKeyWithIt) {
  const std::string longCsi = "\033[" + std::string(40, '1') + "A";
  const std::string longString = "\033]11;" + std::string(5000, 'x');
  struct Case {
    std::string bytes;
    const char* events;
  } cases[] = {
      // 32 bytes are a key yet, 33 are noise.
      {"\033[" + std::string(26, '0') + "1;5D", "x115"},
      {"\033[" + std::string(27, '0') + "1;5Db", "98"},
      {longCsi + "b", "98"},
      {longCsi + "\033[A", "x72"},
      {"\033[" + std::string(40, '1') + "\r", "13"},  // broken off by Enter
      {"\033O" + std::string(40, '5') + "A\033[B", "x80"},
      {longString, ""},
      {longString + "\ab", "98"},
      {longString + "\033\\b", "98"},
      {longString + "\033[A", "x72"},
      {"\033]" + std::string(4093, 'x') + "\ab", "98"},  // 4,096 bytes end in time
      // Esc O and a byte that is no final letter: the byte is a key of its own.
      {"\033O\033[A", "x72"},
      {"\033O\r", "13"},
      {"\033O5\r", "13"},
      {"\033O", "x24"},  // alone it is Alt-O
      {"\033[[\033[A", "x72"},
      {"\033[1;\033[B", "x80"},
      // A broken UTF-8 character goes alone.
      {"\xc3"
       "a",
       "97"},
      {"\xe2\x96"
       "a",
       "97"},
      {"\xf0\x9f\x98\033[A", "x72"},
      {"\xc3\xc3\xa9", "130"},
      {"\xc0\xaf\xed\xa0\x80\xf5\x80", ""},  // overlong, a surrogate, above U+10FFFF
      {"\x80\xbfz", "122"},
      {"\xc3", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Decode(c.bytes), c.events) << ::testing::PrintToString(c.bytes.substr(0, 60));
  }
}

// Alt, Ctrl and Shift told in CSI-u or in xterm's modifyOtherKeys give the keys of the plain
// form: Alt-C (which clears the top ten) is Alt-C however the terminal sends it.
TEST(TerminalInput, KeysWithModifierParameters) {
  struct Case {
    const char* bytes;
    const char* events;
  } cases[] = {
      {"\033[99;3u", "x46"},
      {"\033[27;3;99~", "x46"},
      {"\033[99;4u\033[67;3u\033[99:67;3u\033[99;3:1u", "x46 x46 x46 x46"},
      {"\033[113;3u\033[49;3u\033[48;3u", "x16 x120 x129"},
      {"\033[97;5u\033[27;5;99~\033[64;5u", "1 3 x3"},
      {"\033[97u\033[97;2u\033[27;2;65~", "97 65 65"},
      {"\033[13u\033[9u\033[9;2u\033[27u\033[127u", "13 9 x15 27 8"},
      {"\033[46;3u\033[27;3;13~", "27 46 27 13"},  // Alt with a key that has no Alt code
      {"\033[233u\033[8364u\033[57399u", "130"},   // é; no euro, no keypad code of kitty's
      {"\033[;3u\033[27;3~", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Decode(c.bytes), c.events) << ::testing::PrintToString(std::string(c.bytes));
  }
}

TEST(TerminalInput, ReplySplitAcrossReadsWaits) {
  TerminalInput input;
  std::vector<TerminalEvent> events;
  for (const char* part : {"\033", "P>|tm", "ux 3.4\033", "\\x"}) {
    input.feed(part, std::strlen(part));
    input.decode(events);
  }
  EXPECT_EQ(Show(events), "120");
}

TEST(TerminalInput, EscapeSequenceSplitAcrossReadsWaits) {
  TerminalInput input;
  std::vector<TerminalEvent> events;
  input.feed("\033", 1);
  input.decode(events);
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(input.pending());
  input.feed("[1;5", 4);
  input.decode(events);
  EXPECT_TRUE(events.empty());
  input.feed("Dx", 2);
  input.decode(events);
  EXPECT_EQ(Show(events), "x115 120");
  EXPECT_FALSE(input.pending());

  // A UTF-8 character split in two.
  events.clear();
  input.feed("\xc3", 1);
  input.decode(events);
  EXPECT_TRUE(events.empty());
  input.feed("\xa9", 1);
  input.decode(events);
  EXPECT_EQ(Show(events), "130");
}

TEST(TerminalInput, LoneEscIsEscOnlyAfterTheDelay) {
  TerminalInput input;
  std::vector<TerminalEvent> events;
  input.feed("\033", 1);
  input.decode(events);
  EXPECT_EQ(Show(events), "");
  input.flush(events);
  EXPECT_EQ(Show(events), "27");
  // An unfinished sequence at the end of the delay is dropped, not typed.
  events.clear();
  input.feed("\033[1;", 4);
  input.flush(events);
  EXPECT_EQ(Show(events), "");
  EXPECT_FALSE(input.pending());
}

TEST(TerminalInput, SequencesOfTheTerminalDescriptionComeFirst) {
  TerminalInput input;
  input.addSequence("\033[[A", 0, 59);  // the Linux console's F1
  input.addSequence("\033Ow", 0, 115);  // a made-up Ctrl-Left
  input.addSequence("\x08", 8, 0);
  EXPECT_EQ(Decode("\033[[A\033Ow\x08", input), "x59 x115 8");
}

TEST(TerminalInput, MouseEncodings) {
  struct Case {
    const char* bytes;
    const char* events;
  } cases[] = {
      {"\033[<0;10;5M\033[<0;10;5m", "m10,5:1 m10,5:0"},
      {"\033[<2;1;1M\033[<2;1;1m", "m1,1:2 m1,1:0"},
      // Both buttons down, one let go: the other stays down.
      {"\033[<0;3;3M\033[<2;3;3M\033[<0;3;3m\033[<2;3;3m", "m3,3:1 m3,3:3 m3,3:2 m3,3:0"},
      {"\033[<0;3;3M\033[<32;4;3M\033[<35;9;9M\033[<0;4;3m", "m3,3:1 m4,3:1 m9,9:1 m4,3:0"},
      {"\033[<64;3;3M\033[<65;3;3M", ""},  // the wheel
      {"\033[<1;7;8M\033[<1;7;8m", "m7,8:4 m7,8:0"},
      {"\033[M !!\033[M#!!", "m1,1:1 m1,1:0"},  // X10: a release tells no button
      {"\033[M\"+,\033[M#+,", "m11,12:2 m11,12:0"},
      {"\033[32;100;30M\033[35;100;30M", "m100,30:1 m100,30:0"},  // urxvt
      {"\033[<0;200;60M", "m200,60:1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Decode(c.bytes), c.events) << ::testing::PrintToString(std::string(c.bytes));
  }
}

TEST(TerminalInput, Latin1WithoutUtf8) {
  EXPECT_EQ(Decode("\xe9", TerminalInput(false)), "130");
  EXPECT_EQ(Decode("\xe9", TerminalInput(true)), "");  // a broken UTF-8 byte
}

}  // namespace
}  // namespace tolv

/*
 * Checks the parsers for text that reaches the ssh door: user names, terminal types, locales,
 * base64, the users file and the answer passed to a session. Most tests are tables of accepted and
 * refused inputs, the refused ones often a single step away from a good one. KeyLine() builds key
 * lines for the users file tests, with its own base64 encoder, so that the decoder is not tested
 * against itself.
 */
#include "server/ssh_input.hpp"

#include <gtest/gtest.h>

namespace tolv {
namespace {

constexpr const char* kToken = "AbCdEfGhIjKlMnOpQr-_09";  // 22 characters of base64url

TEST(SshUser, TheNameSaysWhatToDo) {
  const std::string t = kToken;
  // Names match exactly, and at most one prefix may stand before a token. The last two rows keep
  // the length at 22 (11 + 1 + 10 and 21 + 1), so it is the zero byte and the non-ASCII byte that
  // get them refused.
  const struct {
    std::string user;
    SshAsk ask;
    std::string token;
  } cases[] = {
      {"new", SshAsk::New, ""},
      {t, SshAsk::Play, t},
      {"play-" + t, SshAsk::Play, t},
      {"watch-" + t, SshAsk::Watch, t},
      {"-" + t.substr(1), SshAsk::Play, "-" + t.substr(1)},  // a token may start with '-'
      {"New", SshAsk::Invalid, ""},
      {"new ", SshAsk::Invalid, ""},
      {"", SshAsk::Invalid, ""},
      {t.substr(1), SshAsk::Invalid, ""},        // 21 characters
      {t + "A", SshAsk::Invalid, ""},            // 23
      {t.substr(1) + "=", SshAsk::Invalid, ""},  // padding is no part of a token
      {t.substr(1) + "/", SshAsk::Invalid, ""},  // standard base64, not base64url
      {"watch-" + t.substr(1), SshAsk::Invalid, ""},
      {"watch" + t, SshAsk::Invalid, ""},
      {"watch-watch-" + t, SshAsk::Invalid, ""},
      {"play-watch-" + t, SshAsk::Invalid, ""},
      {"root", SshAsk::Invalid, ""},
      {t.substr(0, 11) + std::string(1, '\0') + t.substr(12), SshAsk::Invalid, ""},
      {t.substr(0, 21) + "\xc3", SshAsk::Invalid, ""},
  };
  for (const auto& c : cases) {
    const SshUser u = ParseSshUser(c.user);
    EXPECT_EQ(u.ask, c.ask) << c.user;
    // An invalid name leaves the token empty, so no part of it can be taken for one.
    EXPECT_EQ(u.token, c.token) << c.user;
  }
}

TEST(SshTerminalType, OnlyPlainNamesPass) {
  for (const char* ok : {"xterm", "xterm-256color", "vt100", "screen.xterm-256color",
                         "rxvt-unicode", "st-256color", "foot+base", "tmux-256color", "X"}) {
    EXPECT_TRUE(IsPlainTerminalName(ok)) << ok;
  }
  // A terminal type is used to find a terminfo file, so slashes, a leading dot and ".." must not
  // pass; blanks and shell characters are refused as well.
  for (const char* bad : {"", "../../tmp/evil", "/usr/share/terminfo/x/xterm", ".hidden", "-x",
                          "xterm 256", "xterm\n", "a..b", "x$(id)", "xterm;", "é"}) {
    EXPECT_FALSE(IsPlainTerminalName(bad)) << bad;
  }
  // 64 characters is the longest name that passes.
  EXPECT_TRUE(IsPlainTerminalName(std::string(64, 'a')));
  EXPECT_FALSE(IsPlainTerminalName(std::string(65, 'a')));
}

TEST(SshLocale, OnlySaneNamesPass) {
  for (const char* ok : {"C", "POSIX", "C.UTF-8", "en_US.UTF-8", "de_DE.utf8", "sr_RS@latin",
                         "ca_ES.UTF-8@valencia"}) {
    EXPECT_TRUE(IsSaneLocale(ok)) << ok;
  }
  for (const char* bad : {"", "/etc/passwd", "../x", "en US", "C;rm", ".UTF-8", "a..b", "C\n"}) {
    EXPECT_FALSE(IsSaneLocale(bad)) << bad;
  }
}

TEST(SshBase64, DecodesStrictly) {
  std::vector<uint8_t> out;
  ASSERT_TRUE(DecodeBase64("TWFu", out));
  EXPECT_EQ(std::string(out.begin(), out.end()), "Man");
  ASSERT_TRUE(DecodeBase64("TWE=", out));
  EXPECT_EQ(std::string(out.begin(), out.end()), "Ma");
  ASSERT_TRUE(DecodeBase64("TQ==", out));
  EXPECT_EQ(std::string(out.begin(), out.end()), "M");
  // "TR==" and "TWF=" have the right shape but carry bits that belong to no byte: R is 010001, and
  // of its six bits "M" uses the first two, so the other four must be zero, as in Q, 010000.
  for (const char* bad :
       {"", "TWF", "TWFu=", "TW=u", "TR==", "TWF=", "T===", "TWFu TWFu", "TW-u", "===="}) {
    EXPECT_FALSE(DecodeBase64(bad, out)) << bad;
  }
}

// A key line as ssh-keygen writes one (the blob opens with its type, then the key).
std::string KeyLine(const std::string& type, const std::string& comment = "") {
  // Each field is a four-byte big-endian length and then its bytes. The lengths passed to
  // std::string are needed because the literals begin with zero bytes. One byte holds the type's
  // size, which is enough for the short names used here.
  std::string blob = std::string("\0\0\0", 3) + static_cast<char>(type.size()) + type +
                     std::string("\0\0\0\x04keyz", 8);
  static const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string b64;
  for (size_t i = 0; i < blob.size(); i += 3) {
    // Three bytes make 24 bits, written as four groups of six; '=' stands for a byte that is not
    // there. The 23 bytes of an ssh-ed25519 blob give 32 characters, the last one '='.
    uint32_t g = static_cast<uint8_t>(blob[i]) << 16;
    if (i + 1 < blob.size()) g |= static_cast<uint8_t>(blob[i + 1]) << 8;
    if (i + 2 < blob.size()) g |= static_cast<uint8_t>(blob[i + 2]);
    b64 += a[g >> 18];
    b64 += a[(g >> 12) & 63];
    b64 += i + 1 < blob.size() ? a[(g >> 6) & 63] : '=';
    b64 += i + 2 < blob.size() ? a[g & 63] : '=';
  }
  return type + " " + b64 + (comment.empty() ? "" : " " + comment);
}

TEST(SshUsersFile, ReadsKeysAndSkipsCommentsAndBlankLines) {
  // Also covers indented lines, a CRLF ending, a comment with blanks in it and a last line without
  // a newline.
  const std::string text = "# players\n\n  " + KeyLine("ssh-ed25519", "zub@home") + "\r\n" +
                           KeyLine("ssh-rsa") + "\n\t# more\n" +
                           KeyLine("ecdsa-sha2-nistp256", "a b c");
  std::vector<SshAllowedKey> keys;
  std::string error;
  ASSERT_TRUE(ParseSshUsers(text, keys, error)) << error;
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[0].type, "ssh-ed25519");
  EXPECT_EQ(keys[1].type, "ssh-rsa");
  EXPECT_EQ(keys[2].type, "ecdsa-sha2-nistp256");
  // The decoded size: 4 for the length, 11 for "ssh-ed25519" and 8 for the key field.
  EXPECT_EQ(keys[0].blob.size(), 4 + 11 + 8u);
  // An empty text is a valid list of no keys, and the three keys from before are cleared.
  EXPECT_TRUE(ParseSshUsers("", keys, error) && keys.empty());
}

TEST(SshUsersFile, RefusesWhatIsNoPlainKeyWithItsLine) {
  const std::string good = KeyLine("ssh-ed25519");
  // Two rows hold valid base64 with wrong contents: in one the blob names another type than the
  // line does; in the other the last four characters are cut, leaving 21 bytes and so 2 of the 4
  // that the key field promises. Blank lines count towards the line number.
  const struct {
    std::string text, why;
  } cases[] = {
      {good + "\ncommand=\"/bin/sh\" " + good, "line 2: not a public key"},
      {good + "\nfrom=\"10.0.0.1\" " + good, "line 2: not a public key"},
      {"ssh-dss AAAA", "line 1: not a public key"},
      {"ssh-ed25519", "line 1: the key's base64"},
      {"ssh-ed25519 !!!!", "line 1: the key's base64"},
      {KeyLine("ssh-rsa").replace(0, 7, "ssh-ed25519"),
       "line 1: the key's base64"},  // type differs
      {"\n\n" + good.substr(0, good.size() - 4), "line 3: the key's base64"},
  };
  for (const auto& c : cases) {
    std::vector<SshAllowedKey> keys;
    std::string error;
    EXPECT_FALSE(ParseSshUsers(c.text, keys, error)) << c.text;
    EXPECT_TRUE(error.starts_with(c.why)) << error;
    EXPECT_TRUE(keys.empty());
  }
}

TEST(SshDoorAnswer, RoundTripsAndRefusesWhatIsMalformed) {
  SshDoorAnswer a;
  a.go = true;
  a.args = {"/usr/games/tolv", "--join=http://127.0.0.1:8080/#play-x"};
  a.env = {"TOLV_SECRET=s"};
  a.show = {"one", "", "  two"};
  a.back = {"come back", "later"};
  SshDoorAnswer b;
  ASSERT_TRUE(ParseSshDoorAnswer(FormatSshDoorAnswer(a), b));
  EXPECT_EQ(b.args, a.args);
  EXPECT_EQ(b.env, a.env);
  EXPECT_EQ(b.show, a.show);
  EXPECT_EQ(b.back, a.back);
  SshDoorAnswer no;
  no.refusal = "No such room.";
  ASSERT_TRUE(ParseSshDoorAnswer(FormatSshDoorAnswer(no), b));
  // b still held the accepted answer from above, so parsing has to reset go as well.
  EXPECT_FALSE(b.go);
  EXPECT_EQ(b.refusal, "No such room.");
  // An answer that says "go" needs at least one arg line, an env line needs a '=', and a refusal
  // is a single line.
  for (const char* bad : {"", "go", "go\nenv X=1", "go\narg", "go\nwhat x",
                          "go\nenv novalue\narg x", "gone\narg x", "no a\nb"}) {
    EXPECT_FALSE(ParseSshDoorAnswer(bad, b)) << bad;
  }
}

}  // namespace
}  // namespace tolv

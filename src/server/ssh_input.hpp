// What the SSH door reads from a client or an operator of its own: the user name (what the
// connection asks for), the terminal type and locale of the pty and environment requests, and
// the file of public keys allowed in.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tolv {

// The user name says what to do: "new" makes a room, a play token (bare or as "play-TOKEN")
// joins it, "watch-TOKEN" watches it. Anything else is Invalid.
enum class SshAsk { Invalid, New, Play, Watch };
struct SshUser {
  SshAsk ask = SshAsk::Invalid;
  std::string token{};  // the 22 characters of base64url, without "play-" or "watch-"
};
SshUser ParseSshUser(std::string_view user);

// True for a room token's shape: 22 characters of base64url (128 bits and no padding).
bool IsTokenShape(std::string_view token);

// A TERM value the door passes on: a plain terminfo name (letters and digits, then also
// "-+._"; at most 64 characters), never a path or anything a terminal library would read as one.
bool IsPlainTerminalName(std::string_view term);

// A locale name the door passes on as LANG: "C", "POSIX" or language[_TERRITORY][.codeset]
// [@modifier] in letters, digits and "_-.@", at most 64 characters, no path.
bool IsSaneLocale(std::string_view locale);

// One allowed key of the users file: its type and the key's blob (what the base64 decodes to).
struct SshAllowedKey {
  std::string type{};
  std::vector<uint8_t> blob{};
  bool operator==(const SshAllowedKey&) const = default;
};

// Reads a users file's text: one public key a line as ssh-keygen writes it ("TYPE BASE64
// [comment]"), blank lines and lines starting with '#' skipped. Options before the type (as an
// authorized_keys file may have) are refused: this door has no commands or forwarding to
// restrict, and passing them over would let a reader believe they hold. False with the line's
// number and the reason in error.
bool ParseSshUsers(std::string_view text, std::vector<SshAllowedKey>& keys, std::string& error);

// Standard base64 with padding, strictly (no spaces, no bits left over); false when it is not.
bool DecodeBase64(std::string_view text, std::vector<uint8_t>& out);

// The door's answer to what a connection asks for, as a packet of lines "KEY VALUE":
//   "go": "arg A" (an argument for the client program, the first one its path), "env N=V",
//   "show LINE" (shown, before the client starts, until a key), "back LINE" (lines shown when
//   the server goes away);
//   "no LINE": the one line the client is told before it is let go.
struct SshDoorAnswer {
  bool go = false;
  std::string refusal{};
  std::vector<std::string> args{}, env{}, show{};
  std::vector<std::string> back{};
};
std::string FormatSshDoorAnswer(const SshDoorAnswer& answer);
bool ParseSshDoorAnswer(std::string_view packet, SshDoorAnswer& answer);

}  // namespace tolv

/*
 * Checks and parses the text that the SSH side is given: user names, tokens, terminal and locale
 * names, the file of allowed keys, and the packets between the door and its session processes. The
 * functions keep no state and report bad input by their result. The key file goes line by line
 * through the base64 decoder and then a check that the decoded key names the same type as its
 * line. The formatter and the parser of door answers are two halves of one line format and must
 * change together.
 */
#include "ssh_input.hpp"

#include <algorithm>

namespace tolv {

namespace {

// ASCII only, whatever the locale, unlike the C library's isalnum.
bool IsAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// True for empty text, so callers check the length themselves.
bool AllOf(std::string_view s, bool (*ok)(char)) {
  return std::all_of(s.begin(), s.end(), ok);
}

// The key types ssh-keygen makes, and only those: a line of another type is a mistake.
constexpr std::string_view kKeyTypes[] = {
    "ssh-ed25519",
    "ecdsa-sha2-nistp256",
    "ecdsa-sha2-nistp384",
    "ecdsa-sha2-nistp521",
    "ssh-rsa",
    "sk-ssh-ed25519@openssh.com",
    "sk-ecdsa-sha2-nistp256@openssh.com",
};

// The error texts in ParseSshUsers spell out both limits; change them together.
constexpr size_t kMostUsersBytes = 1 << 20;
constexpr size_t kMostKeys = 10000;

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// The blob of an SSH public key is a run of strings (each with a 32-bit big-endian length) that
// fills it exactly: its type, then the key's own fields.
bool BlobNamesType(const std::vector<uint8_t>& blob, std::string_view type) {
  // An Ed25519 blob, for example, is 4 + 11 bytes for the type and 4 + 32 for the key, 51 in all.
  size_t at = 0, fields = 0;
  bool typeFits = false;
  while (at < blob.size()) {
    if (blob.size() - at < 4) return false;
    const size_t n = (size_t{blob[at]} << 24) | (size_t{blob[at + 1]} << 16) |
                     (size_t{blob[at + 2]} << 8) | size_t{blob[at + 3]};
    at += 4;
    // Compared with what is left, not added to at, so a huge length cannot overflow the sum.
    if (n > blob.size() - at) return false;
    if (fields++ == 0) {
      typeFits = n == type.size() && std::equal(type.begin(), type.end(), blob.begin() + at);
    }
    at += n;
  }
  // The type alone is not a key; at least one field must follow it.
  return typeFits && fields >= 2;
}

}  // namespace

// These characters include no space or newline, so a token fits into an ask or an answer line as
// it is.
bool IsTokenShape(std::string_view token) {
  return token.size() == 22 &&
         AllOf(token, [](char c) { return IsAlnum(c) || c == '-' || c == '_'; });
}

SshUser ParseSshUser(std::string_view user) {
  if (user == "new") return {SshAsk::New, {}};
  const auto tokenAfter = [&](std::string_view prefix, SshAsk ask) -> SshUser {
    if (!user.starts_with(prefix) || !IsTokenShape(user.substr(prefix.size()))) return {};
    return {ask, std::string(user.substr(prefix.size()))};
  };
  // Lengths keep the forms apart: a bare token has 22 characters, "play-" with one 27 and "watch-"
  // with one 28. A 22-character name starting with "play-" is therefore a bare token.
  if (IsTokenShape(user)) return {SshAsk::Play, std::string(user)};
  if (SshUser u = tokenAfter("play-", SshAsk::Play); u.ask != SshAsk::Invalid) return u;
  return tokenAfter("watch-", SshAsk::Watch);
}

// Without a slash, "..", or a leading '.' or '-', the name can neither lead out of a folder nor be
// read as an option.
bool IsPlainTerminalName(std::string_view term) {
  if (term.empty() || term.size() > 64 || !IsAlnum(term[0])) return false;
  return AllOf(term,
               [](char c) { return IsAlnum(c) || c == '-' || c == '+' || c == '.' || c == '_'; }) &&
         term.find("..") == std::string_view::npos;
}

// As for terminal names, but with '@' for modifiers such as sr_RS.UTF-8@latin, and without '+'.
bool IsSaneLocale(std::string_view locale) {
  if (locale.empty() || locale.size() > 64 || !IsAlnum(locale[0])) return false;
  return AllOf(locale,
               [](char c) { return IsAlnum(c) || c == '_' || c == '-' || c == '.' || c == '@'; }) &&
         locale.find("..") == std::string_view::npos;
}

// Strict: no blanks, full groups of four, padding only at the end. When it returns false, out may
// hold the bytes decoded so far.
bool DecodeBase64(std::string_view text, std::vector<uint8_t>& out) {
  out.clear();
  if (text.empty() || text.size() % 4 != 0) return false;
  size_t pad = 0;
  if (text.back() == '=') pad = text[text.size() - 2] == '=' ? 2 : 1;
  out.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    uint32_t group = 0;
    for (size_t j = 0; j < 4; ++j) {
      const char c = text[i + j];
      int v = 0;
      // A padding place must hold '=' and adds six zero bits; anywhere else '=' has no value and
      // fails.
      if (last && j >= 4 - pad) {
        if (c != '=') return false;
      } else if ((v = Base64Value(c)) < 0) {
        return false;
      }
      group = (group << 6) | static_cast<uint32_t>(v);
    }
    // Bits the padding leaves over must be zero: one text, one blob.
    if (last && pad == 1 && (group & 0xFF) != 0) return false;
    // "QQ==" gives 0x410000 and the single byte 0x41. "QR==" gives 0x411000, whose leftover bits
    // are not zero, so it is refused.
    if (last && pad == 2 && (group & 0xFFFF) != 0) return false;
    out.push_back(static_cast<uint8_t>(group >> 16));
    if (!last || pad < 2) out.push_back(static_cast<uint8_t>(group >> 8));
    if (!last || pad < 1) out.push_back(static_cast<uint8_t>(group));
  }
  return true;
}

// All or nothing: one bad line empties keys and fails the whole file. A file with only blank lines
// and comments succeeds with no keys.
bool ParseSshUsers(std::string_view text, std::vector<SshAllowedKey>& keys, std::string& error) {
  keys.clear();
  if (text.size() > kMostUsersBytes) {
    error = "the file is larger than 1 MiB";
    return false;
  }
  size_t lineNumber = 0;
  while (!text.empty()) {
    ++lineNumber;
    // Without a newline find gives npos; min turns that into the end of the text, so a last line
    // without one is read too.
    const size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    if (line.ends_with('\r')) line.remove_suffix(1);
    const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    while (!line.empty() && isBlank(line.front())) line.remove_prefix(1);
    while (!line.empty() && isBlank(line.back())) line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    const auto fail = [&](const std::string& why) {
      error = "line " + std::to_string(lineNumber) + ": " + why;
      keys.clear();
      return false;
    };
    const size_t typeEnd = std::min(line.find_first_of(" \t"), line.size());
    const std::string_view type = line.substr(0, typeEnd);
    if (std::find(std::begin(kKeyTypes), std::end(kKeyTypes), type) == std::end(kKeyTypes)) {
      return fail(
          "not a public key as ssh-keygen writes it (TYPE BASE64 [comment]; options are not "
          "taken)");
    }
    line.remove_prefix(typeEnd);
    while (!line.empty() && isBlank(line.front())) line.remove_prefix(1);
    // Whatever follows the base64 is the key's comment and is ignored. A line with only a type
    // leaves this empty, and DecodeBase64 refuses it.
    const std::string_view base64 =
        line.substr(0, std::min(line.find_first_of(" \t"), line.size()));
    SshAllowedKey key{std::string(type), {}};
    if (!DecodeBase64(base64, key.blob) || !BlobNamesType(key.blob, type)) {
      return fail("the key's base64 does not hold a " + std::string(type) + " key");
    }
    // Checked before adding, so 10000 keys pass and the next one fails.
    if (keys.size() == kMostKeys) return fail("more than 10000 keys");
    keys.push_back(std::move(key));
  }
  return true;
}

// One value a line, nothing escaped, so no value may hold a newline. An empty show line becomes
// "show " with its space, which the parser needs.
std::string FormatSshDoorAnswer(const SshDoorAnswer& a) {
  if (!a.go) return "no " + a.refusal;
  std::string out = "go";
  for (const std::string& s : a.args) out += "\narg " + s;
  for (const std::string& s : a.env) out += "\nenv " + s;
  for (const std::string& s : a.show) out += "\nshow " + s;
  for (const std::string& s : a.back) out += "\nback " + s;
  return out;
}

// On false, a may be partly filled and must not be used.
bool ParseSshDoorAnswer(std::string_view packet, SshDoorAnswer& a) {
  a = {};
  if (packet.starts_with("no ")) {
    a.refusal = std::string(packet.substr(3));
    return a.refusal.find('\n') == std::string::npos;
  }
  if (!packet.starts_with("go")) return false;
  a.go = true;
  packet.remove_prefix(2);
  while (!packet.empty()) {
    // Each line brings its newline in front, so "go" must be followed by one or by the end: "gone"
    // fails here.
    if (packet.front() != '\n') return false;
    packet.remove_prefix(1);
    const size_t end = std::min(packet.find('\n'), packet.size());
    const std::string_view line = packet.substr(0, end);
    packet.remove_prefix(end);
    // Only the first space splits, so values may hold spaces or be empty.
    const size_t space = line.find(' ');
    if (space == std::string_view::npos) return false;
    const std::string_view key = line.substr(0, space);
    std::string value(line.substr(space + 1));
    if (key == "arg") {
      a.args.push_back(std::move(value));
    } else if (key == "env" && value.find('=') != std::string::npos) {
      a.env.push_back(std::move(value));
    } else if (key == "show") {
      a.show.push_back(std::move(value));
    } else if (key == "back") {
      a.back.push_back(std::move(value));
    } else {
      return false;
    }
  }
  // A "go" without arguments names no program to run, so it is refused.
  return !a.args.empty();
}

}  // namespace tolv

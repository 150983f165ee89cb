// libFuzzer target for what the SSH door reads of its own: the first byte picks the reader (the
// user name, a TERM value, a locale, a users file, base64, the door's answer), the rest is its
// input. Whatever the bytes: a user name gives a token of a token's shape or none; a name the
// door passes on holds none of the characters that could make it a path or an option; every key
// of a users file names a known type; base64 that decodes encodes back to itself; an answer that
// reads writes back to the same packet.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "server/ssh_input.hpp"

namespace {

using namespace tolv;

void Check(bool ok) {
  if (!ok) std::abort();
}

std::string EncodeBase64(const std::vector<uint8_t>& b) {
  static const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < b.size(); i += 3) {
    uint32_t g = uint32_t{b[i]} << 16;
    if (i + 1 < b.size()) g |= uint32_t{b[i + 1]} << 8;
    if (i + 2 < b.size()) g |= b[i + 2];
    out += a[g >> 18];
    out += a[(g >> 12) & 63];
    out += i + 1 < b.size() ? a[(g >> 6) & 63] : '=';
    out += i + 2 < b.size() ? a[g & 63] : '=';
  }
  return out;
}

bool Plain(std::string_view s) {
  return !s.empty() && s.find_first_of("/ \t\n\r$;`'\"\\") == std::string_view::npos &&
         s.front() != '-' && s.front() != '.' && s.find("..") == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 6) {
    case 0: {
      const SshUser u = ParseSshUser(text);
      Check(u.ask == SshAsk::Invalid || u.ask == SshAsk::New ? u.token.empty()
                                                             : IsTokenShape(u.token));
      Check(u.ask != SshAsk::New || text == "new");
      break;
    }
    case 1:
      if (IsPlainTerminalName(text)) Check(Plain(text) && text.size() <= 64);
      break;
    case 2:
      if (IsSaneLocale(text)) Check(Plain(text) && text.size() <= 64);
      break;
    case 3: {
      std::vector<SshAllowedKey> keys;
      std::string error;
      if (ParseSshUsers(text, keys, error)) {
        for (const SshAllowedKey& k : keys)
          Check(!k.type.empty() && k.blob.size() > 4 + k.type.size());
      } else {
        Check(keys.empty() && (error.starts_with("line ") || text.size() > size_t{1} << 20));
      }
      break;
    }
    case 4: {
      std::vector<uint8_t> out;
      if (DecodeBase64(text, out)) Check(EncodeBase64(out) == text);
      break;
    }
    default: {
      SshDoorAnswer a, b;
      if (ParseSshDoorAnswer(text, a)) {
        Check(ParseSshDoorAnswer(FormatSshDoorAnswer(a), b));
        Check(FormatSshDoorAnswer(a) == FormatSshDoorAnswer(b));
      }
    }
  }
  return 0;
}

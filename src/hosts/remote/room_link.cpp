/*
 * Takes a room's link apart with plain string searches, from the scheme and fragment inwards to
 * the path and the address. The result is built in a local RoomLink, so the caller's link is
 * unchanged unless the whole text is accepted.
 */
#include "hosts/remote/room_link.hpp"

namespace tolv {

bool IsRoomToken(const std::string& token) {
  if (token.size() != 22) return false;
  for (const char c : token) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// error is filled with the general reason first, so each bare return false already has its
// message; success clears it.
bool ParseRoomLink(const std::string& text, RoomLink& link, std::string& error) {
  error =
      "'" + text.substr(0, 120) + "' is no room's link (http://HOST:PORT/#play-... or #watch-...)";
  if (text.starts_with("https://")) {
    error =
        "this client speaks plain http to the server itself, not https: give it the "
        "server's own address (its --listen or --public-url)";
    return false;
  }
  if (!text.starts_with("http://")) return false;
  const size_t hash = text.find('#');
  if (hash == std::string::npos) return false;
  const std::string fragment = text.substr(hash + 1);
  RoomLink l;
  if (fragment.starts_with("play-")) {
    l.token = fragment.substr(5);
  } else if (fragment.starts_with("watch-")) {
    l.token = fragment.substr(6);
    l.watch = true;
  } else {
    return false;
  }
  if (!IsRoomToken(l.token)) return false;
  const std::string rest = text.substr(7, hash - 7);
  const size_t slash = rest.find('/');
  const std::string authority = rest.substr(0, slash);
  std::string path = slash == std::string::npos ? "" : rest.substr(slash);
  while (!path.empty() && path.back() == '/') path.pop_back();
  // Only the server's own name may follow: /s/NAME.
  if (!path.empty()) {
    if (!path.starts_with("/s/") || path.size() == 3) return false;
    // A slash is not among the accepted characters, so a second path segment is refused.
    for (const char c : path.substr(3)) {
      const bool ok =
          (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
      if (!ok) return false;
    }
  }
  l.base = path;
  if (authority.empty() || authority.find('@') != std::string::npos) return false;
  if (authority.front() == '[') {  // an IPv6 address
    const size_t close = authority.find(']');
    if (close == std::string::npos) return false;
    l.host = authority.substr(1, close - 1);
    if (close + 1 < authority.size()) {
      if (authority[close + 1] != ':') return false;
      l.port = authority.substr(close + 2);
    }
  } else {
    // Without a colon the whole authority is the host and the port stays 80. A colon with nothing
    // after it gives an empty port, refused below.
    const size_t colon = authority.rfind(':');
    l.host = authority.substr(0, colon);
    if (colon != std::string::npos) l.port = authority.substr(colon + 1);
  }
  if (l.host.empty() || l.port.empty() || l.port.size() > 5 ||
      l.port.find_first_not_of("0123456789") != std::string::npos)
    return false;
  link = l;
  error.clear();
  return true;
}

}  // namespace tolv

// A room's link as the server gives it: http://HOST[:PORT][/s/NAME]/#play-TOKEN or #watch-TOKEN.
#pragma once
#include <string>

namespace tolv {

struct RoomLink {
  std::string host, port = "80";
  std::string base;  // the path before the fragment, without its last '/' ("" or "/s/NAME")
  std::string token;
  bool watch = false;
};

// False with the reason in error for anything else (https too: a client here speaks plain
// HTTP, to a server on this machine or its network).
bool ParseRoomLink(const std::string& text, RoomLink& link, std::string& error);

// A token as the server writes it: 22 characters of base64url.
bool IsRoomToken(const std::string& token);

}  // namespace tolv

// A client of a room: the terminal or window host turned around. It draws the frames the server
// sends, sounds its tones and sends what the player does; it connects again by itself, with
// backoff and the secret that makes it the same person, and says "Reconnecting..." meanwhile.
#pragma once
#include <string>

#include "hosts/remote/room_link.hpp"
#include "platform/host.hpp"

namespace tolv {

class TerminalHost;

// Plays or watches the room until it ends or the player leaves (a quit request: Ctrl-C, the
// window's close button; a watcher's Esc or Q too). secret: from an earlier WELCOME (or empty).
// The process's exit code; a refusal's line goes to stderr once the display is given back.
int JoinRoom(Host& display, TerminalHost* terminal, const RoomLink& link, const std::string& secret,
             const std::string& kind);

}  // namespace tolv

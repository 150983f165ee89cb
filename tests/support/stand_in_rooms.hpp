// Stand-in rooms for the SSH door's tests: a play token and a watch token that open a room, and
// the client run for a link as `program --join=LINK`, the owner's secret in SECRET.
#pragma once
#include <string>
#include <vector>

#include "server/ssh_door.hpp"

namespace tolv::test {

inline void StandInRooms(SshDoorRooms& rooms, const std::string& play, const std::string& watch,
                         const std::string& program) {
  rooms.lookUp = [play, watch](const std::string& t) {
    return t == play    ? SshDoorRooms::Token::Play
           : t == watch ? SshDoorRooms::Token::Watch
                        : SshDoorRooms::Token::None;
  };
  rooms.client = [program](const std::string& link, const std::string& secret,
                           std::vector<std::string>& args, std::vector<std::string>& env) {
    args = {program, "--join=" + link};
    if (!secret.empty()) env = {"SECRET=" + secret};
  };
}

}  // namespace tolv::test

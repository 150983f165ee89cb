// The speaker as a host plays it: the sound device is opened at the first tone, so a game with
// the sounds off (or volume 0) never touches it; without a device the game stays silent and one
// line says why after the screen is given back.
#pragma once
#include <string>
#include <utility>

#include "hosts/audio/sdl_speaker.hpp"

namespace tolv {

class HostSpeaker {
 public:
  // who names the host in the deferred message ("tolv", "window").
  explicit HostSpeaker(std::string who) : who_(std::move(who)) {}
  // volume 0..100 is the one the device is opened with at the first tone.
  void tone(unsigned hz, int volume);
  void close();
  bool isOpen() const { return open_; }

 private:
  SdlSpeaker device_;
  std::string who_;
  bool open_ = false, failed_ = false;
};

}  // namespace tolv

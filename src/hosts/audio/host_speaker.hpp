// The speaker as a host plays it: the sound device is opened at the first tone, so a game with
// the sounds off (or volume 0) never touches it; without a device the game stays silent and one
// line says why after the screen is given back.
#pragma once

#include "hosts/audio/sdl_speaker.hpp"

namespace tolv {

class HostSpeaker {
 public:
  // volume 0..100 is the one the device is opened with at the first tone.
  void tone(unsigned hz, int volume);
  void close();
  bool isOpen() const { return open_; }

 private:
  SdlSpeaker device_;
  bool open_ = false, failed_ = false;
};

}  // namespace tolv

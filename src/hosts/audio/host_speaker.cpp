/*
 * Passes tones to the sound device, opening it on demand and remembering a failed opening so that
 * it is tried and reported once.
 */
#include "hosts/audio/host_speaker.hpp"

#include <string>

#include "platform/console.hpp"

namespace tolv {

void HostSpeaker::tone(unsigned hz, int volume) {
  // A stop request (hz 0) does not open the device.
  if (!open_ && hz != 0 && !failed_ && volume > 0) {
    std::string error;
    open_ = device_.open(volume, error);
    if (!open_) {
      failed_ = true;  // silence from now on, never a failure
      DeferMessage("tolv: no sound: " + error);
    }
  }
  if (open_) device_.tone(hz);
}

void HostSpeaker::close() {
  if (open_) device_.close();
  open_ = false;
}

}  // namespace tolv

// The PC speaker on a real machine: the speaker's tones played through SDL's audio subsystem.
// Only the audio part of SDL is started, so the terminal needs no window; and SDL is loaded only
// when the speaker first opens, so the terminal program links none of it. The game keeps its own
// timing: it calls tone(hz), waits with its own delay, then tone(0).
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hosts/audio/tone_synth.hpp"

namespace tolv {

class SdlSpeaker {
 public:
  static constexpr int kDefaultVolume = 30;

  SdlSpeaker();
  ~SdlSpeaker();
  SdlSpeaker(const SdlSpeaker&) = delete;
  SdlSpeaker& operator=(const SdlSpeaker&) = delete;

  // Opens the audio device, loading SDL (the library file named) the first time. volume:
  // 0..100 (clamped); 0 loads nothing, opens no device and plays nothing. On failure returns
  // false with the reason in `error` (SDL's, or why SDL could not be loaded), and the speaker
  // stays silent.
  static constexpr const char* kSdlLibrary = "libSDL2-2.0.so.0";
  bool open(int volume, std::string& error, const char* library = kSdlLibrary);
  // 0 = off. Returns at once; ignored while not open.
  void tone(unsigned hz);
  void close();
  bool isOpen() const { return open_; }

  // For measurements: the device's sample rate and buffer length (0 while no device is open),
  // and the synthesizer, which dates each tone's first sample.
  int sampleRate() const { return rate_; }
  int bufferFrames() const { return frames_; }
  const ToneSynth& synth() const { return synth_; }
  // Keep the stretch of steady-clock time that each callback played, for up to `callbacks`
  // callbacks from the next open on; windows() gives those kept so far.
  struct Window {
    int64_t fromNs = 0, toNs = 0;
  };
  void keepWindows(size_t callbacks);
  std::vector<Window> windows() const;

  // Peak level of the square wave at a volume, 0..1 of full scale.
  static double Amplitude(int volume);

 private:
  static void Callback(void* self, uint8_t* stream, int length);

  bool open_ = false;
  uint32_t device_ = 0;
  int rate_ = 0, frames_ = 0;
  ToneQueue queue_;
  CallbackClock clock_;
  ToneSynth synth_;
  std::vector<Window> windows_;
  std::atomic<size_t> windowCount_{0};
};

}  // namespace tolv

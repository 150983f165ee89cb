// The speaker's sound, made inside the audio callback from the tones the game thread asks for.
// Every request carries the moment it was made and the callback plays it at the matching sample,
// so a tone lasts as long as the game held it, whatever the period of the callback: a 5 ms beep
// is 5 ms long, never dropped and never stretched to a whole buffer.
#pragma once
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace tolv {

struct ToneEvent {
  int64_t ns = 0;   // steady-clock time of the request
  unsigned hz = 0;  // 0 = off
};

// One producer (the game thread), one consumer (the audio callback), no locks.
class ToneQueue {
 public:
  static constexpr size_t kCapacity = 1024;

  void push(const ToneEvent& event);
  bool peek(ToneEvent& event) const;
  void pop();
  // True once after a push found the queue full: the consumer then drops what is queued and
  // takes `latestHz`, so a lost request can never leave a tone sounding.
  bool takeOverflow(unsigned& latestHz);
  // Forget everything; only while neither side runs.
  void clear();

 private:
  std::array<ToneEvent, kCapacity> ring_{};
  std::atomic<size_t> head_{0};  // next to read; written by the consumer
  std::atomic<size_t> tail_{0};  // next to write; written by the producer
  std::atomic<bool> overflow_{false};
  std::atomic<unsigned> latest_{0};
};

// Maps the arrival times of the audio callback onto the stretch of steady-clock time each buffer
// plays. A delay-locked loop smooths the callback's jitter and follows the device's real rate;
// the stretches join without gap or overlap, so no request is skipped or played twice.
class CallbackClock {
 public:
  // periodNs: the nominal buffer length; marginNs: how far behind "now" a stretch ends, so the
  // requests of an early callback's stretch have all been made.
  void start(int64_t periodNs, int64_t marginNs);
  void next(int64_t nowNs, int64_t& fromNs, int64_t& toNs);

 private:
  double period_ = 0, b_ = 0, c_ = 0;
  double t1_ = 0, e2_ = 0;  // predicted time of the next callback, filtered period
  int64_t margin_ = 0, end_ = 0;
  bool started_ = false;
};

// When the first sound of a tone was made: for the latency figure.
struct ToneOnset {
  int64_t requestNs = 0;   // when the tone was asked for
  int64_t callbackNs = 0;  // when the callback that made its first sample started
  int frame = 0;           // that sample's place in the callback's buffer
};

// Square wave with a short linear ramp at each edge (so short beeps don't click) and band-limited
// edges (so high tones don't alias into a buzz).
class ToneSynth {
 public:
  // amplitude: peak level, 0..1 of full scale.
  void start(int rate, double amplitude);
  // Fill `frames` samples that play the time [fromNs, toNs), taking due requests from `queue`.
  // callbackNs only dates the onsets.
  void render(int16_t* out, int frames, int64_t fromNs, int64_t toNs, ToneQueue& queue,
              int64_t callbackNs);

  // Onsets so far and the last one; readable from another thread.
  uint64_t onsetCount() const { return onsets_.load(std::memory_order_acquire); }
  ToneOnset lastOnset() const;

  static constexpr int kRampSamples = 16;
  // Late requests keep their spacing up to this much delay; beyond it they are played at once.
  static constexpr int64_t kMaxShiftNs = 250'000'000;

 private:
  void apply(const ToneEvent& event, int frame, int64_t callbackNs);
  int16_t sample();

  int rate_ = 48000;
  double amplitude_ = 0;
  double hz_ = 0, phase_ = 0;
  int gain_ = 0;  // 0..kRampSamples
  bool on_ = false;
  // Added to request times while a run of tones came in late, so the run keeps its timing.
  int64_t shift_ = 0;

  std::atomic<int64_t> onsetRequest_{0}, onsetCallback_{0};
  std::atomic<int> onsetFrame_{0};
  std::atomic<uint64_t> onsets_{0};
};

}  // namespace tolv

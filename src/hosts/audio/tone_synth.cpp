#include "hosts/audio/tone_synth.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tolv {

void ToneQueue::push(const ToneEvent& event) {
  latest_.store(event.hz, std::memory_order_relaxed);
  const size_t tail = tail_.load(std::memory_order_relaxed);
  if (tail - head_.load(std::memory_order_acquire) == kCapacity) {
    overflow_.store(true, std::memory_order_release);
    return;
  }
  ring_[tail % kCapacity] = event;
  tail_.store(tail + 1, std::memory_order_release);
}

bool ToneQueue::peek(ToneEvent& event) const {
  const size_t head = head_.load(std::memory_order_relaxed);
  if (head == tail_.load(std::memory_order_acquire)) return false;
  event = ring_[head % kCapacity];
  return true;
}

void ToneQueue::pop() {
  head_.store(head_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

bool ToneQueue::takeOverflow(unsigned& latestHz) {
  if (!overflow_.exchange(false, std::memory_order_acq_rel)) return false;
  head_.store(tail_.load(std::memory_order_acquire), std::memory_order_release);
  latestHz = latest_.load(std::memory_order_relaxed);
  return true;
}

void ToneQueue::clear() {
  head_.store(tail_.load());
  overflow_.store(false);
  latest_.store(0);
}

void CallbackClock::start(int64_t periodNs, int64_t marginNs) {
  period_ = static_cast<double>(periodNs);
  margin_ = marginNs;
  // A loop bandwidth of about 2 Hz: it settles within a few tenths of a second and a late or
  // early callback moves the timeline by a tenth of its error only.
  const double omega = 2 * std::numbers::pi * 2.0 * period_ / 1e9;
  b_ = std::numbers::sqrt2 * omega;
  c_ = omega * omega;
  started_ = false;
}

void CallbackClock::next(int64_t nowNs, int64_t& fromNs, int64_t& toNs) {
  const double now = static_cast<double>(nowNs);
  if (!started_ || std::abs(now - t1_) > 8 * period_) {
    // First callback, or the callback stalled: pick the timeline up again at "now". Requests of
    // the skipped time come in late and are played from here on with their spacing kept.
    t1_ = now + period_;
    e2_ = period_;
    toNs = nowNs - margin_;
    fromNs = toNs - static_cast<int64_t>(period_);
    if (started_) fromNs = std::max(fromNs, end_);
    started_ = true;
  } else {
    const double e = now - t1_;
    t1_ += b_ * e + e2_;
    e2_ += c_ * e;
    fromNs = end_;
    toNs = std::max(fromNs, static_cast<int64_t>(std::llround(t1_ - e2_)) - margin_);
  }
  end_ = toNs;
}

void ToneSynth::start(int rate, double amplitude) {
  rate_ = rate;
  amplitude_ = std::clamp(amplitude, 0.0, 1.0);
  hz_ = phase_ = 0;
  gain_ = 0;
  on_ = false;
  shift_ = 0;
}

ToneOnset ToneSynth::lastOnset() const {
  ToneOnset o;
  o.requestNs = onsetRequest_.load(std::memory_order_relaxed);
  o.callbackNs = onsetCallback_.load(std::memory_order_relaxed);
  o.frame = onsetFrame_.load(std::memory_order_relaxed);
  return o;
}

void ToneSynth::apply(const ToneEvent& event, int frame, int64_t callbackNs) {
  if (event.hz == 0) {
    on_ = false;
    return;
  }
  // Keep below a third of the rate: the edge correction needs a few samples per half wave.
  hz_ = std::min<double>(event.hz, rate_ / 3.0);
  if (!on_ && gain_ == 0) {
    phase_ = 0.25;  // mid-way up: the first sample already sounds
    onsetRequest_.store(event.ns, std::memory_order_relaxed);
    onsetCallback_.store(callbackNs, std::memory_order_relaxed);
    onsetFrame_.store(frame, std::memory_order_relaxed);
    onsets_.fetch_add(1, std::memory_order_release);
  }
  // A new pitch right after the last one goes on without a ramp: a count-up is one sound.
  on_ = true;
}

namespace {
// Correction of a unit step smeared over one sample on each side (polyBLEP).
double EdgeCorrection(double t, double dt) {
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1;
  }
  if (t > 1 - dt) {
    t = (t - 1) / dt;
    return t * t + t + t + 1;
  }
  return 0;
}
}  // namespace

int16_t ToneSynth::sample() {
  if (on_ && gain_ < kRampSamples) ++gain_;
  if (!on_ && gain_ > 0) --gain_;
  if (gain_ == 0) return 0;
  const double dt = hz_ / rate_;
  double v = phase_ < 0.5 ? 1.0 : -1.0;
  v += EdgeCorrection(phase_, dt);
  v -= EdgeCorrection(std::fmod(phase_ + 0.5, 1.0), dt);
  phase_ += dt;
  if (phase_ >= 1) phase_ -= 1;
  const double level = v * amplitude_ * gain_ / kRampSamples * 32767.0;
  return static_cast<int16_t>(std::lround(std::clamp(level, -32767.0, 32767.0)));
}

void ToneSynth::render(int16_t* out, int frames, int64_t fromNs, int64_t toNs, ToneQueue& queue,
                       int64_t callbackNs) {
  unsigned latestHz = 0;
  if (queue.takeOverflow(latestHz)) apply({fromNs, latestHz}, 0, callbackNs);

  ToneEvent next;
  bool have = queue.peek(next);
  if (!on_ && gain_ == 0) {
    // Silence: a late run is over, so the shift goes; only the silence before the next tone
    // gets shorter.
    shift_ = have ? std::max<int64_t>(0, fromNs - next.ns) : 0;
  } else if (have && next.ns + shift_ < fromNs) {
    shift_ = fromNs - next.ns;
  }
  if (shift_ > kMaxShiftNs) {
    // Far too late to keep the timing: take what is overdue now.
    while (have && next.ns < fromNs) {
      apply(next, 0, callbackNs);
      queue.pop();
      have = queue.peek(next);
    }
    shift_ = 0;
  }

  const double span = static_cast<double>(toNs - fromNs);
  for (int i = 0; i < frames; ++i) {
    const int64_t at = fromNs + static_cast<int64_t>(span * i / frames);
    while (have && next.ns + shift_ <= at) {
      apply(next, i, callbackNs);
      queue.pop();
      have = queue.peek(next);
    }
    out[i] = sample();
  }
}

}  // namespace tolv

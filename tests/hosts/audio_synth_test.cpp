// The speaker's synthesizer and callback clock, driven with made-up callback times: tones must
// sound exactly when and as long as they were asked for, whatever the buffer boundaries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "hosts/audio/sdl_speaker.hpp"
#include "hosts/audio/tone_synth.hpp"
#include "hosts/audio_analysis.hpp"

namespace tolv {
namespace {

using audio_test::Pitch;
using audio_test::PitchRuns;
using audio_test::Segments;

constexpr int kRate = 48000;
constexpr int kFrames = 256;
constexpr int64_t kPeriodNs = int64_t{kFrames} * 1'000'000'000 / kRate;
constexpr int64_t kMs = 1'000'000;
constexpr size_t kGap = 48;  // 1 ms of silence splits tones
constexpr double kAmplitude = 0.25;

struct Request {
  double ms;
  unsigned hz;
};

// Renders `totalMs` of time in buffers whose stretches follow each other exactly.
std::vector<int16_t> Render(const std::vector<Request>& requests, double totalMs,
                            int64_t startNs = 0) {
  ToneQueue queue;
  for (const Request& r : requests) queue.push({static_cast<int64_t>(r.ms * kMs), r.hz});
  ToneSynth synth;
  synth.start(kRate, kAmplitude);
  std::vector<int16_t> out;
  std::vector<int16_t> buffer(kFrames);
  for (int64_t from = startNs; from < static_cast<int64_t>(totalMs * kMs); from += kPeriodNs) {
    synth.render(buffer.data(), kFrames, from, from + kPeriodNs, queue, from);
    out.insert(out.end(), buffer.begin(), buffer.end());
  }
  return out;
}

double Ms(double samples) {
  return samples * 1000.0 / kRate;
}

TEST(ToneSynth, TonesStartAndLastAsRequestedAcrossBufferEdges) {
  struct Case {
    double startMs, lengthMs;
    unsigned hz;
  } cases[] = {
      {10.0, 5.0, 600},   // a cursor beep inside one buffer
      {5.2, 5.0, 2000},   // across the edge at 5.33 ms
      {20.0, 1.0, 3000},  // much shorter than a buffer
      {3.0, 100.0, 220},  // the editor's refusal tone, many buffers long
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.startMs);
    const auto s = Render({{c.startMs, c.hz}, {c.startMs + c.lengthMs, 0}}, c.startMs + 130);
    const auto segs = Segments(s, kGap);
    ASSERT_EQ(segs.size(), 1u);
    EXPECT_NEAR(Ms(segs[0].begin), c.startMs, 0.05);
    // The sound ends a ramp after the request to stop.
    EXPECT_NEAR(Ms(segs[0].end - segs[0].begin), c.lengthMs + Ms(ToneSynth::kRampSamples), 0.05);
    if (c.lengthMs >= 5) {
      EXPECT_NEAR(Pitch(s, segs[0], kRate), c.hz, c.hz * 0.005);
    }
  }
}

TEST(ToneSynth, EdgesRampAndLevelFollowsAmplitude) {
  const auto s = Render({{1.0, 500}, {41.0, 0}}, 50);
  const auto seg = Segments(s, kGap).at(0);
  const int peak = static_cast<int>(kAmplitude * 32767 + 0.5);
  int maxAbs = 0;
  for (int16_t v : s) maxAbs = std::max(maxAbs, std::abs(int{v}));
  EXPECT_NEAR(maxAbs, peak, 1);
  // The level grows from nothing over the first samples and fades to nothing over the last.
  for (size_t k = 0; k < ToneSynth::kRampSamples; ++k) {
    const int bound = peak * static_cast<int>(k + 1) / ToneSynth::kRampSamples + 1;
    EXPECT_LE(std::abs(s[seg.begin + k]), bound) << k;
    EXPECT_LE(std::abs(s[seg.end - 1 - k]), bound) << k;
  }
  EXPECT_NE(s[seg.begin], 0);
}

TEST(ToneSynth, CountUpIsOneRisingSoundWithoutDips) {
  // Ten points of the scoring count-up: each tone stops and the next starts right away, at the
  // same instant or a few microseconds later.
  std::vector<Request> requests;
  std::vector<double> pitches;
  for (int p = 1; p <= 10; ++p) {
    const double at = 2.0 + (p - 1) * 60.0;
    if (p > 1) requests.push_back({at + (p % 2) * 0.02, 0});
    requests.push_back({at + (p % 2) * 0.02 + 0.001, static_cast<unsigned>(100 + 2 * p)});
    pitches.push_back(100 + 2 * p);
  }
  requests.push_back({602.0, 0});
  const auto s = Render(requests, 620);
  const auto segs = Segments(s, 2);  // even two silent samples would be a gap
  ASSERT_EQ(segs.size(), 1u);
  EXPECT_NEAR(Ms(segs[0].end - segs[0].begin), 600.0 + Ms(ToneSynth::kRampSamples), 0.1);

  const auto runs = PitchRuns(s, segs[0], pitches, kRate);
  ASSERT_EQ(runs.size(), 10u);
  for (size_t k = 0; k < runs.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(runs[k].pitch, k);
    EXPECT_NEAR(runs[k].hz, pitches[k], pitches[k] * 0.005);
    // Runs are cut at half cycles, so a tone measures within half a cycle (< 5 ms) of 60 ms.
    if (k > 0 && k < 9) {
      EXPECT_NEAR(Ms(runs[k].end - runs[k].begin), 60.0, 5.0);
    }
  }
  // Full level between the ramps: the pitch changes never pass through silence.
  const int peak = static_cast<int>(kAmplitude * 32767);
  for (size_t i = segs[0].begin + ToneSynth::kRampSamples; i + 48 < segs[0].end - 48; i += 48) {
    int blockMax = 0;
    for (size_t j = i; j < i + 48; ++j) blockMax = std::max(blockMax, std::abs(int{s[j]}));
    ASSERT_GE(blockMax, peak - 1) << Ms(i);
  }
}

TEST(ToneSynth, LateRequestsKeepTheirSpacing) {
  // The first beep was asked for before the device had called back at all (the device opens on
  // the first tone): it must still be played, and still be 5 ms long; the later tone, after a
  // silence, sounds at its own time again.
  const auto s = Render({{-20.0, 600}, {-15.0, 0}, {40.0, 300}, {50.0, 0}}, 70);
  const auto segs = Segments(s, kGap);
  ASSERT_EQ(segs.size(), 2u);
  EXPECT_EQ(segs[0].begin, 0u);
  EXPECT_NEAR(Ms(segs[0].end - segs[0].begin), 5.0 + Ms(ToneSynth::kRampSamples), 0.05);
  EXPECT_NEAR(Ms(segs[1].begin), 40.0, 0.05);
  EXPECT_NEAR(Ms(segs[1].end - segs[1].begin), 10.0 + Ms(ToneSynth::kRampSamples), 0.05);
}

TEST(ToneSynth, FullQueueNeverLeavesAToneSounding) {
  ToneQueue queue;
  for (size_t i = 0; i < ToneQueue::kCapacity; ++i) queue.push({0, i % 2 ? 0u : 440u});
  queue.push({0, 880});  // lost: the queue is full
  queue.push({0, 0});    // lost too, but it is the state to end in
  ToneSynth synth;
  synth.start(kRate, kAmplitude);
  std::vector<int16_t> buffer(kFrames);
  for (int k = 0; k < 3; ++k)
    synth.render(buffer.data(), kFrames, k * kPeriodNs, (k + 1) * kPeriodNs, queue, 0);
  EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](int16_t v) { return v == 0; }));
  ToneEvent e;
  EXPECT_FALSE(queue.peek(e));
}

// Callback times like a real device's: a rate a little off the nominal one and jitter around it.
std::vector<int64_t> CallbackTimes(double periodNs, int64_t jitterNs, int count) {
  std::vector<int64_t> t;
  uint32_t seed = 12345;
  for (int k = 0; k < count; ++k) {
    seed = seed * 1664525u + 1013904223u;
    const int64_t jitter = static_cast<int64_t>(seed >> 8) % (2 * jitterNs + 1) - jitterNs;
    t.push_back(static_cast<int64_t>(k * periodNs) + jitter);
  }
  return t;
}

TEST(CallbackClock, StretchesJoinAndFollowTheDevicesRate) {
  const double realPeriod = kPeriodNs * 0.97;  // the disk driver runs about this fast
  const auto times = CallbackTimes(realPeriod, kMs, 400);
  CallbackClock clock;
  clock.start(kPeriodNs, kMs);
  int64_t lastTo = 0;
  for (size_t k = 0; k < times.size(); ++k) {
    int64_t from = 0, to = 0;
    clock.next(times[k], from, to);
    if (k > 0) {
      ASSERT_EQ(from, lastTo);
    }
    ASSERT_GE(to, from);
    if (k >= 100) {
      // Settled: each stretch ends about a margin before its callback would come without jitter.
      EXPECT_NEAR(static_cast<double>(to), k * realPeriod - kMs, 0.6 * kMs) << k;
      EXPECT_NEAR(static_cast<double>(to - from), realPeriod, 0.3 * kMs) << k;
    }
    lastTo = to;
  }
}

TEST(CallbackClock, PicksUpAfterAStallWithoutLosingABeep) {
  // The callback stalls for 100 ms, and a beep is asked for and ended during the stall: it is
  // played when the callback comes back, 5 ms long; a tone after that sounds at its own time.
  ToneQueue queue;
  ToneSynth synth;
  synth.start(kRate, kAmplitude);
  CallbackClock clock;
  clock.start(kPeriodNs, kMs);
  std::vector<int64_t> times;
  for (int k = 0; k < 40; ++k) times.push_back(k * kPeriodNs);
  const int64_t resume = 40 * kPeriodNs + 100 * kMs;
  for (int k = 0; k < 60; ++k) times.push_back(resume + k * kPeriodNs);
  queue.push({250 * kMs, 600});
  queue.push({255 * kMs, 0});
  const int64_t later = resume + 100 * kMs;
  queue.push({later, 400});
  queue.push({later + 20 * kMs, 0});
  std::vector<int16_t> out, buffer(kFrames);
  size_t resumeSample = 0;
  for (int64_t t : times) {
    if (t == resume) resumeSample = out.size();
    int64_t from = 0, to = 0;
    clock.next(t, from, to);
    synth.render(buffer.data(), kFrames, from, to, queue, t);
    out.insert(out.end(), buffer.begin(), buffer.end());
  }
  const auto segs = Segments(out, kGap);
  ASSERT_EQ(segs.size(), 2u);
  EXPECT_EQ(segs[0].begin, resumeSample);
  EXPECT_NEAR(Ms(segs[0].end - segs[0].begin), 5.0 + Ms(ToneSynth::kRampSamples), 0.1);
  // The stretch of the first callback after the stall ends a margin before it.
  EXPECT_NEAR(Ms(segs[1].begin - resumeSample), 100.0 + 1.0 + Ms(kFrames), 0.3);
  EXPECT_NEAR(Ms(segs[1].end - segs[1].begin), 20.0 + Ms(ToneSynth::kRampSamples), 0.1);
}

TEST(CallbackClock, JitteredCallbacksKeepToneLengths) {
  // A 5 ms beep and a 60 ms tone, rendered through a jittery device: lengths hold in the
  // device's own time (its rate differs from the nominal by the factor below).
  const double realPeriod = kPeriodNs * 1.02;
  const auto times = CallbackTimes(realPeriod, kMs / 2, 200);
  ToneQueue queue;
  for (const Request& r : std::vector<Request>{{500.0, 600}, {505.0, 0}, {600.0, 200}, {660.0, 0}})
    queue.push({static_cast<int64_t>(r.ms * kMs), r.hz});
  ToneSynth synth;
  synth.start(kRate, kAmplitude);
  CallbackClock clock;
  clock.start(kPeriodNs, kMs);
  std::vector<int16_t> out, buffer(kFrames);
  for (int64_t t : times) {
    int64_t from = 0, to = 0;
    clock.next(t, from, to);
    synth.render(buffer.data(), kFrames, from, to, queue, t);
    out.insert(out.end(), buffer.begin(), buffer.end());
  }
  const auto segs = Segments(out, kGap);
  ASSERT_EQ(segs.size(), 2u);
  const double scale = kPeriodNs / realPeriod;
  EXPECT_NEAR(Ms(segs[0].end - segs[0].begin), 5.0 * scale + Ms(ToneSynth::kRampSamples), 0.3);
  EXPECT_NEAR(Ms(segs[1].end - segs[1].begin), 60.0 * scale + Ms(ToneSynth::kRampSamples), 0.3);
  EXPECT_NEAR(Ms(segs[1].begin - segs[0].begin), 100.0 * scale, 0.3);
}

TEST(SdlSpeaker, VolumeSetsALevelThatGrowsWithTheSetting) {
  EXPECT_EQ(SdlSpeaker::Amplitude(0), 0.0);
  EXPECT_EQ(SdlSpeaker::Amplitude(-5), 0.0);
  EXPECT_EQ(SdlSpeaker::Amplitude(100), SdlSpeaker::Amplitude(250));
  EXPECT_LE(SdlSpeaker::Amplitude(100), 1.0);
  for (int v = 1; v <= 100; ++v) EXPECT_LT(SdlSpeaker::Amplitude(v - 1), SdlSpeaker::Amplitude(v));
}

}  // namespace
}  // namespace tolv

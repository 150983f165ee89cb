// Latency of the speaker: from tone(hz) to the audio callback that makes the tone's first
// sample, which the device takes as soon as the callback returns. Also shown: where that sample
// sits in the buffer, so the moment it is heard relative to the buffer's start.
//
// Uses the default audio device; where there is none, SDL's disk driver (which paces itself in
// real time like a device). The limit is 10 ms.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "hosts/audio/sdl_speaker.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5))];
}

double Mean(const std::vector<double>& v) {
  double sum = 0;
  for (double x : v) sum += x;
  return sum / static_cast<double>(v.size());
}

}  // namespace

int main() {
  constexpr int kTrials = 300;
  constexpr double kLimitMs = 10.0;

  tolv::SdlSpeaker speaker;
  std::string error;
  std::string driver = std::getenv("SDL_AUDIODRIVER") ? std::getenv("SDL_AUDIODRIVER") : "default";
  std::string diskFile;
  if (!speaker.open(tolv::SdlSpeaker::kDefaultVolume, error)) {
    std::printf("audio latency: no audio device (%s); using the disk driver\n", error.c_str());
    diskFile = "/tmp/bench_audio_latency_" + std::to_string(getpid()) + ".raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", diskFile.c_str(), 1);
    driver = "disk";
    if (!speaker.open(tolv::SdlSpeaker::kDefaultVolume, error)) {
      std::printf("audio latency: cannot open the disk driver either: %s\n", error.c_str());
      return 1;
    }
  }
  const int rate = speaker.sampleRate();
  const int frames = speaker.bufferFrames();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // let the callback clock settle

  std::mt19937 random(1);
  std::uniform_int_distribution<int> pauseUs(10'000, 30'000);  // lands at every buffer phase
  std::vector<double> callbackMs, sampleMs;
  int missed = 0;
  for (int trial = 0; trial < kTrials; ++trial) {
    const uint64_t before = speaker.synth().onsetCount();
    const auto start = Clock::now();
    speaker.tone(600);
    const auto deadline = start + std::chrono::milliseconds(200);
    while (speaker.synth().onsetCount() == before && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    std::this_thread::sleep_until(start + std::chrono::milliseconds(5));  // a 5 ms beep
    speaker.tone(0);
    if (speaker.synth().onsetCount() == before) {
      ++missed;
    } else {
      const tolv::ToneOnset o = speaker.synth().lastOnset();
      callbackMs.push_back((o.callbackNs - o.requestNs) / 1e6);
      sampleMs.push_back((o.callbackNs - o.requestNs) / 1e6 + o.frame * 1000.0 / rate);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(pauseUs(random)));
  }
  speaker.close();
  if (!diskFile.empty()) std::remove(diskFile.c_str());
  if (callbackMs.empty()) {
    std::printf("audio latency: no onset seen in %d tones\n", kTrials);
    return 1;
  }

  // Judged at the 99th percentile: a single stall of the audio thread on a busy machine is no
  // property of the speaker.
  const double p99 = Percentile(callbackMs, 0.99);
  std::printf(
      "audio latency (%s driver, %d Hz, %d-sample buffer = %.2f ms, %zu tones, %d missed)\n",
      driver.c_str(), rate, frames, frames * 1000.0 / rate, callbackMs.size(), missed);
  std::printf(
      "  tone() to callback making the first sample: mean %.2f ms, median %.2f, p99 %.2f, "
      "max %.2f ms (limit %.0f ms at p99: %s)\n",
      Mean(callbackMs), Percentile(callbackMs, 0.5), p99, Percentile(callbackMs, 1.0), kLimitMs,
      p99 <= kLimitMs && missed == 0 ? "ok" : "OVER");
  std::printf("  plus its place in the buffer: mean %.2f ms, max %.2f ms\n", Mean(sampleMs),
              Percentile(sampleMs, 1.0));
  return 0;
}

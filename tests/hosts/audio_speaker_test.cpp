// The speaker through SDL's real audio path, recorded by SDL's disk driver: what the game's
// tones sound like, read back from the samples.
//
// The sequence follows the game: a lazily opened first beep, a 200 Hz turn tone, a 600 Hz move
// beep and a count-up of ten points (102..120 Hz, 60 ms each, one after the other). The turn
// tone lasts 50 ms instead of the game's 5 ms: one cycle of 200 Hz is too little to measure its
// pitch within 2 %. The 600 Hz beeps keep the game's 5 ms (three cycles are enough).
//
// The disk driver paces itself with a sleep of whole milliseconds per buffer, so its time runs a
// few percent off the wall clock, and on a loaded machine its thread stalls now and then. The
// speaker follows the device's time, so lengths and silences are compared in that time: the
// moments the test asked for tones are placed in the recording through the stretch of time each
// callback played, as the speaker reports them.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "hosts/audio/sdl_speaker.hpp"
#include "hosts/audio_analysis.hpp"

namespace tolv {
namespace {

using audio_test::Pitch;
using audio_test::PitchRuns;
using audio_test::Segment;
using audio_test::Segments;
using Clock = std::chrono::steady_clock;

// Sets environment variables for one test and puts the old values back.
class ScopedEnv {
 public:
  void set(const char* name, const std::string& value) {
    const char* old = std::getenv(name);
    saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        unsetenv(it->first.c_str());
      }
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

std::vector<int16_t> ReadSamples(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<int16_t> s(bytes.size() / 2);
  std::memcpy(s.data(), bytes.data(), s.size() * 2);
  return s;
}

// The game's way of sounding a tone: on, its own wait, off. Returns the times of on and off.
struct Played {
  Clock::time_point on, off;
};
Played Sound(SdlSpeaker& speaker, unsigned hz, int ms) {
  Played p;
  p.on = Clock::now();
  speaker.tone(hz);
  std::this_thread::sleep_until(p.on + std::chrono::milliseconds(ms));
  p.off = Clock::now();
  speaker.tone(0);
  return p;
}

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// Where in the recording the moment `t` belongs, by the callbacks' own stretches of time.
double Position(const std::vector<SdlSpeaker::Window>& windows, int frames, Clock::time_point t) {
  const int64_t ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  for (size_t k = 0; k < windows.size(); ++k) {
    const SdlSpeaker::Window& w = windows[k];
    if (ns < w.toNs) {
      const double span = static_cast<double>(w.toNs - w.fromNs);
      const double into =
          span > 0 ? static_cast<double>(std::max<int64_t>(ns - w.fromNs, 0)) / span : 0.0;
      return (static_cast<double>(k) + into) * frames;
    }
  }
  return static_cast<double>(windows.size()) * frames;
}

// Records a short sequence of the game's tones through the real audio path and checks it.
void RecordAndCheckTones() {
  const std::string file = testing::TempDir() + "tolv_speaker_" + std::to_string(getpid()) + ".raw";
  ScopedEnv env;
  env.set("SDL_AUDIODRIVER", "disk");
  env.set("SDL_DISKAUDIOFILE", file);

  SdlSpeaker speaker;
  speaker.keepWindows(4000);
  std::string error;
  ASSERT_TRUE(speaker.open(SdlSpeaker::kDefaultVolume, error)) << error;
  ASSERT_TRUE(speaker.isOpen());
  const int rate = speaker.sampleRate();
  const int frames = speaker.bufferFrames();
  ASSERT_GT(rate, 0);
  EXPECT_GE(frames, 256);
  EXPECT_LE(frames, 512);

  // As the hosts do it: the device opens on the first tone, which is then played at once.
  const Played first = Sound(speaker, 600, 5);
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  const Played turn = Sound(speaker, 200, 50);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const Played move = Sound(speaker, 600, 5);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::vector<Played> count;
  std::vector<double> countHz;
  for (int point = 1; point <= 10; ++point) {
    countHz.push_back(point * 2 + 100);
    count.push_back(Sound(speaker, point * 2 + 100, 60));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  speaker.close();
  EXPECT_FALSE(speaker.isOpen());

  const std::vector<int16_t> s = ReadSamples(file);
  std::remove(file.c_str());
  const std::vector<SdlSpeaker::Window> windows = speaker.windows();
  // One buffer per callback, after any silence SDL wrote while the device was still paused.
  ASSERT_GE(s.size(), windows.size() * frames);
  const double lead = static_cast<double>(s.size() - windows.size() * frames);
  ASSERT_EQ(static_cast<size_t>(lead) % frames, 0u);
  const auto at = [&](Clock::time_point t) { return lead + Position(windows, frames, t); };
  const auto ms = [&](double samples) { return samples * 1000.0 / rate; };
  const double ramp = ms(ToneSynth::kRampSamples);
  // Milliseconds of the device's time between two moments of the test.
  const auto between = [&](Clock::time_point a, Clock::time_point b) { return ms(at(b) - at(a)); };

  const std::vector<Segment> segs = Segments(s, static_cast<size_t>(rate / 1000));
  ASSERT_EQ(segs.size(), 4u) << "first beep, turn tone, move beep, count-up";
  const Segment& firstSeg = segs[0];
  const Segment& turnSeg = segs[1];
  const Segment& moveSeg = segs[2];
  const Segment& countSeg = segs[3];
  const auto length = [&](const Segment& seg) { return ms(seg.end - seg.begin) - ramp; };
  const auto silence = [&](const Segment& a, const Segment& b) {
    return ms(b.begin - a.end) + ramp;
  };

  // The first beep, asked for before the device had called back, is there and whole.
  EXPECT_NEAR(Pitch(s, firstSeg, rate), 600, 600 * 0.02);
  EXPECT_NEAR(length(firstSeg), Ms(first.off - first.on), 3.0);

  EXPECT_NEAR(Pitch(s, turnSeg, rate), 200, 200 * 0.02);
  EXPECT_NEAR(ms(turnSeg.begin), ms(at(turn.on)), 10.0);
  EXPECT_NEAR(length(turnSeg), between(turn.on, turn.off), 10.0);
  EXPECT_NEAR(silence(turnSeg, moveSeg), between(turn.off, move.on), 10.0);
  EXPECT_NEAR(Pitch(s, moveSeg, rate), 600, 600 * 0.02);
  EXPECT_NEAR(length(moveSeg), between(move.on, move.off), 3.0);
  EXPECT_NEAR(silence(moveSeg, countSeg), between(move.off, count.front().on), 10.0);
  EXPECT_NEAR(length(countSeg), between(count.front().on, count.back().off), 10.0);

  // The count-up is one sound whose pitch steps up 2 Hz per point.
  const auto runs = PitchRuns(s, countSeg, countHz, rate);
  ASSERT_EQ(runs.size(), count.size());
  for (size_t k = 0; k < runs.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(runs[k].pitch, k);
    EXPECT_NEAR(runs[k].hz, countHz[k], countHz[k] * 0.02);
    if (k + 1 < runs.size()) {
      EXPECT_NEAR(ms(runs[k + 1].begin - runs[k].begin), between(count[k].on, count[k + 1].on),
                  10.0);
    }
  }
}

// The recording runs in real time: on a machine loaded far beyond its cores the audio thread
// can stall longer than the checks allow, which says nothing about the speaker. A failure must
// therefore repeat in three recordings before it counts; the last one's failures are reported.
TEST(SdlSpeakerDisk, RecordsTheGamesTonesAtTheirPitchAndLength) {
  for (int attempt = 1; attempt <= 3; ++attempt) {
    ::testing::TestPartResultArray results;
    {
      ::testing::ScopedFakeTestPartResultReporter reporter(
          ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
      RecordAndCheckTones();
    }
    if (results.size() == 0) return;
    if (attempt == 3) {
      for (int i = 0; i < results.size(); ++i) {
        const ::testing::TestPartResult& r = results.GetTestPartResult(i);
        ADD_FAILURE_AT(r.file_name() ? r.file_name() : "?", r.line_number()) << r.message();
      }
    }
  }
}

TEST(SdlSpeakerDisk, WithoutAudioOpenFailsAndTheSpeakerStaysSilent) {
  ScopedEnv env;
  env.set("SDL_AUDIODRIVER", "tolv-no-such-driver");
  SdlSpeaker speaker;
  std::string error;
  EXPECT_FALSE(speaker.open(SdlSpeaker::kDefaultVolume, error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(speaker.isOpen());
  speaker.tone(440);  // harmless
  speaker.tone(0);
  speaker.close();
  EXPECT_FALSE(speaker.isOpen());
}

TEST(SdlSpeakerDisk, WithoutTheSdlLibraryOpenFailsSayingWhichAndStaysSilent) {
  SdlSpeaker speaker;
  std::string error;
  EXPECT_FALSE(speaker.open(SdlSpeaker::kDefaultVolume, error, "libtolv-no-such-sdl.so.0"));
  EXPECT_NE(error.find("libtolv-no-such-sdl.so.0"), std::string::npos) << error;
  EXPECT_FALSE(speaker.isOpen());
  speaker.tone(440);  // harmless
  speaker.close();
  // The library that is there still loads afterwards.
  ScopedEnv env;
  env.set("SDL_AUDIODRIVER", "disk");
  env.set("SDL_DISKAUDIOFILE", "/dev/null");
  EXPECT_TRUE(speaker.open(SdlSpeaker::kDefaultVolume, error)) << error;
  speaker.close();
}

TEST(SdlSpeakerDisk, OpeningLeavesTheProgramsSignalsAlone) {
  ScopedEnv env;
  env.set("SDL_AUDIODRIVER", "disk");
  env.set("SDL_DISKAUDIOFILE", "/dev/null");
  struct sigaction before {
  }, during{};
  sigaction(SIGINT, nullptr, &before);
  SdlSpeaker speaker;
  std::string error;
  ASSERT_TRUE(speaker.open(SdlSpeaker::kDefaultVolume, error)) << error;
  for (int sig : {SIGINT, SIGTERM}) {
    sigaction(sig, nullptr, &during);
    EXPECT_EQ(during.sa_handler, before.sa_handler) << sig;
  }
  speaker.close();
}

TEST(SdlSpeakerDisk, VolumeZeroOpensNoDevice) {
  ScopedEnv env;
  env.set("SDL_AUDIODRIVER", "tolv-no-such-driver");  // a device would fail to open
  SdlSpeaker speaker;
  std::string error;
  EXPECT_TRUE(speaker.open(0, error));
  EXPECT_TRUE(speaker.isOpen());
  EXPECT_EQ(speaker.sampleRate(), 0);
  speaker.tone(440);
  speaker.close();
}

}  // namespace
}  // namespace tolv

// Reading tones back out of recorded samples: where sound starts and stops, and at what pitch.
#pragma once
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace tolv::audio_test {

struct Segment {
  size_t begin = 0, end = 0;  // first sounding sample, one past the last
};

// Runs of sound separated by at least `minGap` silent samples (a square wave's edges may pass
// through zero, so single zeros don't split a tone).
inline std::vector<Segment> Segments(const std::vector<int16_t>& s, size_t minGap) {
  std::vector<Segment> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && s[i] == 0) ++i;
    if (i == s.size()) break;
    Segment seg{i, i + 1};
    size_t zeros = 0;
    for (size_t j = i; j < s.size(); ++j) {
      if (s[j] == 0) {
        if (++zeros >= minGap) break;
      } else {
        zeros = 0;
        seg.end = j + 1;
      }
    }
    out.push_back(seg);
    i = seg.end;
    while (i < s.size() && i < seg.end + minGap && s[i] == 0) ++i;
  }
  return out;
}

// Zero crossings in [begin, end), both ways, at sub-sample precision: one per half cycle.
inline std::vector<double> Crossings(const std::vector<int16_t>& s, size_t begin, size_t end) {
  std::vector<double> out;
  for (size_t k = begin + 1; k < end; ++k) {
    const int a = s[k - 1], b = s[k];
    if ((a < 0 && b >= 0) || (a > 0 && b <= 0)) {
      out.push_back(static_cast<double>(k - 1) + a / static_cast<double>(a - b));
    }
  }
  return out;
}

// Mean frequency from the first to the last crossing; 0 if fewer than two.
inline double Pitch(const std::vector<double>& crossings, int rate) {
  if (crossings.size() < 2) return 0;
  return (crossings.size() - 1) * rate / (2 * (crossings.back() - crossings.front()));
}

inline double Pitch(const std::vector<int16_t>& s, Segment seg, int rate) {
  return Pitch(Crossings(s, seg.begin, seg.end), rate);
}

// A run of cycles nearest to one of the expected pitches.
struct PitchRun {
  size_t pitch = 0;  // index into the expected pitches
  double begin = 0;  // first crossing of the run (samples)
  double end = 0;    // first crossing of the next run, or the segment's end
  double hz = 0;     // measured
};

// Splits a continuous sound whose pitch steps through `expected` into runs by the length of
// each half cycle.
inline std::vector<PitchRun> PitchRuns(const std::vector<int16_t>& s, Segment seg,
                                       const std::vector<double>& expected, int rate) {
  const std::vector<double> c = Crossings(s, seg.begin, seg.end);
  std::vector<PitchRun> runs;
  std::vector<double> cycleStarts;
  auto finish = [&](double end) {
    if (runs.empty()) return;
    runs.back().end = end;
    runs.back().hz = Pitch(cycleStarts, rate);
  };
  for (size_t k = 1; k < c.size(); ++k) {
    const double hz = rate / (2 * (c[k] - c[k - 1]));
    size_t best = 0;
    for (size_t e = 1; e < expected.size(); ++e) {
      if (std::abs(expected[e] - hz) < std::abs(expected[best] - hz)) best = e;
    }
    if (runs.empty() || runs.back().pitch != best) {
      finish(c[k - 1]);
      runs.push_back({best, c[k - 1], 0, 0});
      cycleStarts.clear();
      cycleStarts.push_back(c[k - 1]);
    }
    cycleStarts.push_back(c[k]);
  }
  finish(static_cast<double>(seg.end));
  return runs;
}

}  // namespace tolv::audio_test

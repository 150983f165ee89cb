#include "session/top_ten_records.hpp"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "rules/state.hpp"

namespace tolv {

std::array<uint8_t, kTopTenFileBytes> EncodeTopTen(const TopTenLines& lines) {
  std::array<uint8_t, kTopTenFileBytes> bytes{};
  for (int i = 1; i <= 10; ++i) {
    uint8_t* r = bytes.data() + (i - 1) * kTopTenRecordBytes;
    const TopTenEntry& e = lines[i];
    const auto score = static_cast<uint16_t>(e.Score);
    r[0] = static_cast<uint8_t>(score & 0xFF);
    r[1] = static_cast<uint8_t>(score >> 8);
    const std::string name = Cut(e.Name, 10), date = Cut(e.Date, 10);
    r[2] = static_cast<uint8_t>(name.size());
    std::memcpy(r + 3, name.data(), name.size());
    r[13] = static_cast<uint8_t>(date.size());
    std::memcpy(r + 14, date.data(), date.size());
  }
  return bytes;
}

bool SoundTopTenRecord(const uint8_t* r) {
  const int score = static_cast<int16_t>(static_cast<uint16_t>(r[0] | (r[1] << 8)));
  if (score < 0 || score > kMaxGameScore || r[2] > 10 || r[13] > 10) return false;
  const std::string date(reinterpret_cast<const char*>(r + 14), r[13]);
  if (date.empty()) return true;
  // " 3/05/1991": read back as numbers, and written again the same.
  const auto digits = [&date](size_t from, size_t to, int& value) {
    value = 0;
    for (size_t i = from; i < to; ++i) {
      if (date[i] < '0' || date[i] > '9') return false;
      value = value * 10 + (date[i] - '0');
    }
    return from < to;
  };
  int month = 0, day = 0, year = 0;
  if (date.size() < 7 || date[2] != '/' || date[5] != '/' ||
      !digits(date[0] == ' ' ? 1 : 0, 2, month) || !digits(3, 5, day) ||
      !digits(6, date.size(), year)) {
    return false;
  }
  const std::chrono::year_month_day ymd{std::chrono::year{year},
                                        std::chrono::month{static_cast<unsigned>(month)},
                                        std::chrono::day{static_cast<unsigned>(day)}};
  return ymd.ok() && DateText(static_cast<uint16_t>(year), static_cast<uint16_t>(month),
                              static_cast<uint16_t>(day)) == date;
}

int DecodeTopTen(const uint8_t* bytes, size_t size, TopTenLines& lines, int* unsound) {
  for (TopTenEntry& e : lines) e = TopTenEntry{};
  const int records = static_cast<int>(std::min<size_t>(size / kTopTenRecordBytes, 10));
  int left = 0;
  for (int i = 1, line = 1; i <= records; ++i) {
    const uint8_t* r = bytes + (i - 1) * kTopTenRecordBytes;
    if (!SoundTopTenRecord(r)) {
      ++left;
      continue;
    }
    TopTenEntry& e = lines[line++];
    e.Score = static_cast<int16_t>(static_cast<uint16_t>(r[0] | (r[1] << 8)));
    e.Name.assign(reinterpret_cast<const char*>(r + 3), r[2]);
    e.Date.assign(reinterpret_cast<const char*>(r + 14), r[13]);
  }
  if (unsound) *unsound = left;
  return records;
}

TopTenLines MergeTopTen(const TopTenLines& seen, const TopTenLines& mine, const TopTenLines& file) {
  // A line of `seen` is found again in `mine` (among the lines not entered here) and in `file` in
  // the order it was read: a line held twice is then always found in its own place.
  const auto find = [&seen](const TopTenLines& lines, bool skipEntered) {
    std::array<int, 11> at{};
    int next = 1;
    for (int i = 1; i <= 10; ++i) {
      if (seen[i].Empty()) continue;
      for (int k = next; k <= 10; ++k) {
        if (!(skipEntered && lines[k].Entered) && lines[k] == seen[i]) {
          at[i] = k;
          next = k + 1;
          break;
        }
      }
    }
    return at;
  };
  const std::array<int, 11> inMine = find(mine, true), inFile = find(file, false);
  // A line read and no longer held was dropped here; a line held and never read, added here.
  std::array<bool, 11> held{}, gone{};
  for (int i = 1; i <= 10; ++i) {
    if (inMine[i] != 0) held[inMine[i]] = true;
    if (!seen[i].Empty() && inMine[i] == 0 && inFile[i] != 0) gone[inFile[i]] = true;
  }
  TopTenLines out{};
  for (int i = 1, n = 1; i <= 10; ++i) {
    if (!gone[i]) out[n++] = file[i];
  }
  // From the bottom up, so that of two equal totals the later one stays above, as it was entered.
  for (int j = 10; j >= 1; --j) {
    if (!held[j] && !mine[j].Empty()) PlaceInTopTen(out, mine[j]);
  }
  return out;
}

}  // namespace tolv

// The calendar and clock of the machine the game runs on, for the hosts that run in real time.
#pragma once
#include <chrono>
#include <ctime>

#include "platform/host.hpp"

namespace tolv {

inline LocalTime SystemLocalTime() {
  using namespace std::chrono;
  const auto wall = system_clock::now();
  const std::time_t secs = system_clock::to_time_t(wall);
  std::tm tm{};
  localtime_r(&secs, &tm);
  LocalTime lt;
  lt.year = tm.tm_year + 1900;
  lt.month = tm.tm_mon + 1;
  lt.day = tm.tm_mday;
  lt.weekday = tm.tm_wday;
  lt.hour = tm.tm_hour;
  lt.minute = tm.tm_min;
  lt.second = tm.tm_sec;
  lt.hundredths =
      static_cast<int>(duration_cast<milliseconds>(wall.time_since_epoch()).count() % 1000 / 10);
  return lt;
}

}  // namespace tolv

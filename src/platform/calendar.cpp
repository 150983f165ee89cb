/*
 * Converts between a calendar reading and a signed centisecond count by way of chrono's day
 * number, applying no time zone or summer time, so the second function restores any reading the
 * first accepts.
 */
#include "platform/calendar.hpp"

#include <chrono>

namespace tolv {

bool LocalToCentiseconds(const LocalTime& t, int64_t& cs) {
  using namespace std::chrono;
  // The day is checked before it meets chrono's day, which keeps it in a byte (2075 is 27).
  if (t.year < 1900 || t.year > 9999 || t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 ||
      t.hour < 0 || t.hour > 23 || t.minute < 0 || t.minute > 59 || t.second < 0 || t.second > 59 ||
      t.hundredths < 0 || t.hundredths > 99) {
    return false;
  }
  const year_month_day ymd{year{t.year}, month{static_cast<unsigned>(t.month)},
                           day{static_cast<unsigned>(t.day)}};
  // The range check lets day 31 through for every month; 31 April or 29 February 1900 is turned
  // away here.
  if (!ymd.ok()) return false;
  const sys_days d{ymd};
  // Sunday is 0; a negative weekday wraps to a huge unsigned value and fails too.
  if (weekday{d}.c_encoding() != static_cast<unsigned>(t.weekday)) return false;
  const int64_t days = d.time_since_epoch().count();
  cs = ((days * 24 + t.hour) * 60 + t.minute) * 6000 + t.second * 100 + t.hundredths;
  return true;
}

LocalTime CentisecondsToLocal(int64_t cs) {
  using namespace std::chrono;
  int64_t days = cs / 8640000, rest = cs % 8640000;
  // Division truncates toward zero, so a time before 1970 borrows a day: -1 becomes day -1 with
  // rest 8639999, 31 December 1969 at 23:59:59.99.
  if (rest < 0) rest += 8640000, --days;
  const sys_days d{std::chrono::days{days}};
  const year_month_day ymd{d};
  LocalTime t;
  t.year = static_cast<int>(ymd.year());
  t.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
  t.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
  t.weekday = static_cast<int>(weekday{d}.c_encoding());
  t.hour = static_cast<int>(rest / 360000);
  t.minute = static_cast<int>(rest / 6000 % 60);
  t.second = static_cast<int>(rest / 100 % 60);
  t.hundredths = static_cast<int>(rest % 100);
  return t;
}

}  // namespace tolv

// A clock reading and its count of centiseconds since 1 January 1970, both ways: the journal
// keeps readings as counts, the platform steps a reading on by a second, the headless host
// makes its readings from its virtual clock.
#pragma once
#include <cstdint>

#include "platform/host.hpp"

namespace tolv {

// False for a reading that is no date and time of years 1900 to 9999 (its weekday included).
bool LocalToCentiseconds(const LocalTime& t, int64_t& cs);
LocalTime CentisecondsToLocal(int64_t cs);

}  // namespace tolv

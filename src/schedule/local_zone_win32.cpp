#include <time.h>

#include <cstdint>

#include "schedule/schedule.h"

namespace schedule {
namespace {

// Days from 1970-01-01 to a proleptic Gregorian date.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + int64_t(doe) - 719468;
}

// The C runtime's struct tm has no offset field here; the offset is the
// local broken-down time read as if it were UTC, minus the moment.
class SystemZone final : public Zone {
 public:
  std::chrono::seconds offsetAt(Moment moment) const override {
    const time_t t = std::chrono::system_clock::to_time_t(moment);
    struct tm local {};
    if (localtime_s(&local, &t) != 0) return std::chrono::seconds(0);
    const int64_t day = daysFromCivil(local.tm_year + 1900, unsigned(local.tm_mon + 1), unsigned(local.tm_mday));
    const int64_t wall = day * 86400 + local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
    return std::chrono::seconds(wall - int64_t(t));
  }
};

}  // namespace

const Zone& localZone() {
  static const SystemZone kZone;
  return kZone;
}

}  // namespace schedule

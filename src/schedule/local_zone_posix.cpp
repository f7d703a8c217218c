/*
 * Answers offset queries by breaking the moment down with localtime_r and reading tm_gmtoff, the
 * seconds east of UTC with daylight saving included.
 */
#include <time.h>

#include "schedule/schedule.h"

namespace schedule {
namespace {

class SystemZone final : public Zone {
 public:
  std::chrono::seconds offsetAt(Moment moment) const override {
    const time_t t = std::chrono::system_clock::to_time_t(moment);
    struct tm local {};
    // A failed conversion counts as UTC.
    if (!localtime_r(&t, &local)) return std::chrono::seconds(0);
    return std::chrono::seconds(local.tm_gmtoff);
  }
};

}  // namespace

const Zone& localZone() {
  static const SystemZone kZone;
  return kZone;
}

}  // namespace schedule

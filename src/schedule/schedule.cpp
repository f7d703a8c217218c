#include "schedule/schedule.h"

#include <cstdint>
#include <optional>

#include "base/strings.h"

namespace schedule {
namespace {

using std::chrono::seconds;

constexpr int64_t kSecondsPerDay = 86400;
constexpr int kMinutesPerDay = 1440;
// Every zone on Earth lies within these offsets from UTC.
constexpr int64_t kMostBehind = -12 * 3600;
constexpr int64_t kMostAhead = 14 * 3600;

int64_t floorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

int64_t toSeconds(Moment m) { return std::chrono::floor<seconds>(m.time_since_epoch()).count(); }
Moment fromSeconds(int64_t s) { return Moment(seconds(s)); }

// Local wall-clock seconds since 1970-01-01 00:00 local.
int64_t localSeconds(const Zone& zone, int64_t utc) { return utc + zone.offsetAt(fromSeconds(utc)).count(); }

// The first second of local calendar day `day` (days since 1970-01-01): its
// midnight, or the end of the gap when the clocks jump over midnight. Local
// time only falls behind UTC-plus-offset where clocks go back, so a search
// between the extreme offsets finds it.
int64_t startOfDay(const Zone& zone, int64_t day) {
  const int64_t midnight = day * kSecondsPerDay;
  int64_t before = midnight - kMostAhead - 1;  // local time still on the day before
  int64_t after = midnight - kMostBehind;      // local time already on this day
  while (after - before > 1) {
    const int64_t mid = before + (after - before) / 2;
    if (localSeconds(zone, mid) >= midnight) {
      after = mid;
    } else {
      before = mid;
    }
  }
  return after;
}

std::optional<ClockTime> readClock(std::string_view text) {
  const size_t colon = text.find(':');
  if ((colon != 1 && colon != 2) || text.size() != colon + 3) return std::nullopt;
  int parts[2] = {0, 0};
  for (size_t i = 0; i < text.size(); ++i) {
    if (i == colon) continue;
    const char c = text[i];
    if (c < '0' || c > '9') return std::nullopt;
    int& part = parts[i < colon ? 0 : 1];
    part = part * 10 + (c - '0');
  }
  if (parts[0] > 23 || parts[1] > 59) return std::nullopt;
  return ClockTime{parts[0], parts[1]};
}

}  // namespace

ClockTime clockAt(Moment moment, const Zone& zone) {
  const int64_t local = localSeconds(zone, toSeconds(moment));
  const int64_t minute = floorDiv(local - floorDiv(local, kSecondsPerDay) * kSecondsPerDay, 60);
  return {int(minute / 60), int(minute % 60)};
}

Period Times::at(Moment t, const Zone& zone) const {
  const int64_t local = localSeconds(zone, toSeconds(t));
  const int64_t day = floorDiv(local, kSecondsPerDay);
  const int g = int((local - day * kSecondsPerDay) / 60);  // seconds do not count

  bool isDay = false;
  if (nightMinute >= dayMinute) {
    isDay = dayMinute <= g && g < nightMinute;  // never when both are equal
  } else {
    isDay = g >= dayMinute || g < nightMinute;  // the day runs across midnight
  }

  const std::chrono::minutes start(isDay ? nightMinute : dayMinute);
  Moment next = fromSeconds(startOfDay(zone, day)) + start;
  if (!(next > t)) next = fromSeconds(startOfDay(zone, day + 1)) + start;
  return {isDay ? kDay : kNight, next};
}

ClockTime parseClock(std::string_view text, int defaultMinutes) {
  if (auto clock = readClock(text)) return *clock;
  const int minutes = ((defaultMinutes % kMinutesPerDay) + kMinutesPerDay) % kMinutesPerDay;
  return {minutes / 60, minutes % 60};
}

std::string formatClock(ClockTime clock) { return base::sprintf("%02d:%02d", clock.hour, clock.minute); }

}  // namespace schedule

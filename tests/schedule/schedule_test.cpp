/*
 * Checks which period a moment falls in, when the next change comes, and how clock texts are
 * parsed, written and read from a moment. Hand-made zones with fixed shift moments replace the
 * system's time zone in the tables. Their rows hold local wall times: local() turns one into a
 * moment, Times::at() answers with a period, and wall() turns its next change back into text to
 * compare. One test switches the process's TZ variable and has to put it back, since later tests
 * share it.
 */
#include "schedule/schedule.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/strings.h"

namespace schedule {
namespace {

using std::chrono::seconds;

constexpr int64_t kHour = 3600;

// Seconds since 1970-01-01 00:00 of a proleptic Gregorian date and time.
int64_t civil(int y, int m, int d, int hh, int mm, int ss = 0) {
  // The year is counted from March, so January and February belong to the year before and a leap
  // day comes last, where it shifts no other day number.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 is the number of days from 1 March of year 0 to 1970-01-01. For that date itself the
  // era is 4 and doe is 135080, so 4 * 146097 + 135080 - 719468 gives 0.
  return (era * 146097 + doe - 719468) * 86400 + hh * 3600 + mm * 60 + ss;
}

// UTC plus `before` until the moment `change` (UTC), then plus `after`;
// optionally back to `before` from `back` on.
class ShiftZone final : public Zone {
 public:
  ShiftZone(int64_t before, int64_t change, int64_t after, int64_t back = INT64_MAX)
      : before_(before), change_(change), after_(after), back_(back) {}
  seconds offsetAt(Moment m) const override {
    const int64_t s = std::chrono::floor<seconds>(m.time_since_epoch()).count();
    return seconds(s >= change_ && s < back_ ? after_ : before_);
  }

 private:
  int64_t before_, change_, after_, back_;
};

// China: no daylight saving.
const ShiftZone kBeijing(8 * kHour, 0, 8 * kHour);
const ShiftZone kNewYorkWinter(-5 * kHour, 0, -5 * kHour);
// Central Europe in 2026: 02:00 → 03:00 on 29 March, 03:00 → 02:00 on 25 October.
const ShiftZone kBerlin(1 * kHour, civil(2026, 3, 29, 1, 0), 2 * kHour, civil(2026, 10, 25, 1, 0));
// Clocks jump from 00:00 to 01:00 on 1 November 2026: that day has no midnight.
const ShiftZone kMidnightGap(-3 * kHour, civil(2026, 11, 1, 3, 0), -2 * kHour);

// The moment a local wall time names (the earlier one when it is ambiguous).
Moment local(const Zone& zone, int y, int m, int d, int hh, int mm, int ss = 0) {
  const int64_t wall = civil(y, m, d, hh, mm, ss);
  // Both offsets around the wall time are tried, read far enough away to fall on either side of a
  // nearby shift. The earlier one goes first: 02:30 on 25 October 2026 in kBerlin gives +2 h and
  // 00:30 UTC, and the later 01:30 UTC is not tried.
  for (int64_t offset : {zone.offsetAt(Moment(seconds(wall - 14 * kHour))).count(),
                         zone.offsetAt(Moment(seconds(wall + 12 * kHour))).count()}) {
    const int64_t utc = wall - offset;
    // An offset counts only if it holds at the moment it leads to. In the spring gap neither does:
    // 02:30 on 29 March with +1 h is 01:30 UTC, where +2 h already applies, and with +2 h it is
    // 00:30 UTC, where +1 h still does.
    if (zone.offsetAt(Moment(seconds(utc))).count() == offset) return Moment(seconds(utc));
  }
  ADD_FAILURE() << "no such local time";
  return {};
}

// "2026-03-29 08:00" in the zone's wall-clock time.
std::string wall(const Zone& zone, Moment m) {
  const int64_t s = std::chrono::floor<seconds>(m.time_since_epoch()).count() + zone.offsetAt(m).count();
  int64_t days = s >= 0 ? s / 86400 : (s - 86399) / 86400;
  const int64_t rest = s - days * 86400;
  // Days to a civil date.
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t doe = days - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t mo = mp < 10 ? mp + 3 : mp - 9;
  const int64_t y = yoe + era * 400 + (mo <= 2);
  return base::sprintf("%04lld-%02lld-%02lld %02lld:%02lld", (long long)y, (long long)mo, (long long)d,
                       (long long)(rest / 3600), (long long)(rest % 3600 / 60));
}

struct AtCase {
  const char* name;
  const Zone* zone;
  const char* day;    // day start
  const char* night;  // night start
  int y, m, d, hh, mm, ss;
  std::string_view period;
  const char* next;  // local wall time
};

void checkAt(const AtCase& c) {
  Times times{parseClock(c.day, -1).minutes(), parseClock(c.night, -1).minutes()};
  const Moment now = local(*c.zone, c.y, c.m, c.d, c.hh, c.mm, c.ss);
  const Period p = times.at(now, *c.zone);
  EXPECT_EQ(p.name, c.period) << c.name;
  EXPECT_EQ(wall(*c.zone, p.next), c.next) << c.name;
  // Strictly later, also when now is itself a boundary: at 07:00:00 the next change is 19:00, not
  // the start just reached.
  EXPECT_GT(p.next, now) << c.name;
}

TEST(At, PeriodAndNextChange) {
  // With equal starts the day has no length, so it is night at 08:00 as well, yet the next change
  // is still the daily start; on that very minute it is tomorrow's.
  const AtCase cases[] = {
      {"before the day starts", &kBeijing, "07:00", "19:00", 2026, 6, 1, 6, 59, 0, kNight, "2026-06-01 07:00"},
      {"the day starts on the minute", &kBeijing, "07:00", "19:00", 2026, 6, 1, 7, 0, 0, kDay, "2026-06-01 19:00"},
      {"seconds do not count", &kBeijing, "07:00", "19:00", 2026, 6, 1, 18, 59, 59, kDay, "2026-06-01 19:00"},
      {"evening waits for tomorrow", &kBeijing, "07:00", "19:00", 2026, 6, 1, 19, 30, 0, kNight, "2026-06-02 07:00"},
      {"midnight is night", &kBeijing, "07:00", "19:00", 2026, 6, 1, 0, 0, 0, kNight, "2026-06-01 07:00"},
      {"year end", &kBeijing, "07:00", "19:00", 2026, 12, 31, 19, 30, 0, kNight, "2027-01-01 07:00"},
      {"local day, not the UTC day", &kNewYorkWinter, "07:00", "19:00", 2026, 1, 10, 22, 0, 0, kNight,
       "2026-01-11 07:00"},
      {"day across midnight, late", &kBeijing, "20:00", "07:00", 2026, 6, 1, 23, 0, 0, kDay, "2026-06-02 07:00"},
      {"day across midnight, early", &kBeijing, "20:00", "07:00", 2026, 6, 1, 3, 0, 0, kDay, "2026-06-01 07:00"},
      {"day across midnight, noon", &kBeijing, "20:00", "07:00", 2026, 6, 1, 12, 0, 0, kNight, "2026-06-01 20:00"},
      {"day across midnight ends", &kBeijing, "20:00", "07:00", 2026, 6, 1, 7, 0, 0, kNight, "2026-06-01 20:00"},
      {"day across midnight begins", &kBeijing, "20:00", "07:00", 2026, 6, 1, 20, 0, 0, kDay, "2026-06-02 07:00"},
      {"equal starts, before", &kBeijing, "08:00", "08:00", 2026, 6, 1, 7, 0, 0, kNight, "2026-06-01 08:00"},
      {"equal starts, on", &kBeijing, "08:00", "08:00", 2026, 6, 1, 8, 0, 0, kNight, "2026-06-02 08:00"},
      {"equal starts, after", &kBeijing, "08:00", "08:00", 2026, 6, 1, 9, 0, 0, kNight, "2026-06-02 08:00"},
      {"both at midnight", &kBeijing, "00:00", "00:00", 2026, 6, 1, 0, 0, 0, kNight, "2026-06-02 00:00"},
  };
  for (const AtCase& c : cases) checkAt(c);
}

TEST(At, NextChangeCountsElapsedTimeAcrossDaylightSaving) {
  // The period follows the wall clock, but the next change follows the time elapsed since the day
  // began. At 06:30 in autumn the clock is short of 07:00, so it is night, while seven elapsed
  // hours ended at 06:00; the next start is therefore tomorrow's.
  const AtCase cases[] = {
      // 23 hours that day: seven hours after midnight is 08:00 on the clock.
      {"spring, before the shift", &kBerlin, "07:00", "19:00", 2026, 3, 29, 1, 30, 0, kNight, "2026-03-29 08:00"},
      {"spring, the evening before", &kBerlin, "07:00", "19:00", 2026, 3, 28, 20, 0, 0, kNight, "2026-03-29 08:00"},
      {"spring, during the day", &kBerlin, "07:00", "19:00", 2026, 3, 29, 10, 0, 0, kDay, "2026-03-29 20:00"},
      {"summer, no shift", &kBerlin, "07:00", "19:00", 2026, 7, 1, 5, 0, 0, kNight, "2026-07-01 07:00"},
      // 25 hours that day: seven hours after midnight is 06:00 on the clock.
      {"autumn, before the shift", &kBerlin, "07:00", "19:00", 2026, 10, 25, 1, 0, 0, kNight, "2026-10-25 06:00"},
      {"autumn, past the elapsed start", &kBerlin, "07:00", "19:00", 2026, 10, 25, 6, 30, 0, kNight,
       "2026-10-26 07:00"},
      {"autumn, during the day", &kBerlin, "07:00", "19:00", 2026, 10, 25, 12, 0, 0, kDay, "2026-10-25 18:00"},
      // Without a midnight the day starts at 01:00, and the count with it.
      {"a day without midnight", &kMidnightGap, "07:00", "19:00", 2026, 11, 1, 5, 0, 0, kNight, "2026-11-01 08:00"},
      {"the evening before a missing midnight", &kMidnightGap, "07:00", "19:00", 2026, 10, 31, 21, 0, 0, kNight,
       "2026-11-01 08:00"},
  };
  for (const AtCase& c : cases) checkAt(c);
}

TEST(LocalZone, FollowsTheSystemTimeZone) {
  const char* saved = std::getenv("TZ");
  const std::string restore = saved ? saved : "";
  // In this notation the sign is reversed, so CET-1 is one hour ahead of UTC. The rules name the
  // last Sundays of March and October, 29 March and 25 October in 2026, the same shifts as
  // kBerlin.
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  tzset();

  const Zone& zone = localZone();
  EXPECT_EQ(zone.offsetAt(Moment(seconds(civil(2026, 1, 15, 12, 0)))).count(), 1 * kHour);
  EXPECT_EQ(zone.offsetAt(Moment(seconds(civil(2026, 7, 15, 12, 0)))).count(), 2 * kHour);
  // The same spring case as with the hand-made zone above.
  const Moment now = Moment(seconds(civil(2026, 3, 29, 0, 30)));  // 01:30 local
  const Period p = Times{420, 1140}.at(now);
  EXPECT_EQ(p.name, kNight);
  EXPECT_EQ(wall(zone, p.next), "2026-03-29 08:00");
  EXPECT_EQ(clockAt(p.next), (ClockTime{8, 0}));

  // An unset TZ is not the same as an empty one, so it is removed instead of set to an empty text.
  // The checks above are EXPECTs, which go on after a failure and so reach this.
  if (saved) {
    setenv("TZ", restore.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

TEST(Clock, ParseAcceptsOneOrTwoHourDigitsAndFallsBackOtherwise) {
  // Defaults are minutes of the day: 420 is 07:00 and 1140 is 19:00. Out of range they wrap by
  // 1440, so 1500 becomes 60, which is 01:00, and -30 becomes 1410, which is 23:30.
  struct Case {
    const char* text;
    int fallback;
    ClockTime want;
  } cases[] = {
      {"07:00", 1140, {7, 0}},
      {"7:30", 420, {7, 30}},
      {"0:05", 420, {0, 5}},
      {"00:00", 420, {0, 0}},
      {"23:59", 420, {23, 59}},
      {"19:00", 420, {19, 0}},
      // Everything else is the default.
      {"25:00", 420, {7, 0}},
      {"24:00", 1140, {19, 0}},
      {"07:60", 420, {7, 0}},
      {"07:5", 420, {7, 0}},
      {" 07:00", 420, {7, 0}},
      {"07:00 ", 420, {7, 0}},
      {"07:00\n", 420, {7, 0}},
      {"", 1140, {19, 0}},
      {"0700", 420, {7, 0}},
      {"07-00", 420, {7, 0}},
      {"+7:00", 420, {7, 0}},
      {"-1:00", 420, {7, 0}},
      {"007:00", 420, {7, 0}},
      {"07:000", 420, {7, 0}},
      {"7:3a", 420, {7, 0}},
      {":00", 420, {7, 0}},
      {"07:", 420, {7, 0}},
      {"07:00:00", 420, {7, 0}},
      {"\xef\xbc\x97:00", 420, {7, 0}},  // a full-width digit
      // A default outside the day wraps into it.
      {"x", 1500, {1, 0}},
      {"x", -30, {23, 30}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parseClock(c.text, c.fallback), c.want) << '"' << c.text << "\" default " << c.fallback;
  }
}

TEST(Clock, FormatWritesTwoDigitsAndReadsBack) {
  EXPECT_EQ(formatClock({7, 30}), "07:30");
  EXPECT_EQ(formatClock({0, 0}), "00:00");
  EXPECT_EQ(formatClock({23, 5}), "23:05");
  // Steps of 7 reach every minute value from 0 to 59. A text that failed to parse would read as
  // 23:59 from the default -1, and 1439 is no multiple of 7, so it cannot pass unnoticed.
  for (int minutes = 0; minutes < 1440; minutes += 7) {
    ClockTime clock{minutes / 60, minutes % 60};
    EXPECT_EQ(parseClock(formatClock(clock), -1), clock) << minutes;
  }
}

TEST(Clock, ClockAtReadsTheLocalWallClock) {
  EXPECT_EQ(clockAt(local(kBeijing, 2026, 6, 1, 23, 59, 59), kBeijing), (ClockTime{23, 59}));
  EXPECT_EQ(clockAt(local(kNewYorkWinter, 2026, 1, 10, 22, 0), kNewYorkWinter), (ClockTime{22, 0}));
  // 23:30 UTC on the last day of 1969 is -1800 seconds; eight hours more make 27000, which is
  // 07:30.
  EXPECT_EQ(clockAt(Moment(seconds(civil(1969, 12, 31, 23, 30))), kBeijing), (ClockTime{7, 30}));
}

}  // namespace
}  // namespace schedule

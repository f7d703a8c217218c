// Day and night periods by the clock: which one is in force at a moment,
// when it next changes, and the hours:minutes texts the settings keep.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace schedule {

using Moment = std::chrono::system_clock::time_point;

inline constexpr std::string_view kDay = "day";
inline constexpr std::string_view kNight = "night";

// The offset of local time from UTC at a moment. The local system zone in
// the program; tests bring zones with transitions where they want them.
class Zone {
 public:
  virtual ~Zone() = default;
  virtual std::chrono::seconds offsetAt(Moment moment) const = 0;
};

// The system's time zone, as the C library's local time reports it.
const Zone& localZone();

// A time of day; the store's day and night starts and the time inputs.
struct ClockTime {
  int hour = 0;    // 0 to 23
  int minute = 0;  // 0 to 59
  int minutes() const { return hour * 60 + minute; }
  friend bool operator==(const ClockTime&, const ClockTime&) = default;
};

// The hour and minute of `moment` in the zone's local time.
ClockTime clockAt(Moment moment, const Zone& zone = localZone());

struct Period {
  std::string_view name;  // kDay or kNight
  Moment next;            // when the other period begins
};

struct Times {
  int dayMinute = 0;    // start of the day period, minutes after local midnight
  int nightMinute = 0;  // start of the night period

  // The period in force at `t`. The day runs from DayMinute up to NightMinute,
  // across midnight when night starts earlier in the day; equal starts leave
  // no day at all. The next change is the other period's start counted as
  // elapsed time from local midnight, so on a day with a daylight-saving
  // shift it falls an hour off the wall-clock start.
  Period at(Moment t, const Zone& zone = localZone()) const;
};

// "7:30" or "07:30" (hour 0 to 23, two-digit minute, nothing around them);
// any other text gives `defaultMinutes` (minutes after midnight, taken
// modulo one day).
ClockTime parseClock(std::string_view text, int defaultMinutes);

// "07:30": both parts with two digits, as the settings write them.
std::string formatClock(ClockTime clock);

}  // namespace schedule

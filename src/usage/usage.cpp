#include "usage/usage.h"

#include <algorithm>
#include <limits>

#include "base/files.h"
#include "base/strings.h"
#include "schedule/schedule.h"

namespace usage {
namespace {

// Not `days`: that is also the tracker's member.
using CalendarDays = std::chrono::days;
using std::chrono::local_days;

local_days today(const Clock& now) { return std::chrono::floor<CalendarDays>(now()); }

// A counter read from a file may sit anywhere; stop at the top instead of
// overflowing into garbage.
int64_t addSaturating(int64_t total, int64_t add) {
  return total > std::numeric_limits<int64_t>::max() - add ? std::numeric_limits<int64_t>::max() : total + add;
}

}  // namespace

bool operator==(const Day& a, const Day& b) { return a.day == b.day && a.awake == b.awake && a.active == b.active; }

Clock systemClock() {
  return [] {
    const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    const auto offset = schedule::localZone().offsetAt(now);
    return std::chrono::local_seconds(now.time_since_epoch() + offset);
  };
}

std::string dateText(local_days date) {
  const std::chrono::year_month_day ymd(date);
  return base::sprintf("%04d-%02u-%02u", int(ymd.year()), unsigned(ymd.month()), unsigned(ymd.day()));
}

Tracker open(std::string path, Clock now, base::DataFile::Steps steps) {
  base::removeLeftovers(base::dirName(path), kTempPrefix, base::kLeftoverAge);
  Tracker tracker{std::move(path), {}, std::move(now), base::DataFile(std::move(steps))};
  // A missing file is an empty history, not an error; one that does not open
  // is one too, and the first save sets it aside.
  if (auto text = tracker.file.read(tracker.path, kMaxFileBytes); text && *text) {
    if (base::Result<Days> days = parseDays(**text))
      tracker.days = std::move(*days);
    else
      tracker.file.markUnusable();
  }
  return tracker;
}

void Tracker::record(bool awake, std::chrono::nanoseconds idle) {
  if (!awake) return;
  const std::string key = dateText(today(now));
  Day& day = days[key];
  day.day = key;
  day.awake = addSaturating(day.awake, kSampleSeconds);
  if (idle < kActiveIdleLimit) day.active = addSaturating(day.active, kSampleSeconds);
  // Date texts sort as dates, so the oldest are at the front; a key that is
  // not a date just takes its place in text order. Today's entry is never
  // the one dropped, even when the file holds dates after it (a clock that
  // once ran ahead).
  for (auto it = days.begin(); days.size() > kRetainedDays;) {
    if (it->first == key)
      ++it;
    else
      it = days.erase(it);
  }
  // Silent: the next sample, 30 s later, writes the whole file again.
  (void)save();
}

std::vector<Day> Tracker::recent(int n) const {
  std::vector<Day> recent;
  if (n <= 0) return recent;
  recent.reserve(size_t(n));
  const local_days last = today(now);
  for (int i = 0; i < n; ++i) {
    Day day{dateText(last + CalendarDays(i - n + 1))};
    if (auto it = days.find(day.day); it != days.end()) {
      day.awake = it->second.awake;
      day.active = it->second.active;
    }
    recent.push_back(std::move(day));
  }
  return recent;
}

base::Error Tracker::save() {
  if (file.pending()) {
    auto again = file.read(path, kMaxFileBytes, false);
    if (again && *again) {
      if (base::Result<Days> earlier = parseDays(**again)) {
        // The file's counts came before this run's: the two add up.
        for (auto& [key, day] : *earlier) {
          Day& counted = days[key];
          counted.day = day.day;
          counted.awake = addSaturating(counted.awake, std::max<int64_t>(day.awake, 0));
          counted.active = addSaturating(counted.active, std::max<int64_t>(day.active, 0));
        }
      } else {
        file.markUnusable();
      }
    }
  }
  auto text = encodeDays(days);
  if (!text) return text.error();
  if (base::Error err = file.replace(path, *text, kTempPrefix); err.failed())
    return base::Error::prefix("usage: ", err);
  return {};
}

int64_t averageAwake(const std::vector<Day>& days) {
  int64_t counted = 0;
  for (const Day& d : days) counted += d.awake > 0;
  if (counted == 0) return 0;
  // Summed as quotients and remainders: the plain sum of a few counters near
  // the top would overflow, their mean cannot.
  int64_t quotients = 0, remainders = 0;
  for (const Day& d : days) {
    if (d.awake <= 0) continue;
    quotients += d.awake / counted;
    remainders += d.awake % counted;
  }
  return quotients + remainders / counted;
}

}  // namespace usage

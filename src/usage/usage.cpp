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

// Date texts sort as dates, so the oldest are at the front; a key that is
// not a date just takes its place in text order. Today's entry is never
// the one dropped, even when the file holds dates after it (a clock that
// once ran ahead).
void dropOldest(Days& kept, const std::string& today) {
  for (auto it = kept.begin(); kept.size() > kRetainedDays;) {
    if (it->first == today)
      ++it;
    else
      it = kept.erase(it);
  }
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
  auto text = tracker.file.read(tracker.path, kMaxFileBytes);
  if (text && *text) {
    if (base::Result<Days> days = parseDays(**text))
      tracker.days = std::move(*days);
    else
      tracker.file.markUnusable();
  }
  if (!tracker.file.pending() && !tracker.file.unusable()) {
    tracker.synced = tracker.days;
    tracker.syncedText = text && *text ? **text : std::string();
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
  dropOldest(days, key);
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
  bool ran = false;
  base::Error err = file.locked([this, &ran]() -> base::Error {
    ran = true;
    const bool wasPending = file.pending();
    // Read again when it could not be read so far, or when another process
    // may have written it since this one last did.
    if (wasPending || (synced && !file.unusable())) {
      // Only a file not read yet is marked when it does not read now; one
      // read before is written over as it was.
      auto again = wasPending ? file.read(path, kMaxFileBytes, false) : file.peek(path, kMaxFileBytes);
      // As this run last left it: nobody else counted meanwhile.
      if (again && *again && !wasPending && **again == syncedText) again = std::optional<std::string>();
      if (again && *again) {
        if (base::Result<Days> inFile = parseDays(**again)) {
          // What the file holds beyond what this run last saw of it was
          // counted elsewhere (or before this run): the counts add up.
          const Days seen = wasPending ? Days() : synced.value_or(Days());
          for (auto& [key, day] : *inFile) {
            const auto before = seen.find(key);
            const int64_t awake =
                before == seen.end() ? std::max<int64_t>(day.awake, 0) : day.awake - before->second.awake;
            const int64_t active =
                before == seen.end() ? std::max<int64_t>(day.active, 0) : day.active - before->second.active;
            // Nothing new there: a day this run let go stays gone.
            if (awake <= 0 && active <= 0 && (!wasPending || days.contains(key))) continue;
            Day& counted = days[key];
            counted.day = day.day;
            counted.awake = addSaturating(counted.awake, std::max<int64_t>(awake, 0));
            counted.active = addSaturating(counted.active, std::max<int64_t>(active, 0));
          }
          dropOldest(days, dateText(today(now)));
        } else {
          file.markUnusable();
        }
      }
    }
    auto text = encodeDays(days);
    if (!text) return text.error();
    if (base::Error failed = file.replace(path, *text, kTempPrefix); failed.failed())
      return base::Error::prefix("usage: ", failed);
    synced = days;
    syncedText = std::move(*text);
    return {};
  });
  // The folder's lock kept by another process: put off.
  if (!ran) return base::Error::prefix("usage: ", err);
  return err;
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

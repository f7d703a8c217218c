// Screen time per local calendar day: how long the display was awake and how
// long the user was working at it, counted in 30-second samples and kept for
// the last 60 days in the usage file.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/files.h"
#include "base/result.h"

namespace usage {

// Seconds one sample credits; the shell samples every 30 seconds.
inline constexpr int64_t kSampleSeconds = 30;
// A sample counts as active when the last keyboard or mouse input is younger.
inline constexpr std::chrono::seconds kActiveIdleLimit{120};
// Days the file keeps: the newest date texts win.
inline constexpr size_t kRetainedDays = 60;
// Sixty days take a few kilobytes; a file larger than this is refused unread,
// as an unreadable one is.
inline constexpr uint64_t kMaxFileBytes = 1 << 20;
// Prefix of the temporary file a save writes before renaming it into place.
inline constexpr std::string_view kTempPrefix = ".usage-";

// The counters of one calendar day. Both are multiples of 30 and Active never
// exceeds Awake for a day this program recorded; a file may say otherwise.
struct Day {
  std::string day;     // "2026-12-22"
  int64_t awake = 0;   // seconds the display was awake
  int64_t active = 0;  // awake seconds with input in the preceding two minutes
};

bool operator==(const Day& a, const Day& b);

using Days = std::map<std::string, Day>;

// The current local wall-clock time. Tests bring their own.
using Clock = std::function<std::chrono::local_seconds()>;

// The system clock in the system's local time zone.
Clock systemClock();

// "2026-12-22": four-digit year, two-digit month and day.
std::string dateText(std::chrono::local_days date);

// The whole history in memory; the store owns the only one and uses it on
// the main thread.
struct Tracker {
  std::string path;  // the usage file
  Days days;         // keyed by date text
  Clock now;
  base::DataFile file;  // whether the file at path must be set aside before a save
  // The days as the file last held them (read or written here), so that
  // what another process counted since adds to this one's count; none while
  // the file has not been read.
  std::optional<Days> synced;
  std::string syncedText;  // the file's text then

  // One sample: when the display is awake, credits 30 seconds to today and 30
  // more of activity when `idle` is under two minutes, drops the oldest days
  // other than today beyond 60 and saves. An asleep display changes and writes nothing.
  void record(bool awake, std::chrono::nanoseconds idle);

  // `n` days, oldest first, the last being today; days without an entry read
  // as zeros, and each carries its computed date whatever its record says.
  std::vector<Day> recent(int n) const;

  // Replaces the file in one step (temporary file, flushed, renamed), so a
  // crash mid-write leaves the previous history. A file that was there but
  // did not open is moved aside first (see base::DataFile), and while that
  // fails nothing is written. One that could not be read yet (held by
  // another program) is read again first, its days added to the ones
  // counted since, and nothing is written over it while it still cannot be.
  // All of it under the data folder's lock, reading the file first: what
  // another process (another user or logon session sharing a portable
  // folder) counted since adds to this one's, so neither loses the other's.
  // Callers ignore the error: the next sample tries again.
  base::Error save();
};

// The tracker of the file at `path`. Never fails: a damaged file (over
// kMaxFileBytes, or text that is not a JSON object) gives an empty history,
// and the first save sets that file aside instead of writing over it; a
// damaged member costs only that member. One that cannot be read now starts
// empty too, and is read again at each save. Writes nothing.
Tracker open(std::string path, Clock now = systemClock(), base::DataFile::Steps steps = {});

// The mean awake seconds of the days that have any (the others do not lower
// it), rounded down; 0 when none has. Exact for any counters a file holds.
int64_t averageAwake(const std::vector<Day>& days);

// ---- the file format ------------------------------------------------------
// One JSON object, members named by date text in ascending order, each a day
// object with "day", "awake", "active" in that order; no white space.

// The entries of a usage file's text. An error when the text is not JSON or
// not an object; a member whose value is not an object reads as zeros, and
// a field of the wrong type is skipped. Field names match in any letter case;
// of repeated members the last counts.
base::Result<Days> parseDays(std::string_view text);
// parseDays, with nothing for text it refuses.
Days decodeDays(std::string_view text);

// The file's text for `days`.
base::Result<std::string> encodeDays(const Days& days);

}  // namespace usage

/*
 * Checks how samples turn into per-day counters, which days survive, and how they are read back as
 * a window and a mean. An awake sample passed to record() credits 30 to the day the clock shows,
 * trims the history and saves, so the tests set now_, fill tracker.days where they need a past,
 * and reopen the file to see what was really stored. The last two tests use neither the directory
 * nor the test clock: one checks averageAwake() alone, the other compares systemClock() with the C
 * library.
 */
#include <time.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "usage_fixture.h"

namespace usage {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using std::chrono::seconds;

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

class UsageTrackerTest : public UsageTest {
 protected:
  // The date `back` days before the clock's date.
  std::string date(int back) const {
    // Works in whole local days, so the time of day drops out. A negative `back` gives a date
    // ahead of the clock: date(-1) is tomorrow.
    return dateText(std::chrono::floor<std::chrono::days>(now_) - std::chrono::days(back));
  }
};

TEST_F(UsageTrackerTest, AnAwakeSampleCreditsTodayAndWritesTheFile) {
  struct Case {
    const char* name;
    Day before;  // today's entry before the sample; no entry when Day is empty
    // Below 120 seconds idle the sample counts as active too; at exactly 120 it counts only as
    // awake.
    nanoseconds idle;
    int64_t awake, active;
  };
  const Case cases[] = {
      {"fresh input", {}, seconds(10), 30, 30},
      {"input just now", {}, seconds(0), 30, 30},
      {"just under two minutes", {}, milliseconds(119900), 30, 30},
      {"a nanosecond under two minutes", {}, seconds(120) - nanoseconds(1), 30, 30},
      {"exactly two minutes", {}, seconds(120), 30, 0},
      {"an hour idle", {}, seconds(3600), 30, 0},
      {"adds to what the day has", {"2026-12-22", 3600, 2400}, seconds(5), 3630, 2430},
      {"a wrong stored date is corrected", {"1999-01-01", 60, 0}, seconds(500), 90, 0},
      {"counters stop at the top", {"2026-12-22", kMax, kMax - 10}, seconds(1), kMax, kMax},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir_);
    Tracker tracker = open();
    if (!c.before.day.empty()) tracker.days["2026-12-22"] = c.before;
    tracker.record(true, c.idle);
    // The key decides the date, so a stored 1999-01-01 is replaced while its counter is kept: 60 +
    // 30 gives 90. Near the top, kMax - 10 + 30 would overflow and must stop at kMax.
    const Day want{"2026-12-22", c.awake, c.active};
    EXPECT_EQ(tracker.days, (Days{{"2026-12-22", want}}));
    // The exact text also proves that record() saved by itself, without a call to save().
    EXPECT_EQ(readFile(), "{\"2026-12-22\":{\"day\":\"2026-12-22\",\"awake\":" + std::to_string(c.awake) +
                              ",\"active\":" + std::to_string(c.active) + "}}");
    EXPECT_EQ(entries(), std::vector<std::string>{"usage.json"});
  }
}

TEST_F(UsageTrackerTest, AnAsleepDisplayChangesAndWritesNothing) {
  Tracker fresh = open();
  fresh.record(false, seconds(0));
  EXPECT_TRUE(fresh.days.empty());
  EXPECT_FALSE(std::filesystem::exists(dir_)) << "the data directory was created";

  const std::string file = R"({"2026-12-22":{"day":"2026-12-22","awake":60,"active":30}})";
  writeFile(file);
  Tracker tracker = open();
  // A change in memory that a save would reveal.
  tracker.days["2026-12-21"] = {"2026-12-21", 30, 30};
  tracker.record(false, seconds(0));
  EXPECT_EQ(tracker.days.size(), 2u);
  EXPECT_EQ(tracker.days["2026-12-22"], (Day{"2026-12-22", 60, 30}));
  EXPECT_EQ(readFile(), file);
}

TEST_F(UsageTrackerTest, EachSampleCountsForTheLocalDateAtItsMoment) {
  struct Case {
    const char* name;
    std::chrono::local_seconds first;  // the second sample follows 30 seconds later
    const char* before;
    const char* after;
  };
  const Case cases[] = {
      {"midnight", at(2026, 12, 22, 23, 59, 50), "2026-12-22", "2026-12-23"},
      {"month end", at(2026, 4, 30, 23, 59, 45), "2026-04-30", "2026-05-01"},
      {"year end", at(2026, 12, 31, 23, 59, 59), "2026-12-31", "2027-01-01"},
      {"leap day", at(2028, 2, 28, 23, 59, 31), "2028-02-28", "2028-02-29"},
      {"after the leap day", at(2028, 2, 29, 23, 59, 50), "2028-02-29", "2028-03-01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir_);
    Tracker tracker = open();
    now_ = c.first;
    tracker.record(true, seconds(1));
    // A sample is credited whole to the date at its moment, with no split at midnight: 23:59:50
    // counts 30 for the old day and 00:00:20 counts 30 for the new one. The tracker reads now_
    // through its clock, so moving it after open() takes effect.
    now_ += seconds(30);
    tracker.record(true, seconds(300));
    EXPECT_EQ(tracker.days, (Days{{c.before, {c.before, 30, 30}}, {c.after, {c.after, 30, 0}}}));
    EXPECT_EQ(open().days, tracker.days) << "the file holds both days";
  }
}

// Keys are ordered as text, dates or not, and the smallest go first until 60 remain. Dates from 60
// to 1 days back plus "later" and today make 62 keys, so the two oldest dates go and the one 58
// days back is the oldest kept.
TEST_F(UsageTrackerTest, RetentionKeepsTheSixtyNewestKeys) {
  struct Case {
    const char* name;
    int oldest, newest;              // stored dates, in days before today
    std::vector<std::string> extra;  // stored keys that are not dates
    int keptOldest;                  // dates kept after the sample: this one up to today
    std::vector<std::string> kept;   // non-date keys kept
  };
  const Case cases[] = {
      {"61 earlier days plus today", 61, 0, {}, 59, {}},
      {"60 after the sample: nothing goes", 59, 1, {}, 59, {}},
      {"a year of history", 400, 1, {}, 59, {}},
      {"a key after the dates in text order stays", 60, 1, {"later"}, 58, {"later"}},
      {"a key before the dates in text order goes first", 59, 1, {"0"}, 59, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir_);
    Tracker tracker = open();
    for (int back = c.oldest; back >= c.newest; --back) tracker.days[date(back)] = {date(back), 60, 30};
    for (const std::string& key : c.extra) tracker.days[key] = {key, 60, 30};
    tracker.record(true, seconds(1));

    std::vector<std::string> want;
    for (int back = c.keptOldest; back >= 0; --back) want.push_back(date(back));
    want.insert(want.end(), c.kept.begin(), c.kept.end());
    std::vector<std::string> keys;
    // Reading the keys from the reopened file shows that the trimming came before the save and not
    // only in memory.
    for (const auto& [key, day] : open().days) keys.push_back(key);
    EXPECT_EQ(keys, want);
    EXPECT_EQ(keys.size(), kRetainedDays);
    // Where the case stored today, its 60 grows to 90; otherwise the sample creates the entry with
    // 30.
    EXPECT_EQ(tracker.days.at(date(0)).awake, c.newest == 0 ? 90 : 30);
  }
}

// Today is exempt from trimming, and past dates still go before future ones. With 3 behind, 70
// ahead and today there are 74 keys, so 14 must go: the 3 past ones and the 11 nearest future
// ones, leaving 12 to 70 days ahead.
TEST_F(UsageTrackerTest, RetentionNeverDropsTodayWhenLaterDatesAreStored) {
  // A clock that once ran ahead leaves dates after today in the file; they
  // sort after today, so "the oldest key" would be today itself.
  struct Case {
    const char* name;
    int past, future;  // stored dates before and after today
    int keptPast;      // the newest past dates kept
    int keptFuture;    // the latest future dates kept
  };
  const Case cases[] = {
      {"sixty dates ahead", 0, 60, 0, 59},
      {"a few behind, many ahead", 3, 70, 0, 59},
      {"many behind, a few ahead", 80, 2, 57, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir_);
    Tracker tracker = open();
    for (int back = 1; back <= c.past; ++back) tracker.days[date(back)] = {date(back), 60, 30};
    for (int ahead = 1; ahead <= c.future; ++ahead) tracker.days[date(-ahead)] = {date(-ahead), 60, 30};
    tracker.record(true, seconds(1));
    tracker.record(true, seconds(1));  // a second sample must still find today

    std::vector<std::string> want;
    for (int back = c.keptPast; back >= 1; --back) want.push_back(date(back));
    want.push_back(date(0));
    // The nearest future dates are dropped first: with 60 ahead and 59 kept, the list starts at 60
    // - 59 + 1 = 2 days ahead.
    for (int ahead = c.future - c.keptFuture + 1; ahead <= c.future; ++ahead) want.push_back(date(-ahead));
    std::vector<std::string> keys;
    for (const auto& [key, day] : open().days) keys.push_back(key);
    EXPECT_EQ(keys, want);
    EXPECT_EQ(open().days.at(date(0)).awake, 60) << "both samples credited today";
  }
}

// The window ends today and reaches back n - 1 days: seven days up to 2026-03-02 start at
// 2026-02-24, so 2026-02-22 and the later 2026-03-03 fall outside. An entry takes its date from
// the key, not from the stored day.
TEST_F(UsageTrackerTest, RecentGivesTheLastDaysOldestFirstWithGapsAsZeros) {
  struct Case {
    const char* name;
    std::chrono::local_seconds today;
    Days stored;
    int n;
    std::vector<Day> want;
  };
  const Case cases[] = {
      {"an empty history",
       at(2026, 12, 22, 0, 0, 0),
       {},
       7,
       {{"2026-12-16"},
        {"2026-12-17"},
        {"2026-12-18"},
        {"2026-12-19"},
        {"2026-12-20"},
        {"2026-12-21"},
        {"2026-12-22"}}},
      {"gaps, and days outside the window left out",
       at(2026, 3, 2, 23, 59, 59),
       {{"2026-02-22", {"2026-02-22", 900, 900}},
        {"2026-02-24", {"2026-02-24", 60, 30}},
        {"2026-02-28", {"2026-02-28", 3600, 1800}},
        {"2026-03-02", {"2026-03-02", 30, 0}},
        {"2026-03-03", {"2026-03-03", 99, 99}}},
       7,
       {{"2026-02-24", 60, 30},
        {"2026-02-25"},
        {"2026-02-26"},
        {"2026-02-27"},
        {"2026-02-28", 3600, 1800},
        {"2026-03-01"},
        {"2026-03-02", 30, 0}}},
      {"a stored day naming another date reports its key",
       at(2026, 12, 22),
       {{"2026-12-21", {"2025-01-01", 120, 60}}, {"2026-12-22", {"", 30, 30}}},
       2,
       {{"2026-12-21", 120, 60}, {"2026-12-22", 30, 30}}},
      {"only today", at(2027, 1, 1, 0, 0, 1), {{"2026-12-31", {"2026-12-31", 30, 30}}}, 1, {{"2027-01-01"}}},
      {"none", at(2026, 12, 22), {{"2026-12-22", {"2026-12-22", 30, 30}}}, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tracker tracker = open();
    tracker.days = c.stored;
    now_ = c.today;
    EXPECT_EQ(tracker.recent(c.n), c.want);
  }
}

// Gets the local date by way of the C library, independent of the code under test. The failure
// text matches no date, so the comparison then fails.
std::string libraryDate() {
  const time_t t = time(nullptr);
  struct tm local {};
  if (!localtime_r(&t, &local)) return "no local time";
  char text[16];
  strftime(text, sizeof text, "%Y-%m-%d", &local);
  return text;
}

// A damaged file may hold counters anywhere in range; their mean is in range
// too and must come out exact, without the sum overflowing.
TEST(UsageAverage, TheMeanOfTheDaysWithAwakeTimeForAnyCounters) {
  struct Case {
    const char* name;
    std::vector<int64_t> awake;
    int64_t want;
  };
  // Days with zero or negative awake time count in neither the sum nor the divisor: 3600, 7200 and
  // 1800 give 12600 / 3 = 4200. Adding up per-day quotients would not be exact: for kMax and 1
  // both halves round down and give kMax / 2, while the true mean is one more.
  const Case cases[] = {
      {"no days", {}, 0},
      {"no awake time", {0, 0, 0}, 0},
      {"empty and negative days do not lower it", {3600, 0, 7200, -kMax, 1800, 0}, 4200},
      {"rounded down", {30, 60}, 45},
      {"rounded down, odd", {1, 2}, 1},
      {"a week at the top", {kMax, kMax, kMax, kMax, kMax, kMax, kMax}, kMax},
      {"the top and one", {kMax, 1}, kMax / 2 + 1},
      {"near the top", {kMax, kMax - 1}, kMax - 1},
      {"the top beside ordinary days", {kMax, 3600, 0, 7200}, kMax / 3 + 3600},
  };
  for (const Case& c : cases) {
    std::vector<Day> days;
    for (int64_t a : c.awake) days.push_back({"", a, 0});
    EXPECT_EQ(averageAwake(days), c.want) << c.name;
  }
}

TEST(UsageSystemClock, ReadsTheLocalDate) {
  // Either read may fall on each side of a midnight.
  const std::string before = libraryDate();
  // systemClock() returns the clock; the second pair of parentheses reads it.
  const std::string ours = dateText(std::chrono::floor<std::chrono::days>(systemClock()()));
  const std::string after = libraryDate();
  EXPECT_TRUE(ours == before || ours == after) << ours << " vs " << before << "/" << after;
}

}  // namespace
}  // namespace usage

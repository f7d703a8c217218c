/*
 * Checks how the usage history is read from its JSON file, written back and kept when either step
 * fails. A test usually puts chosen bytes at `path_`, opens a Tracker on them, then compares the
 * decoded days, the bytes on disk and the names in the folder, since a stray temporary or a moved
 * file shows up only there. The fixture's `now_` falls on 2026-12-22, so recorded samples land on
 * that day. Where a read, a wait or a time stamp must be controlled, the test passes its own
 * `base::DataFile::Steps` to `usage::open`.
 */
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <string>

#include "base/file_lock.h"
#include "usage_fixture.h"

namespace usage {
namespace {

using UsageFileTest = UsageTest;

// Already in the exact form a save produces: days sorted, fields in the order day, awake, active,
// no white space. The save tests compare it byte for byte, so a change of spacing or order here
// breaks them.
const std::string kTwoDays = R"({"2026-12-21":{"day":"2026-12-21","awake":7200,"active":1800},)"
                             R"("2026-12-22":{"day":"2026-12-22","awake":3600,"active":2400}})";

// Damage to the text as a whole gives no days at all, while damage inside the top-level object
// costs only the field or member it touches.
TEST_F(UsageFileTest, OpeningReadsWhatDecodesAndIgnoresTheRest) {
  struct Case {
    const char* name;
    std::string bytes;
    Days want;
  };
  const Day d21{"2026-12-21", 7200, 1800}, d22{"2026-12-22", 3600, 2400};
  // The 20 bytes cut off in "cut short" are `3600,"active":2400}}`; the complete first day before
  // them is dropped too. Counters must be integer literals within int64: 60.0, 1e2 and
  // 9223372036854775808 (one above the maximum) all leave 0. A missing or mistyped "day" stays
  // empty and is not filled in from the key. Bytes that are not UTF-8 become U+FFFD, in keys as
  // well as values.
  const Case cases[] = {
      {"our own file", kTwoDays, {{"2026-12-21", d21}, {"2026-12-22", d22}}},
      {"empty", "", {}},
      {"not JSON", "usage", {}},
      {"cut short", kTwoDays.substr(0, kTwoDays.size() - 20), {}},
      {"trailing bytes", kTwoDays + "x", {}},
      {"an array", "[" + kTwoDays + "]", {}},
      {"null", "null", {}},
      {"an empty object", " {\n} ", {}},
      {"white space and any member order",
       "{ \"2026-12-22\" : { \"active\" : 2400 , \"awake\" : 3600 , \"day\" : \"2026-12-22\" } }",
       {{"2026-12-22", d22}}},
      {"names in any letter case",
       R"({"2026-12-22":{"DAY":"2026-12-22","Awake":3600,"aCtIvE":2400}})",
       {{"2026-12-22", d22}}},
      {"unknown members",
       R"({"2026-12-22":{"day":"2026-12-22","awake":3600,"x":{"awake":1},"active":2400,"y":[1]}})",
       {{"2026-12-22", d22}}},
      {"the last repeat counts",
       R"({"2026-12-22":{"awake":1},"2026-12-22":{"day":"2026-12-22","awake":5,"AWAKE":3600,"active":2400}})",
       {{"2026-12-22", d22}}},
      {"wrong types skip only the field",
       R"({"a":{"day":7,"awake":"3600","active":2400},"b":{"day":"b","awake":60.0,"active":true},)"
       R"("c":{"day":null,"awake":1e2,"active":9223372036854775808}})",
       {{"a", {"", 0, 2400}}, {"b", {"b", 0, 0}}, {"c", {"", 0, 0}}}},
      {"a wrong type after a good repeat keeps the good one",
       R"({"a":{"awake":30,"Awake":"x"}})",
       {{"a", {"", 30, 0}}}},
      {"members that are not objects read as zeros",
       R"({"a":5,"b":null,"c":[{"awake":30}],"d":"x","e":{}})",
       {{"a", {}}, {"b", {}}, {"c", {}}, {"d", {}}, {"e", {}}}},
      {"the full counter range",
       R"({"a":{"awake":9223372036854775807,"active":-9223372036854775808}})",
       {{"a", {"", INT64_MAX, INT64_MIN}}}},
      {"a damaged byte costs only its text",
       "{\"2026-12-2\xff\":{\"day\":\"x\xc3\",\"awake\":30,\"active\":30}}",
       {{"2026-12-2\xEF\xBF\xBD", {"x\xEF\xBF\xBD", 30, 30}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(c.bytes);
    EXPECT_EQ(open().days, c.want);
  }
}

TEST_F(UsageFileTest, AnUnreadableFileGivesAnEmptyHistoryAndOpeningWritesNothing) {
  EXPECT_TRUE(open().days.empty());
  // Opening must not create the folder either.
  EXPECT_FALSE(std::filesystem::exists(dir_));

  // A directory at the file's own path: it exists but cannot be read as a file.
  std::filesystem::create_directories(std::filesystem::path(path_) / "inside");
  Tracker tracker = open();
  EXPECT_TRUE(tracker.days.empty());
  // The list of recent days keeps its full length when there is no history behind it.
  EXPECT_EQ(tracker.recent(7).size(), 7u);
}

TEST_F(UsageFileTest, AFileOverTheCapGivesAnEmptyHistoryAndOpeningWritesNothing) {
  // Our own file padded with spaces: it would decode if read whole.
  struct Case {
    const char* name;
    uint64_t size;
    size_t wantDays;
  };
  // The cap is inclusive: a file of exactly kMaxFileBytes is still read.
  const Case cases[] = {{"at the cap", kMaxFileBytes, 2}, {"one byte over", kMaxFileBytes + 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Trailing spaces are valid JSON, so size is the only difference between the cases. The
    // subtraction is unsigned and needs a cap larger than the sample text.
    writeFile(kTwoDays + std::string(c.size - kTwoDays.size(), ' '));
    EXPECT_EQ(open().days.size(), c.wantDays);
    EXPECT_EQ(std::filesystem::file_size(path_), c.size);
    EXPECT_EQ(entries(), std::vector<std::string>{"usage.json"});
  }
}

// Text that is not a JSON object (or a file that cannot be read) is not the
// user's history lost: the first save moves it aside whole. A damaged member
// inside an object costs only that member and is written over as before.
TEST_F(UsageFileTest, AFileThatDoesNotOpenIsSetAsideByTheFirstSave) {
  struct Case {
    const char* name;
    std::string bytes;
    bool setAside;
    size_t daysRead;
  };
  const Case cases[] = {
      {"wrong top-level type", "[" + kTwoDays + "]", true, 0},
      {"null", "null", true, 0},
      {"syntax error", kTwoDays.substr(0, kTwoDays.size() - 20), true, 0},
      {"trailing bytes", kTwoDays + "x", true, 0},
      {"empty", "", true, 0},
      {"over the size cap", kTwoDays + std::string(kMaxFileBytes, ' '), true, 0},
      {"a member of the wrong type", R"({"2026-12-21":[1],"2026-12-20":{"awake":"x"}})", false, 2},
      {"an empty object", "{}", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The stamp is the same for each case, so a file set aside by the previous one would carry the
    // same name and also show up in entries().
    std::filesystem::remove_all(dir_);
    writeFile(c.bytes);
    base::DataFile::Steps steps;
    // A fixed stamp makes the name of the file set aside predictable.
    steps.stamp = [] { return std::string("20261226-101500"); };
    Tracker tracker = usage::open(
        path_, [this] { return now_; }, steps);
    EXPECT_EQ(tracker.days.size(), c.daysRead);
    EXPECT_EQ(readFile(), c.bytes) << "opening wrote to it";

    // One second idle counts as active, so this sample adds 30 seconds to both counters, and it
    // triggers the save that may move the old file.
    tracker.record(true, std::chrono::seconds(1));
    const std::string aside = path_ + ".unreadable-20261226-101500";
    if (c.setAside) {
      EXPECT_EQ(entries(), (std::vector<std::string>{"usage.json", "usage.json.unreadable-20261226-101500"}));
      EXPECT_EQ(base::readFile(aside).value_or("<missing>"), c.bytes);
      EXPECT_EQ(tracker.file.takeMovedTo(), aside);
    } else {
      EXPECT_EQ(entries(), std::vector<std::string>{"usage.json"});
      EXPECT_EQ(tracker.file.takeMovedTo(), "");
    }
    // Exactly one sample: the day starts from zero whether the old file was moved or written over.
    EXPECT_EQ(usage::open(path_).days.at("2026-12-22"), (Day{"2026-12-22", 30, 30}));
  }
}

// Held by another program at start (a backup, a sync client): the history
// is neither written over nor set aside, and once it reads, the counts since
// add to it.
TEST_F(UsageFileTest, AFileHeldAtStartKeepsItsHistoryAndGainsWhatWasCountedMeanwhile) {
  writeFile(kTwoDays);
  bool held = true;
  base::DataFile::Steps steps;
  // `held` is captured by reference, so clearing it later lets the same tracker read the file.
  steps.read = [&](const std::string& p, uint64_t max) -> base::Result<std::string> {
    if (held) return base::Error::wrap(base::kErrHeld, "open " + p + ": sharing violation");
    return base::readFile(p, max);
  };
  // Returns at once, so that a pause asked for through this step costs the test no time.
  steps.wait = [](std::chrono::milliseconds) {};
  Tracker tracker = usage::open(
      path_, [this] { return now_; }, steps);
  EXPECT_TRUE(tracker.days.empty());
  tracker.record(true, std::chrono::seconds(1));
  EXPECT_EQ(readFile(), kTwoDays) << "nothing written over it while held";
  EXPECT_EQ(entries(), std::vector<std::string>{"usage.json"});

  held = false;
  tracker.record(true, std::chrono::seconds(1));
  Tracker after = usage::open(path_);
  EXPECT_EQ(after.days.at("2026-12-21"), (Day{"2026-12-21", 7200, 1800}));
  // Two samples of 30 seconds: the one counted while the file was held is added along with the one
  // after it.
  EXPECT_EQ(after.days.at("2026-12-22"), (Day{"2026-12-22", 3600 + 60, 2400 + 60}));
  EXPECT_EQ(entries(), std::vector<std::string>{"usage.json"}) << "nothing set aside";
}

// Two processes counting into one file (two users or logon sessions
// sharing a portable folder): each save adds what the other counted since,
// so the file ends with every sample of both.
TEST_F(UsageFileTest, TwoProcessesCountingIntoOneFileKeepEachOthersSamples) {
  writeFile(kTwoDays);
  // Each call makes a separate lock object on the same data.lock, as two processes would have.
  auto steps = [this] {
    base::DataFile::Steps st;
    st.folderLock = std::make_shared<base::FileLock>(base::dirName(path_) + "/data.lock");
    return st;
  };
  Tracker a = usage::open(
      path_, [this] { return now_; }, steps());
  // Opened before `a` records anything, so what `b` holds in memory is out of date by the time it
  // saves.
  Tracker b = usage::open(
      path_, [this] { return now_; }, steps());
  a.record(true, std::chrono::seconds(1));
  a.record(true, std::chrono::seconds(1));
  b.record(true, std::chrono::minutes(5));  // awake, not active
  a.record(true, std::chrono::seconds(1));
  b.record(true, std::chrono::seconds(1));
  Tracker after = usage::open(path_);
  EXPECT_EQ(after.days.at("2026-12-21"), (Day{"2026-12-21", 7200, 1800})) << "an earlier day is left as it was";
  // Five samples were awake and four of them active: 3600 + 150 = 3750 and 2400 + 120 = 2520. A
  // save that wrote only its own tracker's counts would lose the other's.
  EXPECT_EQ(after.days.at("2026-12-22"), (Day{"2026-12-22", 3600 + 5 * 30, 2400 + 4 * 30}));
  EXPECT_EQ(b.days, after.days) << "the last saver holds the sum too";
}

TEST_F(UsageFileTest, SavingWritesTheCanonicalText) {
  struct Case {
    const char* name;
    std::string in, out;
  };
  const Case cases[] = {
      {"our own file is kept byte for byte", kTwoDays, kTwoDays},
      {"an empty history", "{}", "{}"},
      {"members sorted by date text, fields in their order",
       R"( {"2026-12-22":{"active":2400,"awake":3600,"day":"2026-12-22"}, "2026-12-21":{"Day":"2026-12-21","ACTIVE":1800,"awake":7200}} )",
       kTwoDays},
      {"unknown members dropped, missing ones written as zeros", R"({"2026-12-22":{"note":"x"},"2026-12-21":4})",
       R"({"2026-12-21":{"day":"","awake":0,"active":0},"2026-12-22":{"day":"","awake":0,"active":0}})"},
      {"texts escaped, numbers as integers",
       R"({"a\"\\\n\u0001\u00e9":{"day":"\/","awake":-30,"active":9223372036854775807}})",
       "{\"a\\\"\\\\\\n\\u0001\xC3\xA9\":{\"day\":\"/\",\"awake\":-30,\"active\":9223372036854775807}}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(c.in);
    // Saved without recording a sample, so any difference in the text comes from decoding and
    // encoding alone.
    ASSERT_TRUE(open().save().ok());
    EXPECT_EQ(readFile(), c.out);
    EXPECT_EQ(entries(), std::vector<std::string>{"usage.json"});
  }
}

// A save that fails part-way, as a full disk makes it: the file-size limit
// stops the temporary file at `limit` bytes. It runs in a child process so
// the limit binds nothing else.
TEST_F(UsageFileTest, AFailedSaveLeavesThePreviousFileAndNoTemporary) {
  const std::string next = R"({"2026-12-22":{"day":"2026-12-22","awake":3630,"active":2430}})";
  // From no byte written at all to everything but the last one.
  const rlim_t limits[] = {0, 1, 20, next.size() - 1};
  for (rlim_t limit : limits) {
    SCOPED_TRACE("stopped after " + std::to_string(limit) + " bytes");
    writeFile(kTwoDays);
    Tracker tracker = open();
    tracker.days.erase("2026-12-21");
    tracker.days["2026-12-22"] = {"2026-12-22", 3630, 2430};
    // The last limit is derived from the length of `next`; if the encoder gave a shorter text, the
    // save would fit and not fail.
    ASSERT_EQ(*encodeDays(tracker.days), next);
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
      // By default SIGXFSZ ends the process; ignored, the write returns an error that save() can
      // report.
      signal(SIGXFSZ, SIG_IGN);
      const rlimit small{limit, limit};
      // Status 2 means the limit could not be set, 1 that the save succeeded or failed with
      // another message.
      if (setrlimit(RLIMIT_FSIZE, &small) != 0) _exit(2);
      const base::Error err = tracker.save();
      // _exit skips the exit handlers and stdio buffers inherited from the parent, which would
      // otherwise run or be flushed twice.
      _exit(err.failed() && err.message().rfind("usage: write ", 0) == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the save did not fail at the write";
    EXPECT_EQ(readFile(), kTwoDays);
    EXPECT_EQ(entries(), std::vector<std::string>{"usage.json"});
  }
}

// Reading replaces a bad byte, but encoding refuses it: 0xff occurs nowhere in UTF-8.
TEST_F(UsageFileTest, AnEncodingFailureWritesNothing) {
  writeFile(kTwoDays);
  Tracker tracker = open();
  // Only a program fault could put this here: what the file gives is UTF-8.
  tracker.days["2026-12-22"].day = "\xff";
  const base::Error err = tracker.save();
  ASSERT_TRUE(err.failed());
  // The prefix tells a failed encoding from a failed write, which starts with "usage: write ".
  EXPECT_EQ(err.message().rfind("usage: encode: ", 0), 0u) << err.message();
  EXPECT_EQ(readFile(), kTwoDays);
  EXPECT_EQ(entries(), std::vector<std::string>{"usage.json"});
}

}  // namespace
}  // namespace usage

/*
 * Runs a store through its periodic recordUsage() call and checks what ends up in memory, on disk
 * and in the user's notice. StoreUsage sets the idle time and a fixed local clock, and
 * StoreDataFiles adds file steps that a test can make fail. A test prepares the folder first, then
 * calls startTracking(), since the store reads its files at start, and calls recordUsage() once
 * per simulated tick. Each tick that finds the display awake adds 30 seconds to today, and the
 * same call saves settings and usage. The later tests cover data files that are locked, damaged,
 * held or missing.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "base/file_lock.h"
#include "base/files.h"
#include "base/strings.h"
#include "store_fixture.h"

namespace app {
namespace {

// A store on a simulated Windows whose last input and display time-out the
// test sets, with a fixed local clock for the screen-time tracker.
class StoreUsage : public StoreTest {
 protected:
  void startTracking(base::DataFile::Steps files = {}, std::optional<bool> lockDataDir = std::nullopt) {
    attach(0, true);
    StoreEnv env = makeEnv();
    env.dataFiles = std::move(files);
    env.lockDataDir = lockDataDir;
    // Today is 2026-12-22 at 15:00 local time in every test here, so the sample lands on that day
    // wherever the tests run, and 2026-12-21 is yesterday.
    env.usageClock = [] { return std::chrono::local_days{std::chrono::year{2026} / 12 / 22} + std::chrono::hours{15}; };
    s_ = makeStore(loop_, std::move(env));
    drain();
  }

  // The user's last input was `ms` milliseconds ago; the power plan turns
  // the displays off after `timeout` seconds (0: never).
  void idleFor(uint32_t ms, uint32_t timeout = 0) {
    // Large enough that the subtraction below stays positive: 600'000 ms idle gives a last input
    // at 9'400'000. An `ms` above 10'000'000 would wrap round, as the values are unsigned.
    win_.power.tickCount = 10'000'000;
    win_.power.lastInput = win_.power.tickCount - ms;
    win_.power.acTimeout = timeout;
  }

  std::string usageFile() const { return base::joinPath(dir_, "usage.json"); }
};

// The two-minute limit is exclusive: 119'900 ms still counts as active, 120'000 ms does not.
// Totals build up over the cases on one store, ending at 120 seconds awake and 60 active. With the
// time-out left at 0, even ten minutes idle counts as awake.
TEST_F(StoreUsage, AwakeSamplesCountActivityBelowTwoMinutesIdle) {
  struct {
    uint32_t idleMs;
    int64_t wantActive;
  } cases[] = {{10'000, 30}, {119'900, 30}, {120'000, 0}, {600'000, 0}};
  startTracking();
  int64_t awake = 0, active = 0;
  for (auto c : cases) {
    idleFor(c.idleMs);
    s_->recordUsage();
    awake += 30;
    active += c.wantActive;
    // Fatal, because back() on an empty list would be undefined. The list covers seven days with
    // today last.
    ASSERT_EQ(s_->screenTime.usage.size(), 7u);
    EXPECT_EQ(s_->screenTime.usage.back().day, "2026-12-22");
    EXPECT_EQ(s_->screenTime.usage.back().awake, awake) << "idle " << c.idleMs << " ms";
    EXPECT_EQ(s_->screenTime.usage.back().active, active) << "idle " << c.idleMs << " ms";
  }
  // Reads the file afresh, to show that the samples reached the disk and not just memory. The []
  // lookup adds a zero entry for a missing day, which then fails against 120.
  usage::Tracker reread = usage::open(usageFile());
  EXPECT_EQ(reread.days["2026-12-22"].awake, awake);
}

TEST_F(StoreUsage, AnAsleepDisplayRecordsAndWritesNothing) {
  startTracking();
  // 400 seconds idle is past the 300-second time-out, so the displays count as off.
  idleFor(400'000, 300);
  s_->recordUsage();
  EXPECT_EQ(s_->screenTime.usage.back().awake, 0);
  EXPECT_FALSE(std::filesystem::exists(usageFile()));
}

TEST_F(StoreUsage, TheSampleSavesChangedSettingsAndRunsTheDayNightCheck) {
  startTracking();
  idleFor(1'000);
  s_->prefs.autoSwitch = true;
  s_->prefs.autoMonitor = s_->monitor.id();
  s_->prefs.autoPeriod = "";  // as if the period had just changed
  // Cleared so that the save checked below can come only from the change the day/night check makes
  // during the tick, not from the assignments above.
  s_->dirty = false;
  s_->recordUsage();
  EXPECT_FALSE(s_->prefs.autoPeriod.empty());
  EXPECT_FALSE(s_->dirty);
  Settings saved = loadSettingsFrom(dir_);
  EXPECT_EQ(saved.autoPeriod, s_->prefs.autoPeriod);
}

// The data files behind steps the test controls: `held` names the files
// another program holds without read sharing, `refuse` how many renames are
// refused (held at save time too); the clock names the set-aside copies.
class StoreDataFiles : public StoreUsage {
 protected:
  // The lambdas read held_ and refuse_ through `this` on each call, so a test can change them
  // while the store is running.
  base::DataFile::Steps steps() {
    base::DataFile::Steps st;
    st.read = [this](const std::string& path, uint64_t max) -> base::Result<std::string> {
      // Matches on the bare file name, whatever the folder. Wrapping kErrHeld is what lets the
      // caller tell a held file from a damaged one.
      if (held_.contains(fileName(path))) return base::Error::wrap(base::kErrHeld, "open " + path + ": held");
      return base::readFile(path, max);
    };
    st.rename = [this](const std::string& from, const std::string& to) {
      // Counts down per refusal: with 2, the first two renames fail and the third goes through. At
      // 0 every rename is passed on.
      if (refuse_ > 0) {
        --refuse_;
        return base::Error::wrap(base::kErrHeld, "rename " + from + " " + to + ": held");
      }
      return base::renameNoReplace(from, to);
    };
    // Returns at once, so waiting between attempts costs the tests no time.
    st.wait = [](std::chrono::milliseconds) {};
    // Must agree with the names inside kSettingsAside and kUsageAside. It is independent of
    // usageClock, so its day need not match the sampled one.
    st.stamp = [] { return std::string("20261226-101500"); };
    return st;
  }
  // Without a slash, npos + 1 wraps to 0 and the whole path is returned.
  static std::string fileName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }
  void write(const std::string& name, const std::string& bytes) {
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before the store starts. Binary mode keeps them exact for later comparison.
    std::ofstream(base::joinPath(dir_, name), std::ios::binary) << bytes;
  }
  // Goes straight to base::readFile, so files listed in held_ can still be inspected. Any failure
  // gives "<missing>".
  std::string read(const std::string& name) { return base::readFile(base::joinPath(dir_, name)).value_or("<missing>"); }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) out.push_back(e.path().filename().string());
    // Directory order is unspecified, so sorting is what makes the comparisons stable.
    std::sort(out.begin(), out.end());
    return out;
  }

  std::set<std::string> held_;
  int refuse_ = 0;
};

constexpr const char* kSettingsAside =
    "设置文件无法读取，已另存为 settings.json.unreadable-20261226-101500，当前使用默认设置。";
constexpr const char* kUsageAside =
    "屏幕时间记录无法读取，已另存为 usage.json.unreadable-20261226-101500，已从今天重新开始记录。";

// Where the folder may be shared (portable mode) both files' saves hold its
// lock file; elsewhere none is made. While another process keeps the lock,
// the saves are put off: the settings stay dirty, the samples stay counted,
// and the first tick after it is free writes both.
TEST_F(StoreDataFiles, SavesHoldTheFolderLockWhereItIsSharedAndWaitForAnotherHolder) {
  // The shared folder comes last on purpose: its store and its data.lock are still in use after
  // the loop.
  for (bool shared : {false, true}) {
    SCOPED_TRACE(shared ? "shared folder" : "own folder");
    // The old store is shut down and its queued work drained before the folder is deleted, so
    // nothing from the last round can write into the new one.
    if (s_) s_->shutdown();
    drain();
    s_.reset();
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    startTracking({}, shared);
    EXPECT_EQ(names(), std::vector<std::string>{}) << "starting made something";
    s_->prefs.tab = "画面";
    s_->dirty = true;
    idleFor(1'000);
    s_->recordUsage();
    std::vector<std::string> want{"settings.json", "usage.json"};
    if (shared) want.insert(want.begin(), "data.lock");
    EXPECT_EQ(names(), want);
  }

  base::FileLock other(base::joinPath(dir_, "data.lock"));
  // Succeeds with no waiting only if the store let go of the lock after its save, although the
  // lock file itself stays in the folder.
  ASSERT_TRUE(other.lock(std::chrono::milliseconds(0)).ok());
  s_->prefs.tab = "色彩";
  s_->dirty = true;
  s_->recordUsage();
  EXPECT_TRUE(s_->dirty);
  EXPECT_EQ(loadSettingsFrom(dir_).tab, "画面") << "saved while another held the lock";
  // Still the 30 seconds of the first sample; the second is held in memory.
  EXPECT_EQ(usage::open(usageFile()).days.at("2026-12-22").awake, 30);
  EXPECT_EQ(s_->notice.text,
            "保存设置失败：not saved: lock " + base::joinPath(dir_, "data.lock") + ": held by another process");

  other.unlock();
  s_->recordUsage();
  EXPECT_FALSE(s_->dirty);
  EXPECT_EQ(loadSettingsFrom(dir_).tab, "色彩");
  // 30 saved earlier, 30 put off while the lock was held and 30 from this tick.
  EXPECT_EQ(usage::open(usageFile()).days.at("2026-12-22").awake, 90);
}

TEST_F(StoreDataFiles, AFileThatDoesNotLoadIsSetAsideBeforeTheFirstSaveAndTheUserToldOnce) {
  const std::string settings = R"({"tab": "画面"})";
  const std::string history = R"({"2026-12-21":{"day":"2026-12-21","awake":7200,"active":1800}})";
  struct Case {
    const char* name;
    const char* file;
    std::string bytes;
    const char* notice;
  };
  // The oversized cases are valid JSON followed by as many spaces as the cap allows, so only their
  // length can make them fail.
  const Case cases[] = {
      {"settings wrong type", "settings.json", R"({"tab": 7})", kSettingsAside},
      {"settings syntax error", "settings.json", R"({"tab": "画面")", kSettingsAside},
      {"settings over the size cap", "settings.json", settings + std::string(kMaxSettingsBytes, ' '), kSettingsAside},
      {"usage wrong type", "usage.json", "[" + history + "]", kUsageAside},
      {"usage syntax error", "usage.json", history + ",", kUsageAside},
      {"usage over the size cap", "usage.json", history + std::string(usage::kMaxFileBytes, ' '), kUsageAside},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (s_) s_->shutdown();
    drain();
    s_.reset();
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    write(c.file, c.bytes);
    startTracking(steps());
    EXPECT_EQ(s_->prefs.tab, "");
    // Index 6 is today, so 5 is yesterday. Zero shows that the 7200 seconds in the damaged history
    // were not picked up.
    EXPECT_EQ(s_->screenTime.usage[5].awake, 0) << "yesterday";
    EXPECT_EQ(names(), std::vector<std::string>{c.file}) << "starting wrote something";
    EXPECT_EQ(read(c.file), c.bytes);

    idleFor(1'000);
    s_->recordUsage();
    const std::string aside = std::string(c.file) + ".unreadable-20261226-101500";
    // The copy holds the original bytes, so the user loses nothing when a fresh file takes the old
    // name.
    EXPECT_EQ(read(aside), c.bytes);
    std::vector<std::string> want{aside, "settings.json", "usage.json"};
    // The copy sorts between the two files when settings are damaged, but last when usage is.
    std::sort(want.begin(), want.end());
    EXPECT_EQ(names(), want);
    EXPECT_EQ(s_->notice.text, c.notice);
    EXPECT_FALSE(s_->dirty);
    EXPECT_EQ(loadSettingsFrom(dir_).selectedMonitor, s_->monitor.id());
    EXPECT_EQ(usage::open(usageFile()).days.at("2026-12-22").awake, 30);

    s_->notice.text = "";
    s_->prefs.tab = "画面";
    s_->dirty = true;
    s_->recordUsage();
    EXPECT_EQ(s_->notice.text, "") << "told once";
    // Still one copy: the second save replaces the fresh files without setting anything aside.
    EXPECT_EQ(names().size(), 3u);
    EXPECT_EQ(loadSettingsFrom(dir_).tab, "画面");
  }
}

// Held by another program at start (a backup, a sync client) is no damage:
// nothing is written over either file while it cannot be read, and once it
// can, its settings and history count, with what changed meanwhile on top.
TEST_F(StoreDataFiles, FilesHeldAtStartAreReadAgainAndKeptWithTheChangesSince) {
  const std::string settings = R"({"tab": "画面", "hotkeyUp": "Ctrl+U", "wheelStep": 3})";
  const std::string history = R"({"2026-12-21":{"day":"2026-12-21","awake":7200,"active":1800}})";
  write("settings.json", settings);
  write("usage.json", history);
  held_ = {"settings.json", "usage.json"};
  startTracking(steps());
  EXPECT_EQ(s_->prefs.hotkeyUp, "Ctrl+Alt+Up") << "the defaults until it reads";
  idleFor(1'000);

  // Conflicts with the 3 in the held file, so the merge has to choose between them.
  s_->prefs.wheelStep = 9;  // the user's change meanwhile
  s_->dirty = true;
  for (int tick = 0; tick < 2; ++tick) s_->recordUsage();
  EXPECT_EQ(names(), (std::vector<std::string>{"settings.json", "usage.json"}));
  EXPECT_EQ(read("settings.json"), settings);
  EXPECT_EQ(read("usage.json"), history);
  EXPECT_EQ(s_->notice.text, "设置文件暂时无法读取（可能正被其他程序占用），将在可以读取后保存。");
  EXPECT_TRUE(s_->dirty);
  EXPECT_EQ(s_->screenTime.usage.back().awake, 60) << "counted in memory";

  held_.clear();  // let go
  // This tick reads both files again before saving. Untouched settings come from the file,
  // wheelStep keeps the 9 from memory, and today's 60 seconds plus 30 join yesterday's 7200.
  s_->recordUsage();
  EXPECT_EQ(names(), (std::vector<std::string>{"settings.json", "usage.json"})) << "nothing set aside";
  EXPECT_EQ(s_->notice.text, "") << "the notice is no longer true";
  EXPECT_FALSE(s_->dirty);
  EXPECT_EQ(s_->prefs.tab, "画面");
  Settings saved = loadSettingsFrom(dir_);
  EXPECT_EQ(saved.tab, "画面");
  EXPECT_EQ(saved.hotkeyUp, "Ctrl+U");
  EXPECT_EQ(saved.wheelStep, 9) << "the change made meanwhile stays on top";
  usage::Tracker after = usage::open(usageFile());
  EXPECT_EQ(after.days.at("2026-12-21").awake, 7200);
  EXPECT_EQ(after.days.at("2026-12-22").awake, 90);
}

// A missing file is neither held nor damaged: the first save creates both, with no notice and no
// copy set aside.
TEST_F(StoreDataFiles, MissingFilesAreTheQuietDefaults) {
  startTracking(steps());
  idleFor(1'000);
  s_->recordUsage();
  EXPECT_EQ(names(), (std::vector<std::string>{"settings.json", "usage.json"}));
  EXPECT_EQ(s_->notice.text, "");
}

}  // namespace
}  // namespace app

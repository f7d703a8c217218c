#include <time.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "base/files.h"
#include "store_fixture.h"

namespace app {
namespace {

TEST(StoreClamp, Cases) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    double value, low, high, want;
  };
  const Case cases[] = {
      {"not a number", std::nan(""), 20, 100, 20},
      {"positive infinity", inf, 20, 100, 20},
      {"negative infinity", -inf, 20, 100, 20},
      {"below", 10, 20, 100, 20},
      {"above", 150, 20, 100, 100},
      {"inside", 55.5, 20, 100, 55.5},
      {"at the bounds", 0, 0, 100, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(store::clamp(c.value, c.low, c.high), c.want) << c.name;
}

// A moment whose local clock reads hh:mm today.
schedule::Moment localToday(int hour, int minute) {
  time_t now = time(nullptr);
  tm t{};
  localtime_r(&now, &t);
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = 0;
  t.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(mktime(&t));
}

using StoreCore = StoreTest;

TEST_F(StoreCore, NewStoreInstallsTheFirstMonitorAndProbesIt) {
  attach(0, true);
  attach(1);
  login = true;
  start();
  EXPECT_EQ(s->monitors.size(), 2u);
  EXPECT_EQ(s->monitor.ID(), kIdA);
  EXPECT_EQ(s->prefs.SelectedMonitor, kIdA);
  EXPECT_TRUE(s->dirty);
  EXPECT_TRUE(s->launchAtLogin);
  EXPECT_EQ(s->generation, 1u);
  EXPECT_TRUE(s->hasCurrent);
  EXPECT_EQ(s->current.Title(), "1920 × 1080");
  EXPECT_EQ(s->usage.size(), 7u);
  EXPECT_TRUE(s->probingDDC);
  EXPECT_TRUE(s->detectingAny());
  drain();
  EXPECT_FALSE(s->probingDDC);
  EXPECT_FALSE(s->detectingAny());
  ASSERT_TRUE(s->ddc);
  EXPECT_TRUE(s->hasBrightness);
  EXPECT_GT(redraws, 0);  // every post ends with a redraw
}

TEST_F(StoreCore, StartingInTheNightRecordsThePeriodWithoutApplyingIt) {
  attach(0, true);
  ASSERT_TRUE(base::WriteFileAtomic(base::JoinPath(dir, "settings.json"),
                                    R"({"autoSwitch": true, "dayStart": "7:30", "nightStart": "25:00"})", ".t")
                  .ok());
  storeEnv env = makeEnv();
  env.now = [] { return localToday(20, 0); };
  s = newStore(loop, std::move(env));
  EXPECT_EQ(s->dayStart, (schedule::ClockTime{7, 30}));
  EXPECT_EQ(s->nightStart, (schedule::ClockTime{19, 0}));  // unreadable: the default
  EXPECT_EQ(s->prefs.AutoPeriod, "night");
  drain();
  EXPECT_EQ(s->brightness, 50);  // as the monitor reported: no scene applied
}

TEST_F(StoreCore, SaveWritesOnlyWhenDirtyAndRetriesAfterAFailure) {
  start();
  std::string file = base::JoinPath(dir, "settings.json");
  s->dirty = false;
  s->save();
  EXPECT_FALSE(base::Exists(file));

  s->prefs.Tab = "画面";
  s->dirty = true;
  s->prefs.path = base::JoinPath(base::JoinPath(dir, "settings.json.d"), "x/settings.json");
  std::ofstream(base::JoinPath(dir, "settings.json.d")) << "a file where a directory should be";
  s->save();
  EXPECT_TRUE(s->dirty);
  EXPECT_TRUE(s->notice.starts_with("保存设置失败：")) << s->notice;
  EXPECT_GT(s->notice.size(), std::string("保存设置失败：").size());

  s->prefs.path = file;
  s->save();
  EXPECT_FALSE(s->dirty);
  EXPECT_TRUE(base::Exists(file));
  EXPECT_EQ(loadSettingsFrom(dir).Tab, "画面");
}

// Refused as unreadable: defaults, and the file stays until the user changes something.
TEST_F(StoreCore, AnOversizedSettingsFileIsKeptUntilTheUserChangesSomething) {
  std::string file = base::JoinPath(dir, "settings.json");
  std::string json = R"({"tab": "画面"})";
  std::ofstream(file, std::ios::binary) << json << std::string(kMaxSettingsBytes, ' ');
  start();
  EXPECT_EQ(s->prefs.Tab, "");
  s->save();
  drain();
  EXPECT_EQ(std::filesystem::file_size(file), json.size() + kMaxSettingsBytes);

  s->prefs.Tab = "设置";
  s->dirty = true;
  s->save();
  EXPECT_EQ(loadSettingsFrom(dir).Tab, "设置");
}

TEST_F(StoreCore, PostFromATaskRunsOnTheMainThreadThenRedraws) {
  start();
  std::vector<std::string> order;
  s->redraw = [&] { order.push_back("redraw"); };
  background.Go([&] { s->post([&] { order.push_back(loop.OnMainThread() ? "main" : "elsewhere"); }); });
  drain();
  EXPECT_EQ(order, (std::vector<std::string>{"main", "redraw"}));

  // On the main thread it runs at once.
  order.clear();
  EXPECT_TRUE(s->post([&] { order.push_back("now"); }));
  EXPECT_EQ(order, (std::vector<std::string>{"now", "redraw"}));
}

TEST_F(StoreCore, PostToAStoppedLoopNeverRuns) {
  start();
  loop.Close();
  bool ran = false, delivered = true;
  background.Go([&] { delivered = s->post([&] { ran = true; }); });
  drain();
  EXPECT_FALSE(delivered);
  EXPECT_FALSE(ran);
}

TEST_F(StoreCore, DetectWithoutMonitorsLeavesNothingToControl) {
  attach(0, true);
  start();
  drain();
  ASSERT_TRUE(s->hasBrightness);
  win.source(0).attached = false;
  win.source(0).target.reset();
  s->notice = "old";
  s->detect();
  EXPECT_TRUE(s->monitors.empty());
  EXPECT_EQ(s->monitor.ID(), "");
  EXPECT_FALSE(s->hasCurrent);
  EXPECT_TRUE(s->modes.empty());
  EXPECT_FALSE(s->ddc);
  EXPECT_FALSE(s->hasBrightness);
  EXPECT_FALSE(s->hasVolume);
  EXPECT_TRUE(s->controls.empty());
  EXPECT_TRUE(s->maxima.empty());
  EXPECT_EQ(s->notice, "");
  drain();
  EXPECT_EQ(s->monitor.ID(), "");
  expectClosedInTheBackground(kIdA);
}

TEST_F(StoreCore, ToggleLaunchAtLoginReadsTheStateBack) {
  start();
  s->toggleLaunchAtLogin();
  EXPECT_TRUE(s->launchAtLogin);
  loginError = base::Error::New("registry refused");
  s->toggleLaunchAtLogin();
  EXPECT_TRUE(s->launchAtLogin);
  EXPECT_EQ(s->notice, "登录项设置失败：registry refused");
}

TEST_F(StoreCore, CurrentTabFallsBackToTheFirst) {
  start();
  struct Case {
    const char* tab;
    const char* want;
  };
  for (Case c : {Case{"", "概览"}, Case{"画面", "画面"}, Case{"屏幕时间", "屏幕时间"}, Case{"nothing", "概览"}}) {
    s->prefs.Tab = c.tab;
    EXPECT_EQ(s->currentTab(), c.want) << c.tab;
  }
}

}  // namespace
}  // namespace app

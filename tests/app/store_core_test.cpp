#include <time.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <thread>

#include "base/files.h"
#include "store_fixture.h"

namespace app {
namespace {

TEST(StoreClamp, Cases) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    double value, low, high, want;
  };
  const Case cases[] = {
      {"not a number", std::nan(""), 20, 100, 20},
      {"positive infinity", kInf, 20, 100, 20},
      {"negative infinity", -kInf, 20, 100, 20},
      {"below", 10, 20, 100, 20},
      {"above", 150, 20, 100, 100},
      {"inside", 55.5, 20, 100, 55.5},
      {"at the bounds", 0, 0, 100, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Store::clamp(c.value, c.low, c.high), c.want) << c.name;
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
  login_ = true;
  start();
  EXPECT_EQ(s_->monitors.size(), 2u);
  EXPECT_EQ(s_->monitor.id(), kIdA);
  EXPECT_EQ(s_->prefs.selectedMonitor, kIdA);
  EXPECT_TRUE(s_->dirty);
  EXPECT_TRUE(s_->launchAtLogin);
  EXPECT_EQ(s_->generation, 1u);
  EXPECT_TRUE(s_->modes.hasCurrent);
  EXPECT_EQ(s_->modes.current.title(), "1920 × 1080");
  EXPECT_EQ(s_->screenTime.usage.size(), 7u);
  EXPECT_TRUE(s_->shown().probingDDC);
  EXPECT_TRUE(s_->detectingAny());
  drain();
  EXPECT_FALSE(s_->shown().probingDDC);
  EXPECT_FALSE(s_->detectingAny());
  ASSERT_TRUE(s_->shown().ddc);
  EXPECT_TRUE(s_->shown().hasBrightness);
  EXPECT_GT(redraws_, 0);  // every post ends with a redraw
}

TEST_F(StoreCore, StartingInTheNightRecordsThePeriodWithoutApplyingIt) {
  attach(0, true);
  ASSERT_TRUE(base::writeFileAtomic(base::joinPath(dir_, "settings.json"),
                                    R"({"autoSwitch": true, "dayStart": "7:30", "nightStart": "25:00"})", ".t")
                  .ok());
  StoreEnv env = makeEnv();
  env.now = [] { return localToday(20, 0); };
  s_ = makeStore(loop_, std::move(env));
  EXPECT_EQ(s_->schedule.dayStart, (schedule::ClockTime{7, 30}));
  EXPECT_EQ(s_->schedule.nightStart, (schedule::ClockTime{19, 0}));  // unreadable: the default
  EXPECT_EQ(s_->prefs.autoPeriod, "night");
  drain();
  EXPECT_EQ(s_->shown().brightness, 50);  // as the monitor reported: no scene applied
}

TEST_F(StoreCore, SaveWritesOnlyWhenDirtyAndRetriesAfterAFailure) {
  start();
  std::string file = base::joinPath(dir_, "settings.json");
  s_->dirty = false;
  s_->save();
  EXPECT_FALSE(base::exists(file));

  s_->prefs.tab = "画面";
  s_->dirty = true;
  s_->prefs.path = base::joinPath(base::joinPath(dir_, "settings.json.d"), "x/settings.json");
  std::ofstream(base::joinPath(dir_, "settings.json.d")) << "a file where a directory should be";
  s_->save();
  EXPECT_TRUE(s_->dirty);
  EXPECT_TRUE(s_->notice.text.starts_with("保存设置失败：")) << s_->notice.text;
  EXPECT_GT(s_->notice.text.size(), std::string("保存设置失败：").size());

  s_->prefs.path = file;
  s_->save();
  EXPECT_FALSE(s_->dirty);
  EXPECT_TRUE(base::exists(file));
  EXPECT_EQ(loadSettingsFrom(dir_).tab, "画面");
}

// Refused as unreadable: defaults, and the file stays until the user changes something.
TEST_F(StoreCore, AnOversizedSettingsFileIsKeptUntilTheUserChangesSomething) {
  std::string file = base::joinPath(dir_, "settings.json");
  std::string json = R"({"tab": "画面"})";
  std::ofstream(file, std::ios::binary) << json << std::string(kMaxSettingsBytes, ' ');
  start();
  EXPECT_EQ(s_->prefs.tab, "");
  s_->save();
  drain();
  EXPECT_EQ(std::filesystem::file_size(file), json.size() + kMaxSettingsBytes);

  s_->prefs.tab = "设置";
  s_->dirty = true;
  s_->save();
  EXPECT_EQ(loadSettingsFrom(dir_).tab, "设置");
}

TEST_F(StoreCore, PostFromATaskRunsOnTheMainThreadThenRedraws) {
  start();
  std::vector<std::string> order;
  s_->redraw = [&] { order.push_back("redraw"); };
  background_.start([&] { s_->post([&] { order.push_back(loop_.onMainThread() ? "main" : "elsewhere"); }); });
  drain();
  EXPECT_EQ(order, (std::vector<std::string>{"main", "redraw"}));

  // On the main thread it runs at once.
  order.clear();
  EXPECT_TRUE(s_->post([&] { order.push_back("now"); }));
  EXPECT_EQ(order, (std::vector<std::string>{"now", "redraw"}));
}

TEST_F(StoreCore, PostToAStoppedLoopNeverRuns) {
  start();
  loop_.close();
  bool ran = false, delivered = true;
  background_.start([&] { delivered = s_->post([&] { ran = true; }); });
  drain();
  EXPECT_FALSE(delivered);
  EXPECT_FALSE(ran);
}

// ---------------------------------------------------------------------------
// The end, in order: no new tasks, the running ones waited for, then no
// hand-over to the main loop
// ---------------------------------------------------------------------------

// A refresh still reading from the monitor when the store shuts down: the
// end waits for it, its result is refused by the stopped loop, and after the
// end nothing starts or reaches the loop any more.
TEST_F(StoreCore, TheEndWaitsForARunningTaskThenShutsTheHandOver) {
  attach(0, true);
  start();
  drain();
  auto st = monitorFor(kIdA);
  with(kIdA, [](auto& m) { m.holdReads = true; });
  s_->panelOpened();  // a refresh of the basic controls
  st->awaitHeldRead();
  s_->shutdown();  // as at quit: closes the channel, which waits for the read
  loop_.close();   // the main loop takes no more work
  std::thread monitor([&] {
    background_.stopping().wait();
    st->release();  // the monitor answers once the end has begun
  });
  EXPECT_TRUE(s_->stopTasks()) << "the tasks did not end in time";
  monitor.join();
  EXPECT_TRUE(background_.idle());
  expectClosedInTheBackground(kIdA);

  bool ran = false;
  EXPECT_FALSE(background_.start([&] { ran = true; })) << "a task started after the end";
  EXPECT_FALSE(s_->post([&] { ran = true; })) << "handed over after the end";
  EXPECT_FALSE(ran);
  s_.reset();
}

// A task that outlives the end's deadline: once the hand-over is shut it may
// go on with what it holds, but never reaches the main loop, which is gone by
// the time it has its result.
TEST_F(StoreCore, ATaskOutlivingTheEndNeverReachesTheLoopThatWent) {
  attach(0, true);
  with(kIdA, [](auto& m) { m.holdReads = true; });
  auto loop = std::make_unique<support::TestMainLoop>();
  Tasks tasks;
  StoreEnv env = makeEnv();
  env.background = tasks;
  std::unique_ptr<Store> store = makeStore(*loop, std::move(env));  // its probe waits on the monitor
  auto st = monitorFor(kIdA);
  st->awaitHeldRead();
  loop->close();
  EXPECT_FALSE(tasks.stop(std::chrono::milliseconds(1))) << "the probe cannot have ended";
  loop.reset();
  st->release();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!tasks.idle() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  ASSERT_TRUE(tasks.idle());
  // Its result refused, the probe closed the channel it had opened.
  expectClosedInTheBackground(kIdA);
  store.reset();
}

TEST_F(StoreCore, DetectWithoutMonitorsLeavesNothingToControl) {
  attach(0, true);
  start();
  drain();
  ASSERT_TRUE(s_->shown().hasBrightness);
  win_.source(0).attached = false;
  win_.source(0).target.reset();
  s_->notice.text = "old";
  s_->detect();
  EXPECT_TRUE(s_->monitors.empty());
  EXPECT_EQ(s_->monitor.id(), "");
  EXPECT_FALSE(s_->modes.hasCurrent);
  EXPECT_TRUE(s_->modes.modes.empty());
  EXPECT_FALSE(s_->shown().ddc);
  EXPECT_FALSE(s_->shown().hasBrightness);
  EXPECT_FALSE(s_->volumeOf(s_->shown()).available);
  EXPECT_TRUE(s_->shown().controls.empty());
  EXPECT_TRUE(s_->shown().maxima.empty());
  EXPECT_EQ(s_->notice.text, "");
  drain();
  EXPECT_EQ(s_->monitor.id(), "");
  expectClosedInTheBackground(kIdA);
}

TEST_F(StoreCore, ToggleLaunchAtLoginReadsTheStateBack) {
  start();
  s_->toggleLaunchAtLogin();
  EXPECT_TRUE(s_->launchAtLogin);
  loginError_ = base::Error::make("registry refused");
  s_->toggleLaunchAtLogin();
  EXPECT_TRUE(s_->launchAtLogin);
  EXPECT_EQ(s_->notice.text, "登录项设置失败：registry refused");
}

TEST_F(StoreCore, CurrentTabFallsBackToTheFirst) {
  start();
  struct Case {
    const char* tab;
    const char* want;
  };
  for (Case c : {Case{"", "概览"}, Case{"画面", "画面"}, Case{"屏幕时间", "屏幕时间"}, Case{"nothing", "概览"}}) {
    s_->prefs.tab = c.tab;
    EXPECT_EQ(labelOf(s_->currentTab()), c.want) << c.tab;
  }
}

// What a background task must not do: call the store directly. Each call
// dies at once, naming the operation; `post` is the way back.
using StoreCoreDeathTest = StoreTest;

TEST_F(StoreCoreDeathTest, OperationsCalledFromAnotherThreadAbort) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  attach(0, true);
  start();
  drain();
  struct Case {
    const char* owner;
    const char* operation;
    std::function<void(Store&, MonitorControl&)> call;
  };
  const Case cases[] = {
      {"store", "detect", [](Store& s, MonitorControl&) { s.detect(); }},
      {"monitor control", "setBrightness", [](Store&, MonitorControl& m) { m.setBrightness(40); }},
      {"store", "sourcesOf", [](Store& s, MonitorControl& m) { (void)s.sourcesOf(m); }},
      {"store", "lanLive", [](Store& s, MonitorControl&) { (void)s.lanLive({}); }},
      {"store", "finishLANAdjustment", [](Store& s, MonitorControl&) { s.finishLANAdjustment(10, false); }},
      {"monitor control", "probe", [](Store&, MonitorControl& m) { m.probe(); }},
  };
  MonitorControl& shown = s_->shown();
  for (const Case& c : cases) {
    // The death test's child runs this test afresh, with a data folder of
    // its own that no destructor will remove once it aborts.
    EXPECT_DEATH(
        {
          std::filesystem::remove_all(dir_);
          std::thread([&] { c.call(*s_, shown); }).join();
        },
        std::string(c.owner) + ": " + c.operation + " called on thread [0-9]+, but the .* belongs to thread")
        << c.operation;
  }
}

}  // namespace
}  // namespace app

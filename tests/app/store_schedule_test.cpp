#include <vector>

#include "base/files.h"
#include "store_fixture.h"

namespace app {
namespace {

// A store with its own clock, software dimming on a monitor without hardware
// brightness, and a recorder in place of the gamma function: each scene
// applied shows as one gamma call.
class StoreSchedule : public StoreTest {
 protected:
  // The moment of hh:mm local time on day `day` after 2026-12-21.
  static schedule::Moment at(int hh, int mm, int day = 0) {
    // The offset is looked up with the wall time read as if it were UTC, which can miss near a
    // clock change; the round trip through clockAt below catches that.
    auto base = std::chrono::sys_days{std::chrono::year{2026} / 12 / 21} + std::chrono::days{day};
    schedule::Moment utc = base + std::chrono::hours{hh} + std::chrono::minutes{mm};
    schedule::Moment t = utc - schedule::localZone().offsetAt(utc);
    EXPECT_EQ(schedule::clockAt(t), (schedule::ClockTime{hh, mm}));
    return t;
  }

  // Call this before startAt, since the store reads settings.json when it is made.
  void remember(const std::function<void(Settings&)>& edit) {
    Settings stored;
    stored.path = base::joinPath(dir_, "settings.json");
    edit(stored);
    ASSERT_TRUE(stored.save().ok());
  }

  // Both monitors answer brightness as unsupported, so scenes have to go through gamma. Dimming is
  // switched on after the drain, once the monitor's state is there.
  void startAt(schedule::Moment t) {
    clock_ = t;
    answer(kIdA, kBrightness, 0, 0, false);
    answer(kIdB, kBrightness, 0, 0, false);
    StoreEnv env = makeEnv();
    env.now = [this] { return clock_; };
    s_ = makeStore(loop_, std::move(env));
    drain();
    s_->shown().software.enabled = true;
    s_->setGamma = [this](const display::Monitor&, double b, double w) {
      scenes_.push_back({b, w});
      return base::Error();
    };
  }

  // Read by the store through env.now on each call, so assigning it moves the store's time at
  // once.
  schedule::Moment clock_;
  std::vector<std::pair<double, double>> scenes_;  // brightness, warmth fractions
};

TEST_F(StoreSchedule, StartingAppliesNothingUntilTheNextPeriod) {
  attach(0, true);
  remember([](Settings& st) {
    st.autoSwitch = true;
    st.autoMonitor = kIdA;
    st.autoPeriod = "day";  // as the last run left it
  });
  startAt(at(20, 0));
  EXPECT_EQ(s_->prefs.autoPeriod, "night");
  s_->autoCheck();
  EXPECT_TRUE(scenes_.empty());

  // Exactly 07:00 already counts as day: the start of a period belongs to it.
  clock_ = at(7, 0, 1);
  s_->autoCheck();
  ASSERT_EQ(scenes_.size(), 1u);
  EXPECT_DOUBLE_EQ(scenes_[0].first, 0.8);  // 日间
  EXPECT_EQ(s_->prefs.autoPeriod, "day");
  EXPECT_TRUE(s_->dirty);
  clock_ = at(7, 30, 1);
  s_->autoCheck();
  EXPECT_EQ(scenes_.size(), 1u) << "once per period";
}

// Asleep across the night's start: the night scene comes with the wake,
// once the monitor has answered its probe, not at the next 30-second tick;
// a clock set forward into the next period brings its scene at once too.
class StoreScheduleWake : public StoreSchedule {
 protected:
  // Switching set up in the day, on the dimmed monitor; the night due now.
  void nightDueAfterADay() {
    attach(0, true);
    remember([](Settings& st) {
      st.autoSwitch = true;
      st.autoMonitor = kIdA;
      st.autoPeriod = "day";
    });
    startAt(at(18, 0));
    s_->shown().setSoftwareEnabled(true);
    scenes_.clear();
    clock_ = at(20, 0);
  }
  void expectTheNightSceneOnce() {
    ASSERT_EQ(scenes_.size(), 1u);
    EXPECT_DOUBLE_EQ(scenes_[0].first, 0.3);  // 夜间
    EXPECT_EQ(s_->prefs.autoPeriod, "night");
    s_->recordUsage();
    EXPECT_EQ(scenes_.size(), 1u) << "the tick has nothing left to apply";
  }
};

TEST_F(StoreScheduleWake, AResumeAppliesTheSceneDueOnceTheWakingMonitorAnswered) {
  nightDueAfterADay();
  with(kIdA, [](auto& st) { st.holdReads = true; });
  s_->resumed();
  monitorFor(kIdA)->awaitHeldRead();
  loop_.runPending();
  EXPECT_TRUE(scenes_.empty()) << "nothing before the waking monitor answered";
  release();
  drain();
  expectTheNightSceneOnce();
}

TEST_F(StoreScheduleWake, AClockSetIntoTheNextPeriodAppliesItsSceneAtOnce) {
  nightDueAfterADay();
  s_->clockChanged();
  expectTheNightSceneOnce();
}

TEST_F(StoreSchedule, TurningTheSwitchOnAppliesTheCurrentSceneOnce) {
  attach(0, true);
  startAt(at(20, 0));
  s_->prefs.autoSwitch = true;
  s_->autoChanged();
  ASSERT_EQ(scenes_.size(), 1u);
  EXPECT_DOUBLE_EQ(scenes_[0].first, 0.3);  // 夜间
  EXPECT_DOUBLE_EQ(scenes_[0].second, 0.55);
  EXPECT_EQ(s_->prefs.autoMonitor, kIdA);
  EXPECT_EQ(s_->prefs.autoPeriod, "night");
  s_->autoCheck();
  EXPECT_EQ(scenes_.size(), 1u);

  s_->prefs.autoSwitch = false;
  s_->autoChanged();
  EXPECT_EQ(scenes_.size(), 1u) << "turning it off applies nothing";
}

TEST_F(StoreSchedule, OnlyTheMonitorWhereSwitchingWasSetUpIsSwitched) {
  attach(0, true);
  attach(1);
  startAt(at(12, 0));
  s_->prefs.autoSwitch = true;
  s_->autoChanged();  // on A, by day
  ASSERT_EQ(scenes_.size(), 1u);

  s_->selectMonitor(kIdB);
  drain();
  // Dimming is switched on for B as well; otherwise no gamma call could be expected there whatever
  // autoCheck did.
  s_->shown().software.enabled = true;
  clock_ = at(20, 0);
  s_->autoCheck();
  EXPECT_EQ(scenes_.size(), 1u) << "nothing on B";
  // The skipped check leaves the period at "day", so the change to night is still due when A is
  // selected again.
  EXPECT_EQ(s_->prefs.autoPeriod, "day");

  s_->selectMonitor(kIdA);
  drain();
  s_->shown().software.enabled = true;
  s_->autoCheck();
  ASSERT_EQ(scenes_.size(), 2u);
  EXPECT_DOUBLE_EQ(scenes_[1].first, 0.3);
}

TEST_F(StoreSchedule, ASceneNameMatchingNoPresetStillAdvancesThePeriod) {
  attach(0, true);
  startAt(at(20, 0));
  s_->prefs.autoSwitch = true;
  s_->prefs.nightScene = "午夜";
  s_->autoChanged();
  EXPECT_TRUE(scenes_.empty());
  EXPECT_EQ(s_->prefs.autoPeriod, "night");
}

TEST_F(StoreSchedule, StartTimesAreWrittenWithTwoDigitHours) {
  attach(0, true);
  remember([](Settings& st) {
    st.dayStart = "7:30";
    // No such hour exists, so the start of night falls back to 19:00.
    st.nightStart = "25:00";
  });
  startAt(at(12, 0));
  EXPECT_EQ(s_->schedule.dayStart, (schedule::ClockTime{7, 30}));
  EXPECT_EQ(s_->schedule.nightStart, (schedule::ClockTime{19, 0}));
  // Writes the parsed times back to the preferences, turning "7:30" into "07:30".
  s_->autoChanged();
  EXPECT_EQ(s_->prefs.dayStart, "07:30");
  EXPECT_EQ(s_->prefs.nightStart, "19:00");
}

TEST_F(StoreSchedule, StatusLine) {
  struct {
    int hh, mm;
    schedule::ClockTime day, night;
    const char* want;
  } cases[] = {
      {10, 0, {7, 0}, {19, 0}, "现在是白天，19:00 切换到「夜间」"},
      {20, 0, {7, 0}, {19, 0}, "现在是夜晚，07:00 切换到「日间」"},
      {3, 0, {20, 0}, {7, 5}, "现在是白天，07:05 切换到「夜间」"},
  };
  attach(0, true);
  startAt(at(0, 0));
  // In the last case day runs from 20:00 past midnight to 07:05, so 03:00 is day and the next
  // switch is to night.
  for (const auto& c : cases) {
    clock_ = at(c.hh, c.mm);
    s_->schedule.dayStart = c.day;
    s_->schedule.nightStart = c.night;
    EXPECT_EQ(s_->autoStatus(), c.want) << c.hh << ":" << c.mm;
  }
}

}  // namespace
}  // namespace app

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
    auto base = std::chrono::sys_days{std::chrono::year{2026} / 12 / 21} + std::chrono::days{day};
    schedule::Moment utc = base + std::chrono::hours{hh} + std::chrono::minutes{mm};
    schedule::Moment t = utc - schedule::LocalZone().OffsetAt(utc);
    EXPECT_EQ(schedule::ClockAt(t), (schedule::ClockTime{hh, mm}));
    return t;
  }

  void remember(const std::function<void(settings&)>& edit) {
    settings stored;
    stored.path = base::JoinPath(dir, "settings.json");
    edit(stored);
    ASSERT_TRUE(stored.save().ok());
  }

  void startAt(schedule::Moment t) {
    clock = t;
    answer(kIdA, kBrightness, 0, 0, false);
    answer(kIdB, kBrightness, 0, 0, false);
    storeEnv env = makeEnv();
    env.now = [this] { return clock; };
    s = newStore(loop, std::move(env));
    drain();
    s->prefs.SoftwareEnabled = true;
    s->setGamma = [this](double b, double w) {
      scenes.push_back({b, w});
      return base::Error();
    };
  }

  schedule::Moment clock;
  std::vector<std::pair<double, double>> scenes;  // brightness, warmth fractions
};

TEST_F(StoreSchedule, StartingAppliesNothingUntilTheNextPeriod) {
  attach(0, true);
  remember([](settings& st) {
    st.AutoSwitch = true;
    st.AutoMonitor = kIdA;
    st.AutoPeriod = "day";  // as the last run left it
  });
  startAt(at(20, 0));
  EXPECT_EQ(s->prefs.AutoPeriod, "night");
  s->autoCheck();
  EXPECT_TRUE(scenes.empty());

  clock = at(7, 0, 1);
  s->autoCheck();
  ASSERT_EQ(scenes.size(), 1u);
  EXPECT_DOUBLE_EQ(scenes[0].first, 0.8);  // 日间
  EXPECT_EQ(s->prefs.AutoPeriod, "day");
  EXPECT_TRUE(s->dirty);
  clock = at(7, 30, 1);
  s->autoCheck();
  EXPECT_EQ(scenes.size(), 1u) << "once per period";
}

TEST_F(StoreSchedule, TurningTheSwitchOnAppliesTheCurrentSceneOnce) {
  attach(0, true);
  startAt(at(20, 0));
  s->prefs.AutoSwitch = true;
  s->autoChanged();
  ASSERT_EQ(scenes.size(), 1u);
  EXPECT_DOUBLE_EQ(scenes[0].first, 0.3);   // 夜间
  EXPECT_DOUBLE_EQ(scenes[0].second, 0.55);
  EXPECT_EQ(s->prefs.AutoMonitor, kIdA);
  EXPECT_EQ(s->prefs.AutoPeriod, "night");
  s->autoCheck();
  EXPECT_EQ(scenes.size(), 1u);

  s->prefs.AutoSwitch = false;
  s->autoChanged();
  EXPECT_EQ(scenes.size(), 1u) << "turning it off applies nothing";
}

TEST_F(StoreSchedule, OnlyTheMonitorWhereSwitchingWasSetUpIsSwitched) {
  attach(0, true);
  attach(1);
  startAt(at(12, 0));
  s->prefs.AutoSwitch = true;
  s->autoChanged();  // on A, by day
  ASSERT_EQ(scenes.size(), 1u);

  s->selectMonitor(kIdB);
  drain();
  s->prefs.SoftwareEnabled = true;
  clock = at(20, 0);
  s->autoCheck();
  EXPECT_EQ(scenes.size(), 1u) << "nothing on B";
  EXPECT_EQ(s->prefs.AutoPeriod, "day");

  s->selectMonitor(kIdA);
  drain();
  s->prefs.SoftwareEnabled = true;
  s->autoCheck();
  ASSERT_EQ(scenes.size(), 2u);
  EXPECT_DOUBLE_EQ(scenes[1].first, 0.3);
}

TEST_F(StoreSchedule, ASceneNameMatchingNoPresetStillAdvancesThePeriod) {
  attach(0, true);
  startAt(at(20, 0));
  s->prefs.AutoSwitch = true;
  s->prefs.NightScene = "午夜";
  s->autoChanged();
  EXPECT_TRUE(scenes.empty());
  EXPECT_EQ(s->prefs.AutoPeriod, "night");
}

TEST_F(StoreSchedule, StartTimesAreWrittenWithTwoDigitHours) {
  attach(0, true);
  remember([](settings& st) {
    st.DayStart = "7:30";
    st.NightStart = "25:00";
  });
  startAt(at(12, 0));
  EXPECT_EQ(s->dayStart, (schedule::ClockTime{7, 30}));
  EXPECT_EQ(s->nightStart, (schedule::ClockTime{19, 0}));
  s->autoChanged();
  EXPECT_EQ(s->prefs.DayStart, "07:30");
  EXPECT_EQ(s->prefs.NightStart, "19:00");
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
  for (const auto& c : cases) {
    clock = at(c.hh, c.mm);
    s->dayStart = c.day;
    s->nightStart = c.night;
    EXPECT_EQ(s->autoStatus(), c.want) << c.hh << ":" << c.mm;
  }
}

}  // namespace
}  // namespace app

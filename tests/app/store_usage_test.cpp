#include <filesystem>

#include "base/files.h"
#include "store_fixture.h"

namespace app {
namespace {

// A store on a simulated Windows whose last input and display time-out the
// test sets, with a fixed local clock for the screen-time tracker.
class StoreUsage : public StoreTest {
 protected:
  void startTracking() {
    attach(0, true);
    storeEnv env = makeEnv();
    env.usageClock = [] {
      return std::chrono::local_days{std::chrono::year{2026} / 12 / 22} + std::chrono::hours{15};
    };
    s = newStore(loop, std::move(env));
    drain();
  }

  // The user's last input was `ms` milliseconds ago; the power plan turns
  // the displays off after `timeout` seconds (0: never).
  void idleFor(uint32_t ms, uint32_t timeout = 0) {
    win.power.tickCount = 10'000'000;
    win.power.lastInput = win.power.tickCount - ms;
    win.power.acTimeout = timeout;
  }

  std::string usageFile() const { return base::JoinPath(dir, "usage.json"); }
};

TEST_F(StoreUsage, AwakeSamplesCountActivityBelowTwoMinutesIdle) {
  struct {
    uint32_t idleMs;
    int64_t wantActive;
  } cases[] = {{10'000, 30}, {119'900, 30}, {120'000, 0}, {600'000, 0}};
  startTracking();
  int64_t awake = 0, active = 0;
  for (auto c : cases) {
    idleFor(c.idleMs);
    s->recordUsage();
    awake += 30;
    active += c.wantActive;
    ASSERT_EQ(s->usage.size(), 7u);
    EXPECT_EQ(s->usage.back().Day, "2026-12-22");
    EXPECT_EQ(s->usage.back().Awake, awake) << "idle " << c.idleMs << " ms";
    EXPECT_EQ(s->usage.back().Active, active) << "idle " << c.idleMs << " ms";
  }
  usage::Tracker reread = usage::Open(usageFile());
  EXPECT_EQ(reread.days["2026-12-22"].Awake, awake);
}

TEST_F(StoreUsage, AnAsleepDisplayRecordsAndWritesNothing) {
  startTracking();
  idleFor(400'000, 300);
  s->recordUsage();
  EXPECT_EQ(s->usage.back().Awake, 0);
  EXPECT_FALSE(std::filesystem::exists(usageFile()));
}

TEST_F(StoreUsage, TheSampleSavesChangedSettingsAndRunsTheDayNightCheck) {
  startTracking();
  idleFor(1'000);
  s->prefs.AutoSwitch = true;
  s->prefs.AutoMonitor = s->monitor.ID();
  s->prefs.AutoPeriod = "";  // as if the period had just changed
  s->dirty = false;
  s->recordUsage();
  EXPECT_FALSE(s->prefs.AutoPeriod.empty());
  EXPECT_FALSE(s->dirty);
  settings saved = loadSettingsFrom(dir);
  EXPECT_EQ(saved.AutoPeriod, s->prefs.AutoPeriod);
}

}  // namespace
}  // namespace app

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
    StoreEnv env = makeEnv();
    env.usageClock = [] { return std::chrono::local_days{std::chrono::year{2026} / 12 / 22} + std::chrono::hours{15}; };
    s_ = makeStore(loop_, std::move(env));
    drain();
  }

  // The user's last input was `ms` milliseconds ago; the power plan turns
  // the displays off after `timeout` seconds (0: never).
  void idleFor(uint32_t ms, uint32_t timeout = 0) {
    win_.power.tickCount = 10'000'000;
    win_.power.lastInput = win_.power.tickCount - ms;
    win_.power.acTimeout = timeout;
  }

  std::string usageFile() const { return base::joinPath(dir_, "usage.json"); }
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
    s_->recordUsage();
    awake += 30;
    active += c.wantActive;
    ASSERT_EQ(s_->usage.size(), 7u);
    EXPECT_EQ(s_->usage.back().day, "2026-12-22");
    EXPECT_EQ(s_->usage.back().awake, awake) << "idle " << c.idleMs << " ms";
    EXPECT_EQ(s_->usage.back().active, active) << "idle " << c.idleMs << " ms";
  }
  usage::Tracker reread = usage::open(usageFile());
  EXPECT_EQ(reread.days["2026-12-22"].awake, awake);
}

TEST_F(StoreUsage, AnAsleepDisplayRecordsAndWritesNothing) {
  startTracking();
  idleFor(400'000, 300);
  s_->recordUsage();
  EXPECT_EQ(s_->usage.back().awake, 0);
  EXPECT_FALSE(std::filesystem::exists(usageFile()));
}

TEST_F(StoreUsage, TheSampleSavesChangedSettingsAndRunsTheDayNightCheck) {
  startTracking();
  idleFor(1'000);
  s_->prefs.autoSwitch = true;
  s_->prefs.autoMonitor = s_->monitor.id();
  s_->prefs.autoPeriod = "";  // as if the period had just changed
  s_->dirty = false;
  s_->recordUsage();
  EXPECT_FALSE(s_->prefs.autoPeriod.empty());
  EXPECT_FALSE(s_->dirty);
  Settings saved = loadSettingsFrom(dir_);
  EXPECT_EQ(saved.autoPeriod, s_->prefs.autoPeriod);
}

}  // namespace
}  // namespace app

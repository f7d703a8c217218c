#include "app/shell/timers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/fake_platform.h"
#include "support/manual_timers.h"

namespace app {
namespace {

using std::chrono::hours;
using std::chrono::milliseconds;

// The platform's wake and a clock the test moves.
class MainLoopTimersTest : public ::testing::Test {
 protected:
  // Moves the clock to the wake's time and lets it go off; false when it
  // was not armed.
  bool wake() {
    if (!app_.wakeArmed) return false;
    now_ += *app_.wakeArmed;
    return app_.fireWake();
  }
  std::optional<base::Clock::duration> armed() const { return app_.wakeArmed; }

  support::FakeApplication app_;
  base::Clock::time_point now_{};
  std::unique_ptr<MainLoopTimers> timers_ = std::make_unique<MainLoopTimers>(app_, [this] { return now_; });
};

// The callbacks run on the main thread, at the wake; destroying the timers
// ends them, however far off they were.
TEST_F(MainLoopTimersTest, FireOnTheMainThreadAndStopWhenDestroyed) {
  int once = 0, ticks = 0, offMain = 0;
  auto count = [this, &offMain](int& counter) {
    return [this, &offMain, c = &counter] {
      if (!app_.onMainThread()) ++offMain;
      ++*c;
    };
  };
  timers_->after(milliseconds(1), count(once));
  timers_->every(milliseconds(1), count(ticks));
  timers_->after(hours(1), [] { ADD_FAILURE() << "a far-off timer fired"; });
  timers_->every(hours(1), [] { ADD_FAILURE() << "a far-off ticker ticked"; });
  EXPECT_EQ(armed(), milliseconds(1)) << "armed for the earliest";
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(wake());
  EXPECT_EQ(once, 1);
  EXPECT_EQ(ticks, 3);
  EXPECT_EQ(offMain, 0);
  timers_.reset();
  EXPECT_FALSE(armed()) << "still armed once destroyed";
  EXPECT_FALSE(app_.wakeHandled());
}

// Cancelled ones never fire, the wake follows the earliest left (earlier for
// one added ahead of the rest, disarmed with none), and one that comes
// early, or long before a far-off timer, runs nothing.
TEST_F(MainLoopTimersTest, CancelledOnesNeverFireAndTheWakeFollowsTheEarliest) {
  std::vector<std::string> fired;
  const Timers::Id far = timers_->after(hours(1), [&] { fired.push_back("far"); });
  EXPECT_EQ(armed(), hours(1));
  const Timers::Id once = timers_->after(milliseconds(5), [&] { fired.push_back("cancelled once"); });
  const Timers::Id ticker = timers_->every(milliseconds(2), [&] { fired.push_back("cancelled ticker"); });
  EXPECT_EQ(armed(), milliseconds(2)) << "an earlier one re-arms the wake";
  timers_->after(milliseconds(7), [&] { fired.push_back("kept"); });
  timers_->cancel(once);
  timers_->cancel(ticker);
  timers_->cancel(once);  // again: nothing left to drop
  EXPECT_EQ(armed(), milliseconds(7)) << "still armed for a cancelled one";

  now_ += milliseconds(3);  // the system's timer came early
  ASSERT_TRUE(app_.fireWake());
  EXPECT_TRUE(fired.empty()) << "an early wake ran " << fired.front();
  EXPECT_EQ(armed(), milliseconds(4)) << "an early wake armed again for the rest";
  ASSERT_TRUE(wake());
  EXPECT_EQ(fired, (std::vector<std::string>{"kept"}));
  // A wait beyond the system's longest comes early, as often as it takes.
  ASSERT_TRUE(app_.fireWake());
  EXPECT_EQ(fired.size(), 1u);
  timers_->cancel(far);
  EXPECT_FALSE(armed()) << "armed with nothing left";
}

// Ticks keep to their schedule whatever their work took, skipping the ones
// it overran rather than bunching them.
TEST_F(MainLoopTimersTest, TicksKeepToTheScheduleAndSkipOverrunOnes) {
  struct Case {
    const char* name;
    milliseconds work;  // the clock moves this far during the tick
    milliseconds next;  // when the next tick is armed for, from after the work
  };
  constexpr Case kCases[] = {
      {"quick work", milliseconds(3), milliseconds(7)},
      {"work up to the next tick", milliseconds(10), milliseconds(10)},
      {"work over two ticks", milliseconds(25), milliseconds(5)},
  };
  for (const Case& c : kCases) {
    support::FakeApplication app;
    base::Clock::time_point now{};
    MainLoopTimers timers(app, [&now] { return now; });
    int ticks = 0;
    timers.every(milliseconds(10), [&] {
      ++ticks;
      now += c.work;
    });
    now += *app.wakeArmed;
    ASSERT_TRUE(app.fireWake()) << c.name;
    EXPECT_EQ(ticks, 1) << c.name;
    EXPECT_EQ(app.wakeArmed, c.next) << c.name;
  }
}

// Work a callback adds or cancels: one due at once waits for the next wake
// rather than holding the loop, a wake that a nested loop runs during a tick
// (a menu's) leaves that ticker alone, and a ticker cancelled inside its own
// tick ticks no more.
TEST_F(MainLoopTimersTest, CallbacksAddCancelAndNest) {
  std::vector<std::string> fired;
  Timers::Id ticker = 0;
  int ticks = 0;
  ticker = timers_->every(milliseconds(10), [&] {
    fired.push_back("tick");
    if (++ticks == 1) {
      timers_->after(milliseconds(0), [&] { fired.push_back("at once"); });
      return;
    }
    timers_->after(milliseconds(1), [&] { fired.push_back("nested"); });
    now_ += milliseconds(1);
    ASSERT_TRUE(app_.fireWake());
    timers_->cancel(ticker);
  });
  ASSERT_TRUE(wake());
  EXPECT_EQ(fired, (std::vector<std::string>{"tick"}));
  EXPECT_EQ(armed(), milliseconds(0));
  ASSERT_TRUE(wake());
  EXPECT_EQ(fired, (std::vector<std::string>{"tick", "at once"}));
  EXPECT_EQ(armed(), milliseconds(10));
  ASSERT_TRUE(wake());
  EXPECT_EQ(fired, (std::vector<std::string>{"tick", "at once", "tick", "nested"}));
  EXPECT_FALSE(armed()) << "the cancelled ticker still armed the wake";
}

TEST(ManualTimers, FireInOrderOfDueTimeAndOncePerPeriodPassed) {
  support::ManualTimers timers;
  std::vector<std::string> fired;
  timers.every(milliseconds(30), [&] { fired.push_back("tick"); });
  timers.after(milliseconds(50), [&] { fired.push_back("once"); });
  EXPECT_EQ(timers.advance(milliseconds(29)), 0);
  EXPECT_EQ(timers.advance(milliseconds(71)), 4);  // 30, 50, 60, 90
  EXPECT_EQ(fired, (std::vector<std::string>{"tick", "once", "tick", "tick"}));
  EXPECT_EQ(timers.waiting(), 1u);
  EXPECT_EQ(timers.nextIn(), milliseconds(20));
}

TEST(ManualTimers, CancelledOnesNeverFire) {
  support::ManualTimers timers;
  int ticks = 0, onces = 0;
  const Timers::Id ticker = timers.every(milliseconds(10), [&] { ++ticks; });
  const Timers::Id once = timers.after(milliseconds(15), [&] { ++onces; });
  timers.after(milliseconds(40), [] {});
  EXPECT_EQ(timers.advance(milliseconds(10)), 1);
  timers.cancel(ticker);
  timers.cancel(once);
  EXPECT_EQ(timers.nextIn(), milliseconds(30));
  EXPECT_EQ(timers.advance(milliseconds(100)), 1);
  EXPECT_EQ(ticks, 1);
  EXPECT_EQ(onces, 0);
  EXPECT_EQ(timers.waiting(), 0u);
  EXPECT_EQ(timers.nextIn(), std::nullopt);
}

}  // namespace
}  // namespace app

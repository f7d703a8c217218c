#include "app/shell/timers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "support/manual_timers.h"
#include "support/test_main_loop.h"

namespace app {
namespace {

using std::chrono::hours;
using std::chrono::milliseconds;

// The callbacks run off the main thread and hand their work over, as the
// shell's do; destroying the timers ends them, however far off they were.
TEST(ThreadTimers, FireOffTheMainThreadAndStopWhenDestroyed) {
  support::TestMainLoop loop;
  int once = 0, ticks = 0;
  std::atomic<int> offMain{0};
  auto timers = std::make_unique<ThreadTimers>();
  auto handOver = [&loop, &offMain](int& counter) {
    return [&loop, &offMain, c = &counter] {
      if (!loop.onMainThread()) ++offMain;
      loop.runOnMain([c] { ++*c; });
    };
  };
  timers->after(milliseconds(1), handOver(once));
  timers->every(milliseconds(1), handOver(ticks));
  timers->after(hours(1), [] { ADD_FAILURE() << "a far-off timer fired"; });
  timers->every(hours(1), [] { ADD_FAILURE() << "a far-off ticker ticked"; });
  ASSERT_TRUE(loop.runUntil([&] { return once == 1 && ticks >= 3; }));
  loop.close();  // a tick waiting on the loop now returns at once
  timers.reset();
  loop.runPending();
  EXPECT_EQ(once, 1);
  EXPECT_GE(offMain.load(), 4);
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
}

}  // namespace
}  // namespace app

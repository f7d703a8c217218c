#include "app/shell/timers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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

// One thread serves them all, earliest due first: while a callback holds it
// nothing else fires, so what is cancelled meanwhile is known never to fire,
// and a timer due before the one the thread sleeps for still wakes it.
TEST(ThreadTimers, CancelledOnesNeverFireAndAnEarlierOneWakesTheThread) {
  ThreadTimers timers;
  std::mutex mu;
  std::vector<std::string> fired;
  auto mark = [&](const char* name) {
    std::lock_guard<std::mutex> lock(mu);
    fired.push_back(name);
  };
  base::ResultSlot<bool> holding, release, done;
  timers.after(hours(1), [] { ADD_FAILURE() << "a far-off timer fired"; });
  timers.after(milliseconds(0), [&] {
    mark("holder");
    holding.send(true);
    release.receive();
  });
  ASSERT_TRUE(holding.receiveFor(std::chrono::seconds(10)));
  const Timers::Id once = timers.after(milliseconds(0), [&] { mark("cancelled once"); });
  const Timers::Id ticker = timers.every(milliseconds(1), [&] { mark("cancelled ticker"); });
  timers.after(milliseconds(2), [&] {
    mark("last");
    done.send(true);
  });
  timers.cancel(once);
  timers.cancel(ticker);
  timers.cancel(once);  // again: nothing left to drop
  release.send(true);
  ASSERT_TRUE(done.receiveFor(std::chrono::seconds(10)));
  // Asleep now until the far-off timer.
  base::ResultSlot<bool> woken;
  timers.after(milliseconds(1), [&] {
    mark("woken");
    woken.send(true);
  });
  ASSERT_TRUE(woken.receiveFor(std::chrono::seconds(10))) << "slept on past an earlier timer";
  std::lock_guard<std::mutex> lock(mu);
  EXPECT_EQ(fired, (std::vector<std::string>{"holder", "last", "woken"}));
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

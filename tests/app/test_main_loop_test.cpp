/*
 * Checks a queue that carries closures from other threads to the thread that runs the loop, here
 * the test thread. A waiting call blocks its caller until the closure has run or the loop closes,
 * while a plain post returns once the closure is queued. The tests queue from helper threads, then
 * drain with runOne, runUntil or runPending, or close the loop, and join a helper before reading
 * what it wrote.
 */
#include "support/test_main_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace support {
namespace {

TEST(TestMainLoop, PostedWorkRunsOnTheTestThreadInOrderAndCallersWait) {
  TestMainLoop loop;
  std::vector<int> order;  // touched only on the main (test) thread
  std::atomic<int> returned{0};
  std::thread first([&] {
    EXPECT_TRUE(loop.runOnMain([&] { order.push_back(1); }));
    ++returned;
    EXPECT_TRUE(loop.runOnMain([&] { order.push_back(2); }));
    ++returned;
  });
  // Nothing here waits for the helper first, so runOne has to block until the first closure
  // arrives.
  ASSERT_TRUE(loop.runOne());
  ASSERT_TRUE(loop.runUntil([&] { return order.size() == 2; }));
  // The second increment follows the second closure, so returned is certain to be 2 only after the
  // join.
  first.join();
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_EQ(returned, 2);
  EXPECT_TRUE(loop.runOnMain([&] { order.push_back(3); }));  // on main: at once
  EXPECT_EQ(order.back(), 3);
}

TEST(TestMainLoop, CloseReleasesWaitingCallersWithoutRunning) {
  TestMainLoop loop;
  bool ran = false;
  // Starts true so that only a false returned by runOnMain can pass the check.
  std::atomic<bool> result{true};
  std::thread poster([&] { result = loop.runOnMain([&] { ran = true; }); });
  while (loop.pending() == 0) std::this_thread::yield();
  // The spin above ensures the call is already queued, so close meets a waiting caller.
  loop.close();
  poster.join();
  EXPECT_FALSE(result);
  EXPECT_FALSE(ran);
  std::thread late([&] { result = loop.runOnMain([&] { ran = true; }); });
  late.join();
  EXPECT_FALSE(result);
  EXPECT_FALSE(ran);
}

TEST(TestMainLoop, PostReturnsAtOnceAndKeepsOrderWithWaitingCalls) {
  TestMainLoop loop;
  std::vector<int> order;  // touched only on the main (test) thread
  std::atomic<bool> posted{false};
  std::thread poster([&] {
    EXPECT_TRUE(loop.post([&] { order.push_back(1); }));
    EXPECT_TRUE(loop.post([&] { order.push_back(2); }));
    posted = true;  // before the test ran anything
    EXPECT_TRUE(loop.runOnMain([&] { order.push_back(3); }));
  });
  while (loop.pending() < 3) std::this_thread::yield();
  // The helper sets posted before queuing its third closure, so three pending entries imply it is
  // true.
  EXPECT_TRUE(posted);
  EXPECT_TRUE(order.empty());
  EXPECT_EQ(loop.runPending(), 3);
  poster.join();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));

  // On the main thread too it only queues: the caller never runs it inline.
  EXPECT_TRUE(loop.post([&] { order.push_back(4); }));
  EXPECT_EQ(order.size(), 3u);
  EXPECT_EQ(loop.runPending(), 1);
  EXPECT_EQ(order.back(), 4);
}

TEST(TestMainLoop, CloseDropsQueuedPostsAndRefusesLaterOnes) {
  TestMainLoop loop;
  std::atomic<int> ran{0};
  std::thread([&] { EXPECT_TRUE(loop.post([&] { ++ran; })); }).join();
  EXPECT_TRUE(loop.post([&] { ++ran; }));
  loop.close();
  EXPECT_EQ(loop.pending(), 0u);
  bool late = true;
  std::thread([&] { late = loop.post([&] { ++ran; }); }).join();
  EXPECT_FALSE(late);
  EXPECT_FALSE(loop.post([&] { ++ran; }));
  loop.runPending();
  EXPECT_EQ(ran, 0);
}

}  // namespace
}  // namespace support

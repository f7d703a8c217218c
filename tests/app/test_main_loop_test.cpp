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
  ASSERT_TRUE(loop.runOne());
  ASSERT_TRUE(loop.runUntil([&] { return order.size() == 2; }));
  first.join();
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_EQ(returned, 2);
  EXPECT_TRUE(loop.runOnMain([&] { order.push_back(3); }));  // on main: at once
  EXPECT_EQ(order.back(), 3);
}

TEST(TestMainLoop, CloseReleasesWaitingCallersWithoutRunning) {
  TestMainLoop loop;
  bool ran = false;
  std::atomic<bool> result{true};
  std::thread poster([&] { result = loop.runOnMain([&] { ran = true; }); });
  while (loop.pending() == 0) std::this_thread::yield();
  loop.close();
  poster.join();
  EXPECT_FALSE(result);
  EXPECT_FALSE(ran);
  std::thread late([&] { result = loop.runOnMain([&] { ran = true; }); });
  late.join();
  EXPECT_FALSE(result);
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace support

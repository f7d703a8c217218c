#include "support/fake_platform.h"

#include <gtest/gtest.h>

#include <vector>

namespace support {
namespace {

// Posts wait in the one queue the test's loop drains, behind what is there.
TEST(FakeApplication, PostQueuesBehindReadyWorkAndIsDroppedOnceQuitting) {
  FakeApplication app;
  std::vector<int> order;
  app.whenReady([&] {
    order.push_back(1);
    EXPECT_TRUE(app.post([&] {
      order.push_back(3);
      app.quit();
      EXPECT_FALSE(app.post([&] { order.push_back(5); })) << "accepted while quitting";
    }));
  });
  EXPECT_TRUE(app.post([&] { order.push_back(2); }));
  EXPECT_TRUE(order.empty()) << "post ran its function inline";
  EXPECT_TRUE(app.run().ok());
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_FALSE(app.post([&] { order.push_back(4); }));
  EXPECT_TRUE(app.queue.empty());
}

}  // namespace
}  // namespace support

#include "platform/click_gate.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(ClickGate, SwallowsOnlyTheClickRightAfterTheFlyoutClosed) {
  struct Case {
    const char* what;
    bool armed;
    uint64_t clickAt;  // the flyout closed at 1000, the gate holds 500
    bool swallowed;
  };
  const Case cases[] = {
      {"the click that took the activation", true, 1100, true},
      {"a click at the same instant", true, 1000, true},
      {"a click once the window has passed", true, 1500, false},
      {"a later click", true, 9000, false},
      {"a click with no flyout closed before it", false, 1100, false},
  };
  for (const Case& c : cases) {
    ClickGate gate(500);
    if (c.armed) gate.arm(1000);
    EXPECT_EQ(gate.swallow(c.clickAt), c.swallowed) << c.what;
  }
}

TEST(ClickGate, SwallowsOneClickPerClosing) {
  ClickGate gate(500);
  gate.arm(1000);
  EXPECT_TRUE(gate.swallow(1100));
  EXPECT_FALSE(gate.swallow(1200)) << "a second quick click is the user's: it opens the flyout";
  gate.arm(5000);
  EXPECT_TRUE(gate.swallow(5010));
}

TEST(ClickGate, ALateClickDisarmsIt) {
  ClickGate gate(500);
  gate.arm(1000);
  EXPECT_FALSE(gate.swallow(2000));
  EXPECT_FALSE(gate.swallow(2000));
}

}  // namespace
}  // namespace platform

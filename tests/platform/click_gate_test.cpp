/*
 * Checks the gate that keeps the click which closed the flyout from opening it again. arm() notes
 * the time of closing, extend() moves that time on after a slow close, and swallow() tells whether
 * a click falls within the hold time. Times are passed in, so no test waits.
 */
#include "platform/click_gate.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(ClickGate, SwallowsOnlyTheClickRightAfterTheFlyoutClosed) {
  struct Case {
    const char* what;
    bool armed;
    // The end is exclusive: with 1000 and 500, a click at 1499 is swallowed and one at 1500 is
    // not.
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

// extend() restarts the 500 at 3000, so 3100 is swallowed and 3500 is not. It does not arm the
// gate again after a click has used it up.
TEST(ClickGate, ASlowCloseKeepsItOpenUntilItEnded) {
  struct Case {
    const char* what;
    bool clickedBefore;  // a click came while the close was still running
    uint64_t clickAt;    // armed at 1000, the close ended at 3000
    bool swallowed;
  };
  const Case cases[] = {
      {"the click held up behind the close", false, 3100, true},
      {"a click once the window after the close has passed", false, 3500, false},
      {"a click after the one the close swallowed", true, 3100, false},
  };
  for (const Case& c : cases) {
    ClickGate gate(500);
    gate.arm(1000);
    if (c.clickedBefore) {
      EXPECT_TRUE(gate.swallow(1100));
    }
    gate.extend(3000);
    EXPECT_EQ(gate.swallow(c.clickAt), c.swallowed) << c.what;
  }
}

TEST(ClickGate, ALateClickDisarmsIt) {
  ClickGate gate(500);
  gate.arm(1000);
  EXPECT_FALSE(gate.swallow(2000));
  EXPECT_FALSE(gate.swallow(2000));
}

}  // namespace
}  // namespace platform

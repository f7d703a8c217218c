/*
 * Checks the idle time, the display time-out of the active power plan, the judgement made from the
 * two, and the request to switch the displays off. The simulation supplies the tick counter, the
 * last input and the plan values; asleep() puts them together, so 600 seconds without input
 * against a time-out of 600 already counts as asleep. Nothing here asks a display for its actual
 * power state.
 */
#include "display/power.h"

#include <gtest/gtest.h>

#include "support/simulated_windows.h"

namespace display {
namespace {

using support::SimulatedWindows;

TEST(IdleSeconds, ElapsedSinceLastInputAcrossTheTickWrap) {
  // In the wrapped case 0x00000800 minus 0xFFFFF000 is 0x1800 in 32-bit unsigned arithmetic, which
  // is 6144 ms or 6.144 s. Widening the values before subtracting would give a large negative
  // number. An unknown last input counts as no idle time.
  struct Case {
    const char* name;
    uint32_t tick;
    std::optional<uint32_t> lastInput;
    double want;
  } cases[] = {
      {"plain", 125000, 5000, 120.0},
      {"input this very tick", 777, 777, 0.0},
      {"the counter wrapped in between", 0x00000800, 0xFFFFF000, 6.144},
      {"last input unknown", 5000, std::nullopt, 0.0},
  };
  for (const Case& c : cases) {
    SimulatedWindows win;
    win.power.tickCount = c.tick;
    win.power.lastInput = c.lastInput;
    ScopedApi use(win);
    EXPECT_DOUBLE_EQ(idleSeconds(), c.want) << c.name;
  }
}

TEST(DisplayTimeout, ActiveSchemeMainsValueAndTheIdentifierFreed) {
  // The battery value differs from the mains one, so reading the wrong one shows up. A failed read
  // gives 0, the same as never, but the scheme identifier must still be freed; without an active
  // scheme none was handed out, so none is freed.
  struct Case {
    const char* name;
    uint32_t schemeStatus;
    std::optional<uint32_t> ac;
    uint32_t dc;
    uint32_t want;
    int freed;
  } cases[] = {
      {"ten minutes on mains", 0, 600, 300, 600, 1},
      {"never on mains, five minutes on battery", 0, 0, 300, 0, 1},
      {"value unreadable", 0, std::nullopt, 300, 0, 1},
      {"no active scheme", 2, 600, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SimulatedWindows win;
    win.power.schemeStatus = c.schemeStatus;
    win.power.acTimeout = c.ac;
    win.power.dcTimeout = c.dc;
    ScopedApi use(win);
    EXPECT_EQ(displayTimeout(), c.want) << c.name;
    EXPECT_EQ(win.power.schemesFreed, c.freed) << c.name;
    EXPECT_EQ(win.power.schemesFreed, win.power.schemesHandedOut) << c.name << ": every identifier is freed";
  }
}

TEST(Asleep, IdleForAtLeastTheTimeout) {
  // A time-out of 0 means never and has to be tested before the comparison, since any idle time is
  // at least 0.
  struct Case {
    const char* name;
    uint32_t timeout;
    uint32_t idleMs;
    bool want;
  } cases[] = {
      {"just short of the time-out", 600, 599999, false},
      {"at the time-out", 600, 600000, true},
      {"past it", 600, 4000000, true},
      {"input again", 600, 0, false},
      {"the plan never turns the displays off", 0, 0xFFFFFFFF, false},
  };
  for (const Case& c : cases) {
    SimulatedWindows win;
    win.power.acTimeout = c.timeout;
    win.power.lastInput = 1000;
    // In the last case the sum wraps to 999, and the unsigned difference from 1000 is still
    // 0xFFFFFFFF ms.
    win.power.tickCount = 1000 + c.idleMs;
    ScopedApi use(win);
    // An empty Monitor is enough because input and time-out belong to the whole system, so the
    // answer does not depend on which display is asked about.
    EXPECT_EQ(asleep(Monitor{}), c.want) << c.name;
  }
}

TEST(SleepNow, BroadcastsMonitorPowerOff) {
  SimulatedWindows win;
  ScopedApi use(win);
  ASSERT_TRUE(sleepNow().ok());
  ASSERT_EQ(win.power.posted.size(), 1u);
  const SimulatedWindows::Posted& p = win.power.posted[0];
  EXPECT_EQ(p.window, 0xFFFFu);   // HWND_BROADCAST
  EXPECT_EQ(p.message, 0x0112u);  // WM_SYSCOMMAND
  EXPECT_EQ(p.wParam, 0xF170u);   // SC_MONITORPOWER
  EXPECT_EQ(p.lParam, 2);         // off
}

TEST(SleepNow, FailureCarriesTheSystemError) {
  SimulatedWindows win;
  // With a code the system can describe, its own text is used; otherwise a fixed sentence takes
  // its place. The number is kept in both, so the cause can still be looked up.
  win.power.postError = 5;
  ScopedApi use(win);
  base::Error err = sleepNow();
  EXPECT_EQ(err.message(), "display: Access is denied. (error 5)");
  win.power.postError = 1234;  // a code the system has no text for
  EXPECT_EQ(sleepNow().message(), "display: the displays could not be switched off (error 1234)");
}

}  // namespace
}  // namespace display

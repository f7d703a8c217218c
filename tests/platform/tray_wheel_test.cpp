/*
 * Drives a TrayWheel against a recorded system to pin down when the mouse hook may exist: from the
 * pointer's arrival over the icon until a check finds it gone. An arrival installs the hook and
 * arms a timer. What the hook sees only yields a decision, and pointerLeft or check then asks the
 * system where the pointer is before taking the hook out. Wheel turns are swallowed over the icon
 * and added up into whole notches separately.
 */
#include "platform/tray_wheel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

// Covers x from 100 to 123 and y from 200 to 223. The far edges are exclusive, so 124 and 224
// already lie outside, as the edge cases below expect.
constexpr Bounds kIcon = {100, 200, 24, 24};
constexpr Point kOver = {110, 210};
constexpr Point kAway = {500, 500};

// The system as the wheel uses it: what it was asked, in order, and a
// pointer the test moves.
class RecordingSystem final : public TrayWheel::System {
 public:
  // The attempt is logged before the refusal, so a refused hook still shows as "install" in calls
  // while hooks stays unchanged.
  bool installHook() override {
    calls.push_back("install");
    if (refuse) return false;
    ++hooks;
    return true;
  }
  void removeHook() override {
    calls.push_back("remove");
    --hooks;
  }
  // The timer is kept as a flag and left out of calls, so tests can compare the whole list with
  // just the hook's installs and removals.
  void armCheck() override { timer = true; }
  void disarmCheck() override { timer = false; }
  Bounds iconRect(Point at) override {
    (void)at;
    return icon;
  }
  Point cursor() override { return pointer; }

  std::vector<std::string> calls;
  // A count and not a flag: a second install without a removal would show as 2, and one removal
  // too many as -1.
  int hooks = 0;
  bool timer = false;
  bool refuse = false;
  Bounds icon = kIcon;
  Point pointer = kAway;
};

class TrayWheelTest : public ::testing::Test {
 protected:
  TrayWheelTest() { wheel_.setWanted(true); }
  // The pointer arriving over the icon, as its callback reports it.
  void arrive(Point at = kOver) {
    sys_.pointer = at;
    wheel_.pointerArrived(at);
  }
  // Declared before the wheel, and so destroyed after it. The wheel takes its hook out through
  // this object when it ends.
  RecordingSystem sys_;
  TrayWheel wheel_{sys_};
};

TEST_F(TrayWheelTest, NoHookUntilThePointerArrivesAndOneWhileItStays) {
  EXPECT_FALSE(wheel_.hooked());
  EXPECT_TRUE(sys_.calls.empty()) << "nothing in the input path at start";
  arrive();
  EXPECT_TRUE(wheel_.hooked());
  EXPECT_TRUE(sys_.timer);
  arrive({120, 220});
  arrive();
  EXPECT_EQ(sys_.calls, std::vector<std::string>{"install"}) << "moves over the icon keep the one hook";
}

TEST_F(TrayWheelTest, TheHookGoesOnceThePointerHasLeft) {
  struct Case {
    const char* what;
    bool byTimer;       // else the hook's own move, then its posted check
    Point cursorAfter;  // where the system has the pointer by then
    bool stays;
  };
  // The point the hook saw is not what decides: a pointer that is back over the icon by the time
  // of the check keeps the hook. The corner rows show that the left and top edges belong to the
  // icon and the right and bottom ones do not.
  const Case cases[] = {
      {"a move away, seen by the hook", false, kAway, false},
      {"a move away and straight back before the check", false, kOver, true},
      {"the timer finding it away (no more mouse events)", true, kAway, false},
      {"the timer finding it still there", true, kOver, true},
      {"the right edge is outside", true, {124, 210}, false},
      {"the bottom edge is outside", true, {110, 224}, false},
      {"the top left corner is inside", true, {100, 200}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh system and wheel for each row, so that the hook count starts at zero and no earlier
    // visit carries over.
    RecordingSystem sys;
    TrayWheel wheel(sys);
    wheel.setWanted(true);
    sys.pointer = kOver;
    wheel.pointerArrived(kOver);
    ASSERT_TRUE(wheel.hooked());
    if (c.byTimer) {
      sys.pointer = c.cursorAfter;
      wheel.check();
    } else {
      // A delta of 0 stands for a plain move. It is never swallowed, but away from the icon it
      // still asks for a check.
      TrayWheel::Seen seen = wheel.seen(kAway, 0);
      EXPECT_TRUE(seen.maybeLeft);
      EXPECT_FALSE(seen.swallow);
      EXPECT_TRUE(wheel.hooked()) << "the hook only decides; the main thread takes it out";
      sys.pointer = c.cursorAfter;
      wheel.pointerLeft();
    }
    EXPECT_EQ(wheel.hooked(), c.stays);
    EXPECT_EQ(sys.hooks, c.stays ? 1 : 0);
    EXPECT_EQ(sys.timer, c.stays) << "the timer runs only with the hook";
  }
}

TEST_F(TrayWheelTest, OnlyWheelTurnsOverTheIconAreSwallowed) {
  arrive();
  struct Case {
    const char* what;
    Point at;
    int delta;
    bool swallow, maybeLeft;
  };
  const Case cases[] = {
      {"a notch over the icon", kOver, 120, true, false}, {"a notch towards the user", kOver, -120, true, false},
      {"a move over the icon", kOver, 0, false, false},   {"a notch elsewhere", kAway, 120, false, true},
      {"a move elsewhere", kAway, 0, false, true},
  };
  for (const Case& c : cases) {
    TrayWheel::Seen seen = wheel_.seen(c.at, c.delta);
    EXPECT_EQ(seen.swallow, c.swallow) << c.what;
    EXPECT_EQ(seen.maybeLeft, c.maybeLeft) << c.what;
  }
  wheel_.unhook();
  EXPECT_FALSE(wheel_.seen(kOver, 120).swallow) << "no hook, nothing swallowed";
}

TEST_F(TrayWheelTest, TurnsGiveWholeNotchesAndKeepTheRestOfAFineWheel) {
  arrive();
  struct Step {
    int delta;
    int notches;
  };
  // Fine turns add up until they make 120: three of 40 give 0, 0 and then 1, and two of -60 give 0
  // and then -1. Larger turns give several notches at once, as 240 gives 2.
  const Step steps[] = {{120, 1}, {240, 2}, {-120, -1}, {40, 0}, {40, 0}, {40, 1}, {-60, 0}, {-60, -1}, {-360, -3}};
  for (const Step& s : steps) EXPECT_EQ(wheel_.turned(s.delta), s.notches) << s.delta;
  // Leaves half a notch pending. Had it survived the unhook, the 60 after the next arrival would
  // complete 120 and give 1.
  EXPECT_EQ(wheel_.turned(60), 0);
  wheel_.unhook();
  arrive();
  EXPECT_EQ(wheel_.turned(60), 0) << "a new visit starts from nothing";
}

TEST_F(TrayWheelTest, NotWantedThereIsNeverAHook) {
  wheel_.setWanted(false);
  arrive();
  EXPECT_FALSE(wheel_.hooked());
  wheel_.setWanted(true);
  arrive();
  ASSERT_TRUE(wheel_.hooked());
  wheel_.setWanted(false);
  EXPECT_FALSE(wheel_.hooked()) << "turned off while over the icon";
  EXPECT_EQ(sys_.hooks, 0);
  EXPECT_FALSE(sys_.timer);
}

TEST_F(TrayWheelTest, ARefusedHookOrAnUnknownIconRectLeavesNothingBehind) {
  sys_.refuse = true;
  arrive();
  EXPECT_FALSE(wheel_.hooked());
  EXPECT_FALSE(sys_.timer);
  EXPECT_FALSE(wheel_.seen(kOver, 120).swallow);
  sys_.refuse = false;
  arrive();
  EXPECT_TRUE(wheel_.hooked()) << "the next arrival tries again";

  RecordingSystem blind;
  // An empty rectangle, for a system that cannot tell where the icon is. The hook must not even be
  // tried, hence the empty call list.
  blind.icon = {};
  TrayWheel wheel(blind);
  wheel.setWanted(true);
  wheel.pointerArrived(kOver);
  EXPECT_FALSE(wheel.hooked()) << "with no rectangle it could never tell that the pointer left";
  EXPECT_TRUE(blind.calls.empty());
}

TEST_F(TrayWheelTest, ItsEndTakesTheHookOut) {
  {
    RecordingSystem sys;
    {
      // The inner scope ends the wheel while the system is still there to be inspected.
      TrayWheel wheel(sys);
      wheel.setWanted(true);
      sys.pointer = kOver;
      wheel.pointerArrived(kOver);
      ASSERT_EQ(sys.hooks, 1);
    }
    EXPECT_EQ(sys.hooks, 0);
    EXPECT_FALSE(sys.timer);
  }
  arrive();
  // The second call must do nothing, or the log would hold two removals.
  wheel_.unhook();
  wheel_.unhook();
  EXPECT_EQ(sys_.calls, (std::vector<std::string>{"install", "remove"}));
}

TEST_F(TrayWheelTest, AnIconThatMovedIsFollowedOnTheNextArrival) {
  arrive();
  // The icon moves while the hook is in place. The next arrival has to read the rectangle again
  // even though nothing is installed; otherwise the check at 310, 210 would use the old one, which
  // ends before 124, and drop the hook.
  sys_.icon = {300, 200, 24, 24};
  arrive({310, 210});
  sys_.pointer = {310, 210};
  wheel_.check();
  EXPECT_TRUE(wheel_.hooked());
  EXPECT_TRUE(wheel_.seen({310, 210}, 120).swallow);
  EXPECT_FALSE(wheel_.seen(kOver, 120).swallow);
}

}  // namespace
}  // namespace platform

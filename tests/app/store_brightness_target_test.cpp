// Which monitors the brightness shortcuts move, and the linked brightness
// with an offset per monitor.
#include <string>
#include <vector>

#include "store_fixture.h"

namespace app {
namespace {

using Writes = std::vector<std::pair<uint8_t, int64_t>>;

// Up to three monitors with DDC/CI, display 1 (A) selected, and the pointer
// on the display the test says.
class StoreBrightness : public StoreTest {
 protected:
  // Index n names the same display here and in kIds, so a case's pointerOn of 2 means monitor C.
  static constexpr const char* kGdi[] = {R"(\\.\DISPLAY1)", R"(\\.\DISPLAY2)", R"(\\.\DISPLAY3)"};
  static constexpr const char* kIds[] = {kIdA, kIdB, kIdC};

  void SetUp() override {
    // Display 0 is attached as the primary one, which is how A comes to be the selected monitor.
    for (int n = 0; n < 3; ++n) attach(n, n == 0);
  }
  // The first `count` displays attached.
  void startWith(int count) {
    // All three flags are set on each call, so a case with three monitors gets back those that an
    // earlier case with one had detached.
    for (int n = 0; n < 3; ++n) win_.source(static_cast<size_t>(n)).attached = n < count;
    StoreEnv env = makeEnv();
    // The lambda reads pointer_ when the store asks, not when the store is made. It holds the
    // fixture's address, so the store must not outlive the fixture.
    env.displayUnderPointer = [this] { return pointer_; };
    s_ = makeStore(loop_, std::move(env));
    drain();
  }
  Writes writes(const std::string& id) {
    Writes out;
    with(id, [&](auto& st) { out = st.writes; });
    return out;
  }
  // Clears the recorded writes of all three monitors, so that a later comparison sees only what
  // the step under test sent.
  void forget() {
    for (const char* id : kIds) with(id, [](auto& st) { st.writes.clear(); });
  }
  // The brightness writes each monitor was sent, A first.
  std::vector<Writes> sent(int count) {
    std::vector<Writes> out;
    for (int n = 0; n < count; ++n) out.push_back(writes(kIds[n]));
    return out;
  }
  std::string pointer_;
};

// Exactly one write, to brightness. Lists are compared whole, so a repeated write or one to
// another control fails the case, and an empty list means the monitor was sent nothing.
Writes to(int64_t value) { return {{kBrightness, value}}; }

TEST_F(StoreBrightness, TheShortcutsMoveTheMonitorsTheirTargetNames) {
  struct Case {
    const char* name;
    const char* target;
    bool linked;
    int monitors;
    int pointerOn;  // the display's index; -1: off every listed display
    bool cWithoutDDC;
    std::vector<Writes> want;  // A, B, C
    bool told;                 // the no-brightness notice
  };
  const Case kCases[] = {
      {"selected: the selected one wherever the pointer is", "selected", false, 3, 2, false, {to(55), {}, {}}, false},
      {"pointer on the third", "pointer", false, 3, 2, false, {{}, {}, to(55)}, false},
      {"pointer on the second of two", "pointer", false, 2, 1, false, {{}, to(35)}, false},
      {"pointer on the only one", "pointer", false, 1, 0, false, {to(55)}, false},
      {"pointer off every display: the selected one", "pointer", false, 3, -1, false, {to(55), {}, {}}, false},
      {"pointer on one without DDC/CI", "pointer", false, 3, 2, true, {{}, {}, {}}, true},
      {"all of three, each from its own value", "all", false, 3, 0, false, {to(55), to(35), to(55)}, false},
      {"all of one", "all", false, 1, 0, false, {to(55)}, false},
      {"all, one without DDC/CI left out", "all", false, 3, 0, true, {to(55), to(35), {}}, false},
      {"linked: every one follows the selected, target aside",
       "pointer",
       true,
       3,
       2,
       false,
       {to(55), to(55), to(55)},
       false},
      {"an unknown word acts as the selected", "everywhere", false, 2, 1, false, {to(55), {}}, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // B starts at 30 while A and C start at 50. A step of 5 therefore gives 35 on B when it moves
    // from its own value, but 55 when it follows A in the linked case.
    answer(kIdB, kBrightness, 30, 100);
    // Must come before startWith, whose drain already finishes the probe that decides whether C
    // has brightness control.
    if (c.cWithoutDDC) unreachable_.insert(kIdC);
    pointer_ = c.pointerOn >= 0 ? kGdi[c.pointerOn] : R"(\\.\DISPLAY9)";
    startWith(c.monitors);
    s_->prefs.shortcutTarget = c.target;
    s_->prefs.linkBrightness = c.linked;
    forget();
    s_->adjustBrightness(5);
    drain();
    EXPECT_EQ(sent(c.monitors), c.want);
    EXPECT_EQ(s_->notice.kind == NoticeKind::kNoBrightness, c.told);
    // The shutdown's background work is drained while the store still exists; only then is it
    // destroyed and the next case started.
    s_->shutdown();
    drain();
    s_.reset();
    unreachable_.clear();
  }
}

TEST_F(StoreBrightness, LinkedMonitorsKeepTheirOffsetsAndClampWithoutLosingThem) {
  struct Move {
    int monitor;  // A 0, B 1, C 2; -1: the up shortcut by 5
    // Not read when monitor is -1, so the 0 in the shortcut row has no effect.
    double to;
  };
  struct Case {
    const char* name;
    Move move;
    // The moved monitor's value less its own offset gives the common base, and the others add
    // theirs to it. B to 95 means a base of 85, so A gets 85 and C gets 65. With A at 100, B would
    // need 110 and is sent 100.
    std::vector<Writes> want;  // A, B, C
  };
  // B stands 10 above A, C 20 below it.
  const Case kCases[] = {
      {"A to 55", {0, 55}, {to(55), to(65), to(35)}},
      {"B to 95", {1, 95}, {to(85), to(95), to(65)}},
      {"A to 100: B clamped at its top", {0, 100}, {to(100), to(100), to(80)}},
      {"C to 0: A and B above it", {2, 0}, {to(20), to(30), to(0)}},
      {"A to 0: C clamped at its bottom", {0, 0}, {to(0), to(10), to(0)}},
      {"B to 100 reaches 100 on B", {1, 100}, {to(90), to(100), to(70)}},
      {"the shortcut from A", {-1, 0}, {to(55), to(65), to(35)}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    startWith(3);
    s_->prefs.linkBrightness = true;
    s_->setOffset(*s_->controlOf(kIdB), 10);
    s_->setOffset(*s_->controlOf(kIdC), -20);
    forget();
    if (c.move.monitor < 0) {
      s_->adjustBrightness(5);
    } else {
      s_->moveBrightness(*s_->controlOf(kIds[c.move.monitor]), c.move.to);
    }
    drain();
    EXPECT_EQ(sent(3), c.want);
    EXPECT_EQ(s_->offsetOf(*s_->controlOf(kIdA)), 0);
    EXPECT_EQ(s_->offsetOf(*s_->controlOf(kIdB)), 10) << "clamping keeps the offset";
    EXPECT_EQ(s_->offsetOf(*s_->controlOf(kIdC)), -20);
    s_->shutdown();
    drain();
    s_.reset();
  }
}

TEST_F(StoreBrightness, AnOffsetOutlivesUnlinkingAndItsMonitorLeavingAndComingBack) {
  startWith(2);
  s_->prefs.linkBrightness = true;
  // 70 is above the largest offset, so 50 is stored.
  s_->setOffset(*s_->controlOf(kIdB), 70);
  EXPECT_EQ(s_->offsetOf(*s_->controlOf(kIdB)), 50) << "kept within its range";
  s_->setOffset(*s_->controlOf(kIdB), 10.4);
  EXPECT_EQ(s_->offsetOf(*s_->controlOf(kIdB)), 10) << "a whole number";
  EXPECT_TRUE(s_->dirty);

  s_->prefs.linkBrightness = false;
  forget();
  s_->moveBrightness(*s_->controlOf(kIdA), 40);
  drain();
  EXPECT_EQ(sent(2), (std::vector<Writes>{to(40), {}})) << "unlinked, the other stays";

  // A copy, because updateDisplays changes the store's own list and B's entry is needed again to
  // bring it back.
  std::vector<display::Monitor> all = s_->monitors;
  // Only A remains. B's control state goes with it, but its offset is kept in the preferences
  // under the monitor's id.
  s_->updateDisplays({all[0]});
  drain();
  s_->updateDisplays(all);
  drain();
  s_->prefs.linkBrightness = true;
  forget();
  // B is sent 40 + 10 = 50, which shows that the offset of 10 survived both the unlinking and B's
  // absence.
  s_->moveBrightness(*s_->controlOf(kIdA), 40);
  drain();
  EXPECT_EQ(sent(2), (std::vector<Writes>{to(40), to(50)}));

  s_->setOffset(*s_->controlOf(kIdB), 0);
  EXPECT_FALSE(s_->prefs.brightnessOffsets.contains(kIdB)) << "0 is no entry";
}

}  // namespace
}  // namespace app

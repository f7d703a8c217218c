// A laptop's built-in panel without DDC/CI brightness, driven through its
// own backlight (WMI, else the LCD device) by the slider, the shortcut and a
// command, with the read-back judging the level written.
#include <memory>
#include <optional>
#include <vector>

#include "app/shell/command.h"
#include "store_fixture.h"

namespace app {
namespace {

// kPanelPath and kInstance spell the same device in two ways: the interface path separates its
// parts with # and ends in a class GUID, the WMI instance name uses backslashes and ends in _0.
// Change the device part in one and the other has to follow, or the instance no longer names this
// panel.
constexpr const char* kPanelPath =
    R"(\\?\DISPLAY#BOE0812#4&2d2b9d0&0&UID265988#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7})";
constexpr const char* kInstance = R"(DISPLAY\BOE0812\4&2d2b9d0&0&UID265988_0)";
constexpr uint32_t kInternal = 0x80000000;  // DISPLAYCONFIG_OUTPUT_TECHNOLOGY_INTERNAL
// The id under which the tests mark the panel unreachable over DDC/CI, look up its control and
// name it in a command.
const std::string kPanelId = std::string("device:") + kPanelPath;

// `count` levels evenly from 0 to `highest`.
std::vector<uint8_t> evenLevels(int count, int highest) {
  // Integer division rounds down, so 11 levels to 100 give 0, 10, 20 up to 100. `count` has to be
  // at least 2, as the divisor is count - 1, and `highest` at most 255 to fit a byte.
  std::vector<uint8_t> out;
  for (int i = 0; i < count; ++i) out.push_back(static_cast<uint8_t>(i * highest / (count - 1)));
  return out;
}

class StoreBacklightTest : public StoreTest {
 protected:
  // The panel on DISPLAY1; `ddc`: it answers DDC/CI (every code 50 of 100).
  void laptop(bool ddc = false) {
    win_.addSource({.gdiName = R"(\\.\DISPLAY1)",
                    .primary = true,
                    .monitors = {{.interfacePath = kPanelPath}},
                    .target = support::SimTarget{.friendlyName = "", .outputTechnology = kInternal}});
    win_.modeLists[R"(\\.\DISPLAY1)"].current =
        support::SimulatedWindows::SimMode{.width = 1920, .height = 1200, .rate = 60};
    // Adds to the set and never removes, so a test that switches DDC/CI on and off clears
    // unreachable_ itself.
    if (!ddc) unreachable_.insert(kPanelId);
  }
  // Replaces the whole simulated WMI state, so the recorded sets and any setStatus start afresh. A
  // test that wants writes to fail sets setStatus after this call.
  void wmiAt(std::vector<uint8_t> levels, uint8_t current) {
    win_.wmi = {.status = 0, .instances = {{.instanceName = kInstance, .currentBrightness = current, .level = levels}}};
  }
  // Gives 0 when nothing was written, which looks the same as a write of level 0; the tests expect
  // levels above 0.
  uint8_t lastWmiSet() { return win_.wmi.sets.empty() ? 0 : win_.wmi.sets.back().brightness; }

  // Runs `c` to its answer.
  Answer runCommand(Command c) {
    std::optional<Answer> answer;
    CommandRun run(*s_, std::move(c), [&](Answer a) { answer = std::move(a); });
    // Each redraw of the store moves the command on, so it can wait for work that finishes later.
    // The first advance below gets it going.
    s_->redraw = [&] { run.advance(); };
    run.advance();
    EXPECT_TRUE(runUntil([&] { return answer.has_value(); }));
    // The hook refers to the local `run`, so it has to go before this function returns; drain()
    // then runs what is left without it.
    s_->redraw = nullptr;
    drain();
    return answer.value_or(Answer{.status = -1});
  }
};

// The slider takes the nearest level: 33% is 30 of 11 levels, and 84 of 0-255 (84.15). A shortcut
// step moves at least one level, so 30 goes to 40 although 31% is nearer to 30. For the command,
// 70% of 255 is 178.5 and lands on 179.
TEST_F(StoreBacklightTest, LevelsThroughSliderShortcutAndCommand) {
  struct Case {
    const char* name;
    std::vector<uint8_t> levels;
    uint8_t current;
    double shown;     // percent on show at first
    uint8_t slid;     // the level the slider's 33% lands on
    uint8_t stepped;  // then a 1-point shortcut step up
    uint8_t asked;    // then `--brightness 70`
  } cases[] = {
      {"101 levels", evenLevels(101, 100), 60, 60, 33, 34, 70},
      {"11 levels", evenLevels(11, 100), 60, 60, 30, 40, 70},
      {"0-255", evenLevels(256, 255), 153, 60, 84, 87, 179},
  };
  laptop();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wmiAt(c.levels, c.current);
    start();
    drain();
    MonitorControl& panel = s_->shown();
    ASSERT_TRUE(panel.backlit);
    EXPECT_TRUE(panel.hasBrightness);
    EXPECT_DOUBLE_EQ(panel.brightness, c.shown);

    panel.setBrightness(33);
    drain();
    EXPECT_EQ(lastWmiSet(), c.slid);
    EXPECT_EQ(panel.feedbackOf(kBrightness).outcome, Outcome::kApplied);
    // The percent on show is that of the level written, not the one asked for: with 11 levels the
    // slider settles at 30, not 33.
    EXPECT_DOUBLE_EQ(panel.brightness, panel.backlight.levels.percent(c.slid));

    s_->adjustBrightness(1);
    drain();
    EXPECT_EQ(lastWmiSet(), c.stepped);

    Answer answer = runCommand(
        Command{.steps = {Step{.setting = Setting::kBrightnessLevel, .value = 70}}, .monitor = "", .more = {}});
    EXPECT_EQ(answer.status, kStatusDone) << answer.err;
    EXPECT_EQ(lastWmiSet(), c.asked);
    EXPECT_EQ(panel.feedbackOf(kBrightness).outcome, Outcome::kApplied);
    // Each case starts a new store on the same simulated laptop, so the old one is shut down and
    // its work drained before it is destroyed.
    s_->shutdown();
    drain();
    s_.reset();
  }
}

TEST_F(StoreBacklightTest, WhichInterfaceDrivesThePanel) {
  struct Case {
    const char* name;
    bool ddc, wmi, lcd;
    bool backlit;
    int wmiSets, lcdSets;
  } cases[] = {
      {"DDC/CI brightness first", true, true, true, false, 0, 0},
      {"WMI before the LCD device", false, true, true, true, 1, 0},
      {"WMI missing: the LCD device", false, false, true, true, 0, 1},
      {"both missing: no hardware brightness", false, false, false, false, 0, 0},
  };
  // Called once, outside the loop, because each call adds another source; the cases change only
  // what answers.
  laptop(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    unreachable_.clear();
    if (!c.ddc) unreachable_.insert(kPanelId);
    win_.wmi = {};
    if (c.wmi) wmiAt(evenLevels(101, 100), 60);
    win_.lcd = {.present = c.lcd, .supported = evenLevels(101, 100), .ac = 40};
    start();
    drain();
    MonitorControl& panel = s_->shown();
    EXPECT_EQ(panel.backlit, c.backlit);
    EXPECT_EQ(panel.hasBrightness, c.ddc || c.backlit);
    panel.setBrightness(25);
    drain();
    EXPECT_EQ(static_cast<int>(win_.wmi.sets.size()), c.wmiSets);
    EXPECT_EQ(static_cast<int>(win_.lcd.sets.size()), c.lcdSets);
    // The count check above does not stop the test, and back() needs at least one recorded set.
    if (c.lcdSets) {
      EXPECT_EQ(win_.lcd.sets.back().data()[1], 25);
    }
    if (c.backlit) {
      EXPECT_EQ(panel.feedbackOf(kBrightness).outcome, Outcome::kApplied);
    }
    s_->shutdown();
    drain();
    s_.reset();
  }
}

TEST_F(StoreBacklightTest, AFailedSetShowsTheFailureAndTheRetryLands) {
  laptop();
  wmiAt(evenLevels(101, 100), 60);
  // Set after wmiAt, which would otherwise reset it.
  win_.wmi.setStatus = static_cast<int32_t>(0x80041001);  // WBEM_E_FAILED
  start();
  drain();
  MonitorControl& panel = s_->shown();
  panel.setBrightness(30);
  drain();
  FeedbackView view = panel.feedbackOf(kBrightness);
  EXPECT_EQ(view.outcome, Outcome::kFailed);
  EXPECT_TRUE(view.retry);
  EXPECT_DOUBLE_EQ(panel.brightness, 60) << "back to the level the panel kept";

  win_.wmi.setStatus = 0;
  // No value is passed: the retry sends the 30 that failed, though the slider has gone back to 60.
  panel.retry(kBrightness);
  drain();
  EXPECT_EQ(panel.feedbackOf(kBrightness).outcome, Outcome::kApplied);
  EXPECT_EQ(lastWmiSet(), 30);
  EXPECT_DOUBLE_EQ(panel.brightness, 30);
}

TEST_F(StoreBacklightTest, AChangeFromOutsideShowsAtTheNextOpeningAndAGoneInstanceIsFoundAgain) {
  laptop();
  wmiAt(evenLevels(101, 100), 60);
  start();
  drain();
  MonitorControl& panel = s_->shown();
  // Changes the simulated level without a recorded set, so only a fresh read can bring 20 to the
  // store.
  win_.wmi.instances[0].currentBrightness = 20;  // the laptop's own keys
  s_->panelOpened();
  drain();
  EXPECT_DOUBLE_EQ(panel.brightness, 20);

  win_.wmi.status = support::SimulatedWindows::kWbemInvalidClass;
  s_->panelOpened();
  drain();
  EXPECT_FALSE(panel.backlit);
  EXPECT_FALSE(panel.hasBrightness);

  // The instance returns with 11 levels instead of 101 and a new current level. The same `panel`
  // reference is used throughout, so the control has to outlive the loss of its backlight.
  wmiAt(evenLevels(11, 100), 80);
  s_->panelOpened();
  drain();
  EXPECT_TRUE(panel.backlit);
  EXPECT_DOUBLE_EQ(panel.brightness, 80);
}

TEST_F(StoreBacklightTest, ScenesTheLinkAndANamedMonitorGoThroughTheBacklight) {
  laptop();
  attach(1);
  with(kIdB, [](auto& st) { st.keepWrites = true; });
  wmiAt(evenLevels(11, 100), 60);
  start();
  drain();
  MonitorControl& panel = *s_->controlOf(kPanelId);
  ASSERT_TRUE(panel.backlit);

  panel.apply(SceneId::kReading);
  drain();
  // The panel already stood at 60, but wmiAt cleared the sets, so a 60 here proves that a write
  // was made.
  EXPECT_EQ(lastWmiSet(), 60) << "55% lands on the nearer-above of 50 and 60";
  EXPECT_TRUE(panel.isActive(SceneId::kReading));

  s_->prefs.linkBrightness = true;
  // The offset is added on the way to the other display and taken off on the way back: the panel's
  // 30 gives 40 there, and 80 there gives the panel 70.
  s_->prefs.brightnessOffsets[kIdB] = 10;
  s_->moveBrightness(panel, 30);
  drain();
  EXPECT_EQ(lastWmiSet(), 30);
  with(kIdB, [](auto& st) { EXPECT_EQ(st.writes.back(), std::make_pair(uint8_t{0x10}, int64_t{40})); });
  s_->moveBrightness(*s_->controlOf(kIdB), 80);
  drain();
  EXPECT_EQ(lastWmiSet(), 70) << "the panel follows 10 below the other display";

  s_->prefs.linkBrightness = false;
  Answer answer = runCommand(
      Command{.steps = {Step{.setting = Setting::kBrightnessLevel, .value = 20}}, .monitor = kPanelId, .more = {}});
  EXPECT_EQ(answer.status, kStatusDone) << answer.err;
  EXPECT_EQ(lastWmiSet(), 20);
  // With no steps and `get` set, the command only reads, and its output reports the 20 written
  // just before.
  answer = runCommand(Command{.steps = {}, .monitor = kPanelId, .more = {}, .get = true});
  EXPECT_EQ(answer.status, kStatusDone) << answer.err;
  EXPECT_NE(answer.out.find("brightness=20"), std::string::npos) << answer.out;
}

}  // namespace
}  // namespace app

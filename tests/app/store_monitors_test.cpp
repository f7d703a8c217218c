#include "base/files.h"
#include "store_fixture.h"

namespace app {
namespace {

using StoreMonitors = StoreTest;

TEST_F(StoreMonitors, FirstStartStoresTheIdentityOfTheFirstMonitor) {
  attach(0, true);
  attach(1);
  start();
  EXPECT_EQ(s->monitor.ID(), kIdA);
  EXPECT_EQ(s->prefs.SelectedMonitor, kIdA);
  EXPECT_TRUE(s->dirty);
}

TEST_F(StoreMonitors, AnAbsentRememberedMonitorKeepsItsIdentityUntilItReturns) {
  attach(0, true);
  settings remembered;
  remembered.path = base::JoinPath(dir, "settings.json");
  remembered.SelectedMonitor = kIdB;
  ASSERT_TRUE(remembered.save().ok());
  start();
  EXPECT_EQ(s->monitor.ID(), kIdA);  // stands in
  EXPECT_EQ(s->prefs.SelectedMonitor, kIdB);
  drain();

  attach(1);
  s->detect();
  EXPECT_EQ(s->monitor.ID(), kIdB);
  EXPECT_EQ(s->prefs.SelectedMonitor, kIdB);
  drain();
  EXPECT_TRUE(s->ddc);
  expectClosedInTheBackground(kIdA);
}

TEST_F(StoreMonitors, PickingAMonitorRemembersItAndProbesIt) {
  attach(0, true);
  attach(1);
  answer(kIdB, 0x10, 70, 100);
  start();
  drain();
  uint64_t before = s->generation;
  s->selectMonitor(kIdB);
  EXPECT_EQ(s->generation, before + 1);
  EXPECT_EQ(s->monitor.ID(), kIdB);
  EXPECT_EQ(s->prefs.SelectedMonitor, kIdB);
  EXPECT_TRUE(s->probingDDC);
  EXPECT_FALSE(s->hasBrightness);  // nothing of the first monitor stays
  drain();
  EXPECT_EQ(s->brightness, 70);
  expectClosedInTheBackground(kIdA);
}

TEST_F(StoreMonitors, PickingTheSelectedMonitorResetsAndProbesAgain) {
  attach(0, true);
  start();
  drain();
  std::shared_ptr<display::DDC> first = s->ddc;
  s->notice = "something";
  s->selectMonitor(kIdA);
  EXPECT_EQ(s->generation, 2u);
  EXPECT_EQ(s->notice, "");
  EXPECT_TRUE(s->probingDDC);
  drain();
  ASSERT_TRUE(s->ddc);
  EXPECT_NE(s->ddc, first);
  expectClosedInTheBackground(kIdA);
}

TEST_F(StoreMonitors, TheSameMonitorAgainKeepsItsStateAndChannel) {
  attach(0, true);
  start();
  drain();
  std::shared_ptr<display::DDC> channel = s->ddc;
  win.modeLists[R"(\\.\DISPLAY1)"].current = support::SimulatedWindows::SimMode{.width = 2560, .height = 1440, .rate = 144};
  s->refreshDisplay();
  EXPECT_EQ(s->generation, 1u);
  EXPECT_EQ(s->ddc, channel);
  EXPECT_TRUE(s->hasBrightness);
  EXPECT_EQ(s->current.Title(), "2560 × 1440");
}

TEST_F(StoreMonitors, AnUnknownIdentityChangesNothing) {
  attach(0, true);
  start();
  drain();
  s->selectMonitor("device:gone");
  EXPECT_EQ(s->generation, 1u);
  EXPECT_EQ(s->monitor.ID(), kIdA);
  EXPECT_EQ(s->prefs.SelectedMonitor, kIdA);
}

TEST_F(StoreMonitors, AnEmptyEnumerationResetsEverything) {
  attach(0, true);
  start();
  drain();
  s->updateDisplays({});
  EXPECT_EQ(s->monitor.ID(), "");
  EXPECT_TRUE(s->modes.empty());
  EXPECT_FALSE(s->hasCurrent);
  EXPECT_FALSE(s->ddc);
  EXPECT_FALSE(s->hasBrightness);
  EXPECT_TRUE(s->controls.empty());
  EXPECT_EQ(s->prefs.SelectedMonitor, kIdA);  // the choice survives
}

TEST_F(StoreMonitors, ResetDropsEveryPerMonitorStateAndRaisesTheCounters) {
  attach(0, true);
  start();
  drain();
  s->setBrightness(80);  // an adjustment in flight
  s->link = std::make_shared<mitv::Link>(mitv::New("192.168.1.20"));
  s->inputs = {{1, "HDMI"}};
  s->hasVolume = s->lanVolume = s->chasing = s->detecting = true;
  s->volume = 40;
  s->deviceVolume = 40;
  s->input = 3;
  s->prefs.SoftBrightness = 60;
  s->prefs.Warmth = 30;
  s->prefs.SoftwareEnabled = true;
  s->notice = "old";
  uint64_t network = s->networkGeneration, refresh = s->refreshGeneration, revision = s->volumeRevision;
  s->resetMonitorState();
  EXPECT_EQ(s->generation, 2u);
  EXPECT_EQ(s->networkGeneration, network + 1);
  EXPECT_EQ(s->refreshGeneration, refresh + 1);
  EXPECT_EQ(s->volumeRevision, revision + 1);
  EXPECT_TRUE(s->feedback.empty());
  EXPECT_FALSE(s->ddc);
  EXPECT_FALSE(s->link);
  EXPECT_FALSE(s->hasVolume || s->lanVolume || s->chasing || s->detecting || s->probingDDC || s->hasBrightness);
  EXPECT_EQ(s->volume, 0);
  EXPECT_EQ(s->deviceVolume, 0);
  EXPECT_EQ(s->input, 0);
  EXPECT_TRUE(s->inputs.empty());
  EXPECT_EQ(s->notice, "");
  EXPECT_EQ(s->prefs.SoftBrightness, 100);
  EXPECT_EQ(s->prefs.Warmth, 0);
  EXPECT_FALSE(s->prefs.SoftwareEnabled);
  EXPECT_EQ(s->monitor.ID(), kIdA);  // the selection is not touched
  drain();
}

TEST_F(StoreMonitors, ApplyModeReportsAndKeepsTheChannel) {
  attach(0, true);
  start();
  drain();
  std::shared_ptr<display::DDC> channel = s->ddc;
  ASSERT_EQ(s->modes.size(), 2u);
  display::Mode fast = s->modes[0].RefreshRate == 144 ? s->modes[0] : s->modes[1];
  s->applyMode(fast);
  EXPECT_EQ(s->notice, "已切换到 2560 × 1440 · 144 Hz");
  EXPECT_EQ(s->ddc, channel);
  EXPECT_EQ(s->generation, 1u);
  EXPECT_EQ(win.modeLists[R"(\\.\DISPLAY1)"].applied.size(), 1u);

  // The display change the platform reports next resets and clears it.
  s->displaysChanged();
  EXPECT_EQ(s->notice, "");
  EXPECT_GT(s->generation, 1u);

  win.modeLists[R"(\\.\DISPLAY1)"].changeResult = -2;
  s->applyMode(fast);
  EXPECT_EQ(s->notice, "切换失败，显示器拒绝了该模式");
  drain();
}

}  // namespace
}  // namespace app

#include "base/files.h"
#include "store_fixture.h"

namespace app {
namespace {

using StoreMonitors = StoreTest;

TEST_F(StoreMonitors, FirstStartStoresTheIdentityOfTheFirstMonitor) {
  attach(0, true);
  attach(1);
  start();
  EXPECT_EQ(s_->monitor.id(), kIdA);
  EXPECT_EQ(s_->prefs.selectedMonitor, kIdA);
  EXPECT_TRUE(s_->dirty);
}

TEST_F(StoreMonitors, AnAbsentRememberedMonitorKeepsItsIdentityUntilItReturns) {
  attach(0, true);
  Settings remembered;
  remembered.path = base::joinPath(dir_, "settings.json");
  remembered.selectedMonitor = kIdB;
  ASSERT_TRUE(remembered.save().ok());
  start();
  EXPECT_EQ(s_->monitor.id(), kIdA);  // stands in
  EXPECT_EQ(s_->prefs.selectedMonitor, kIdB);
  drain();

  attach(1);
  s_->detect();
  EXPECT_EQ(s_->monitor.id(), kIdB);
  EXPECT_EQ(s_->prefs.selectedMonitor, kIdB);
  drain();
  EXPECT_TRUE(s_->ddc);
  expectClosedInTheBackground(kIdA);
}

TEST_F(StoreMonitors, PickingAMonitorRemembersItAndProbesIt) {
  attach(0, true);
  attach(1);
  answer(kIdB, 0x10, 70, 100);
  start();
  drain();
  uint64_t before = s_->generation;
  s_->selectMonitor(kIdB);
  EXPECT_EQ(s_->generation, before + 1);
  EXPECT_EQ(s_->monitor.id(), kIdB);
  EXPECT_EQ(s_->prefs.selectedMonitor, kIdB);
  EXPECT_TRUE(s_->probingDDC);
  EXPECT_FALSE(s_->hasBrightness);  // nothing of the first monitor stays
  drain();
  EXPECT_EQ(s_->brightness, 70);
  expectClosedInTheBackground(kIdA);
}

TEST_F(StoreMonitors, PickingTheSelectedMonitorResetsAndProbesAgain) {
  attach(0, true);
  start();
  drain();
  std::shared_ptr<display::DDC> first = s_->ddc;
  s_->notice = "something";
  s_->selectMonitor(kIdA);
  EXPECT_EQ(s_->generation, 2u);
  EXPECT_EQ(s_->notice, "");
  EXPECT_TRUE(s_->probingDDC);
  drain();
  ASSERT_TRUE(s_->ddc);
  EXPECT_NE(s_->ddc, first);
  expectClosedInTheBackground(kIdA);
}

TEST_F(StoreMonitors, TheSameMonitorAgainKeepsItsStateAndChannel) {
  attach(0, true);
  start();
  drain();
  std::shared_ptr<display::DDC> channel = s_->ddc;
  win_.modeLists[R"(\\.\DISPLAY1)"].current =
      support::SimulatedWindows::SimMode{.width = 2560, .height = 1440, .rate = 144};
  s_->refreshDisplay();
  EXPECT_EQ(s_->generation, 1u);
  EXPECT_EQ(s_->ddc, channel);
  EXPECT_TRUE(s_->hasBrightness);
  EXPECT_EQ(s_->current.title(), "2560 × 1440");
}

TEST_F(StoreMonitors, AnUnknownIdentityChangesNothing) {
  attach(0, true);
  start();
  drain();
  s_->selectMonitor("device:gone");
  EXPECT_EQ(s_->generation, 1u);
  EXPECT_EQ(s_->monitor.id(), kIdA);
  EXPECT_EQ(s_->prefs.selectedMonitor, kIdA);
}

TEST_F(StoreMonitors, AnEmptyEnumerationResetsEverything) {
  attach(0, true);
  start();
  drain();
  s_->updateDisplays({});
  EXPECT_EQ(s_->monitor.id(), "");
  EXPECT_TRUE(s_->modes.empty());
  EXPECT_FALSE(s_->hasCurrent);
  EXPECT_FALSE(s_->ddc);
  EXPECT_FALSE(s_->hasBrightness);
  EXPECT_TRUE(s_->controls.empty());
  EXPECT_EQ(s_->prefs.selectedMonitor, kIdA);  // the choice survives
}

TEST_F(StoreMonitors, ResetDropsEveryPerMonitorStateAndRaisesTheCounters) {
  attach(0, true);
  start();
  drain();
  s_->setBrightness(80);  // an adjustment in flight
  s_->link = std::make_shared<mitv::Link>(mitv::Link("192.168.1.20"));
  s_->inputs = {{1, "HDMI"}};
  s_->hasVolume = s_->lanVolume = s_->chasing = s_->detecting = true;
  s_->volume = 40;
  s_->deviceVolume = 40;
  s_->input = 3;
  s_->prefs.softBrightness = 60;
  s_->prefs.warmth = 30;
  s_->prefs.softwareEnabled = true;
  s_->notice = "old";
  uint64_t network = s_->networkGeneration, refresh = s_->refreshGeneration, revision = s_->volumeRevision;
  s_->resetMonitorState();
  EXPECT_EQ(s_->generation, 2u);
  EXPECT_EQ(s_->networkGeneration, network + 1);
  EXPECT_EQ(s_->refreshGeneration, refresh + 1);
  EXPECT_EQ(s_->volumeRevision, revision + 1);
  EXPECT_TRUE(s_->feedback.empty());
  EXPECT_FALSE(s_->ddc);
  EXPECT_FALSE(s_->link);
  EXPECT_FALSE(s_->hasVolume || s_->lanVolume || s_->chasing || s_->detecting || s_->probingDDC || s_->hasBrightness);
  EXPECT_EQ(s_->volume, 0);
  EXPECT_EQ(s_->deviceVolume, 0);
  EXPECT_EQ(s_->input, 0);
  EXPECT_TRUE(s_->inputs.empty());
  EXPECT_EQ(s_->notice, "");
  EXPECT_EQ(s_->prefs.softBrightness, 100);
  EXPECT_EQ(s_->prefs.warmth, 0);
  EXPECT_FALSE(s_->prefs.softwareEnabled);
  EXPECT_EQ(s_->monitor.id(), kIdA);  // the selection is not touched
  drain();
}

TEST_F(StoreMonitors, ApplyModeReportsAndKeepsTheChannel) {
  attach(0, true);
  start();
  drain();
  std::shared_ptr<display::DDC> channel = s_->ddc;
  ASSERT_EQ(s_->modes.size(), 2u);
  display::Mode fast = s_->modes[0].refreshRate == 144 ? s_->modes[0] : s_->modes[1];
  s_->applyMode(fast);
  EXPECT_EQ(s_->notice, "已切换到 2560 × 1440 · 144 Hz");
  EXPECT_EQ(s_->ddc, channel);
  EXPECT_EQ(s_->generation, 1u);
  EXPECT_EQ(win_.modeLists[R"(\\.\DISPLAY1)"].applied.size(), 1u);

  // The display change the platform reports next resets and clears it.
  s_->displaysChanged();
  EXPECT_EQ(s_->notice, "");
  EXPECT_GT(s_->generation, 1u);

  win_.modeLists[R"(\\.\DISPLAY1)"].changeResult = -2;
  s_->applyMode(fast);
  EXPECT_EQ(s_->notice, "切换失败，显示器拒绝了该模式");
  drain();
}

}  // namespace
}  // namespace app

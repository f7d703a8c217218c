// Displays in HDR, where a gamma ramp does not dim: the dimming is kept and
// waits, the display's own ramp goes back, and HDR going off applies the
// dimming again. Through the real gamma path on the simulated Windows.
#include <string>

#include "base/files.h"
#include "display/gamma.h"
#include "store_fixture.h"

namespace app {
namespace {

class StoreHDR : public StoreTest {
 protected:
  using Ramp = support::SimulatedWindows::Ramp;
  static constexpr const char* kGdiA = R"(\\.\DISPLAY1)";
  static constexpr const char* kGdiB = R"(\\.\DISPLAY2)";

  void SetUp() override {
    attach(0, true);
    attach(1);
    win_.gamma[kGdiA] = {};
    win_.gamma[kGdiB] = {};
    setHDR(1, false);
  }
  void TearDown() override { display::restoreGamma(); }

  void setHDR(int n, bool on) { win_.source(static_cast<size_t>(n)).target->hdr = on; }
  // Windows turns HDR on or off on display B: a display change follows.
  void switchHDR(bool on) {
    setHDR(1, on);
    s_->displaysChanged();
    drain();
  }
  support::SimulatedWindows::Gamma& cardB() { return win_.gamma[kGdiB]; }
  bool ownRamp() { return cardB().ramp == support::SimulatedWindows::linearRamp(); }
  MonitorControl& b() {
    MonitorControl* st = s_->controlOf(kIdB);
    if (!st) ADD_FAILURE() << "no control for B";
    return st ? *st : *s_->blank;
  }
};

TEST_F(StoreHDR, TurningOnWhileDimmedPutsTheOwnRampBackAndOffAppliesTheKeptDimmingAgain) {
  start();
  drain();
  b().setSoftwareEnabled(true);
  b().setSoftBrightness(40);
  b().setWarmth(30);
  const Ramp dimmedRamp = cardB().ramp;
  ASSERT_FALSE(ownRamp());
  const SoftwareSettings kept{.brightness = 40, .warmth = 30, .enabled = true};

  switchHDR(true);
  EXPECT_TRUE(b().monitor.hdr);
  EXPECT_TRUE(ownRamp()) << "the dimmed ramp stayed under HDR";
  EXPECT_EQ(b().software, kept);
  EXPECT_EQ(s_->prefs.software[kIdB], kept);
  EXPECT_EQ(s_->notice.text, "");

  // Nothing dims it meanwhile, and nothing changes what is kept.
  const int loads = cardB().loads;
  b().setSoftBrightness(70);
  b().setWarmth(0);
  b().resetSoftware();
  b().apply(SceneId::kNight);
  b().setSoftwareEnabled(false);
  s_->displaysChanged();  // listed again in HDR: nothing to do
  drain();
  EXPECT_EQ(cardB().loads, loads);
  EXPECT_TRUE(ownRamp());
  EXPECT_EQ(b().software, kept);

  switchHDR(false);
  EXPECT_FALSE(b().monitor.hdr);
  EXPECT_EQ(cardB().ramp, dimmedRamp) << "the kept dimming was not applied again";
  EXPECT_EQ(b().software, kept);
  EXPECT_EQ(cardB().loads, loads + 1);
}

TEST_F(StoreHDR, OnAndOffWithoutDimmingNeverLoadARamp) {
  start();
  drain();
  switchHDR(true);
  EXPECT_TRUE(b().monitor.hdr);
  switchHDR(false);
  EXPECT_FALSE(b().monitor.hdr);
  EXPECT_EQ(cardB().loads, 0);
  EXPECT_EQ(win_.gamma[kGdiA].loads, 0);
  EXPECT_EQ(b().software, (SoftwareSettings{.brightness = 100, .warmth = 0, .enabled = false}));
  // Off again, dimming works as ever.
  b().setSoftwareEnabled(true);
  b().setSoftBrightness(50);
  EXPECT_FALSE(ownRamp());
}

// A command that dimmed B and ended left B's own ramp in gamma.json; the
// next start finds B in HDR and puts its own ramp back, keeping the dimming
// for later.
TEST_F(StoreHDR, StartingOnADisplayInHDRPutsBackARampDimmedBefore) {
  start();
  drain();
  const SoftwareSettings kept{.brightness = 40, .warmth = 0, .enabled = true};
  s_->prefs.software[kIdB] = kept;
  s_->dirty = true;
  s_->save();
  s_->shutdown();
  drain();
  s_.reset();
  display::GammaRamp own;
  for (size_t c = 0; c < 3; ++c)
    for (size_t i = 0; i < display::GammaRamp::kEntries; ++i) own.channels[c][i] = uint16_t(i * 257);
  ASSERT_TRUE(display::gammaRecordsIn(base::joinPath(dir_, "gamma.json"))->keep(kIdB, own).ok());
  const display::GammaRamp dimmedRamp = display::scaledRamp(own, display::gains(0.4, 0));
  Ramp loaded;
  for (const auto& channel : dimmedRamp.channels) loaded.insert(loaded.end(), channel.begin(), channel.end());
  cardB().ramp = loaded;

  setHDR(1, true);
  start();
  drain();
  EXPECT_TRUE(ownRamp());
  EXPECT_EQ(b().software, kept);
  EXPECT_FALSE(display::gammaRecordsIn(base::joinPath(dir_, "gamma.json"))->find(kIdB).value())
      << "the own ramp is back: nothing to keep";
  EXPECT_EQ(win_.gamma[kGdiA].loads, 0) << "the other display's ramp was touched";
}

// Only the display in HDR waits: the other's dimming goes on, and the
// brightness shortcut on a monitor with only dimming says why it does nothing.
// A detection (Windows' display change) makes every control afresh.
TEST_F(StoreHDR, TheOtherDisplayDimsAndTheShortcutSaysWhy) {
  unreachable_.insert(kIdA);
  unreachable_.insert(kIdB);
  start();
  drain();
  s_->selectMonitor(kIdB);
  drain();
  b().setSoftwareEnabled(true);
  b().setSoftBrightness(60);
  s_->controlOf(kIdA)->setSoftwareEnabled(true);
  switchHDR(true);

  s_->controlOf(kIdA)->setSoftBrightness(50);
  EXPECT_NE(win_.gamma[kGdiA].ramp, support::SimulatedWindows::linearRamp());
  s_->prefs.linkBrightness = true;  // the shortcut then moves the shown monitor's dimming
  s_->adjustBrightness(-10);
  EXPECT_EQ(s_->notice.text, std::string(kHDRNoDimming));
  EXPECT_EQ(b().software.brightness, 60);
  EXPECT_TRUE(ownRamp());
}

}  // namespace
}  // namespace app

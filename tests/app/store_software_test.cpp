#include <cmath>
#include <limits>
#include <vector>

#include "base/files.h"
#include "display/gamma.h"
#include "store_fixture.h"

namespace app {
namespace {

// A store on one or two monitors whose gamma calls are recorded and answered
// with `gammaAnswer_`.
class StoreSoftware : public StoreTest {
 protected:
  struct Call {
    double brightness, warmth;
  };

  void startRecording() {
    start();
    drain();
    s_->setGamma = [this](double b, double w) {
      calls_.push_back({b, w});
      return gammaAnswer_;
    };
  }

  const Scene& preset(std::string_view name) {
    for (const Scene& p : kScenePresets)
      if (p.name == name) return p;
    ADD_FAILURE() << "no scene " << name;
    return kScenePresets[0];
  }

  std::vector<Call> calls_;
  base::Error gammaAnswer_;
};

TEST_F(StoreSoftware, SoftBrightnessIsClampedBeforeItIsApplied) {
  attach(0, true);
  startRecording();
  s_->prefs.softwareEnabled = true;
  struct {
    double in, want;
  } cases[] = {{10, 20}, {std::nan(""), 20}, {std::numeric_limits<double>::infinity(), 20}, {150, 100}, {64, 64}};
  for (auto c : cases) {
    calls_.clear();
    s_->setSoftBrightness(c.in);
    EXPECT_EQ(s_->prefs.softBrightness, c.want) << "in " << c.in;
    ASSERT_EQ(calls_.size(), 1u) << "in " << c.in;
    EXPECT_DOUBLE_EQ(calls_[0].brightness, c.want / 100) << "in " << c.in;
  }
}

TEST_F(StoreSoftware, NothingIsAppliedWhileSoftwareDimmingIsOff) {
  attach(0, true);
  startRecording();
  s_->dirty = false;
  s_->setSoftBrightness(50);
  s_->resetSoftware();
  EXPECT_TRUE(calls_.empty());
  EXPECT_FALSE(s_->dirty);
  EXPECT_EQ(s_->prefs.softBrightness, 100);
}

TEST_F(StoreSoftware, GammaNoticesAndTheirClearingRule) {
  attach(0, true);
  startRecording();
  s_->prefs.softwareEnabled = true;
  const std::string limited = "Windows 限制了软件调光的幅度，已调到它允许的最暗。";
  const std::string refused = "调光失败：系统拒绝了这个设置。";
  struct {
    const char* name;
    std::string before;
    base::Error answer;
    std::string after;
  } cases[] = {
      {"limited", "", base::Error::wrap(display::kErrDimmingLimited, "display: wrapped"), limited},
      {"refused", "", base::Error::make("display: Windows refused the gamma ramp"), refused},
      {"success clears the limited notice", limited, {}, ""},
      {"success clears the refused notice", refused, {}, ""},
      {"success keeps another notice", "保存设置失败：disk full", {}, "保存设置失败：disk full"},
      {"a failure replaces another notice", "保存设置失败：disk full", display::kErrDimmingLimited, limited},
  };
  for (const auto& c : cases) {
    s_->notice = c.before;
    gammaAnswer_ = c.answer;
    s_->setSoftBrightness(40);
    EXPECT_EQ(s_->notice, c.after) << c.name;
    EXPECT_EQ(s_->prefs.softBrightness, 40) << c.name << ": the working value keeps the request";
  }
}

TEST_F(StoreSoftware, GammaChangesAreRememberedForTheMonitor) {
  attach(0, true);
  startRecording();
  s_->prefs.softwareEnabled = true;
  s_->prefs.warmth = 30;
  s_->dirty = false;
  s_->setSoftBrightness(45);
  EXPECT_TRUE(s_->dirty);
  ASSERT_TRUE(s_->prefs.software.contains(kIdA));
  EXPECT_EQ(s_->prefs.software[kIdA].brightness, 45);
  EXPECT_EQ(s_->prefs.software[kIdA].warmth, 30);
  EXPECT_TRUE(s_->prefs.software[kIdA].enabled);
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_DOUBLE_EQ(calls_[0].warmth, 0.3);
}

TEST_F(StoreSoftware, RememberedValuesOutOfRangeLoadClamped) {
  attach(0, true);
  Settings remembered;
  remembered.path = base::joinPath(dir_, "settings.json");
  remembered.software[kIdA] = {.brightness = 150, .warmth = -5, .enabled = true};
  ASSERT_TRUE(remembered.save().ok());
  start();
  EXPECT_EQ(s_->prefs.softBrightness, 100);
  EXPECT_EQ(s_->prefs.warmth, 0);
  EXPECT_TRUE(s_->prefs.softwareEnabled);
}

TEST_F(StoreSoftware, NothingIsRememberedBeforeAMonitorWasInstalled) {
  Store fresh(loop_, makeEnv());  // not yet given a monitor: generation 0
  fresh.prefs.softBrightness = 50;
  fresh.rememberSoftwareFor(kIdA);
  EXPECT_TRUE(fresh.prefs.software.empty());
}

// Through the real gamma path on the simulated Windows: selecting monitors
// loads each one's values and loads no ramp on either.
TEST_F(StoreSoftware, SwitchingMonitorsAndBackRestoresValuesWithoutTouchingRamps) {
  attach(0, true);
  attach(1);
  win_.gamma[R"(\\.\DISPLAY1)"] = {};
  win_.gamma[R"(\\.\DISPLAY2)"] = {};
  start();
  drain();
  s_->prefs.softwareEnabled = true;
  s_->prefs.warmth = 20;
  s_->setSoftBrightness(60);
  EXPECT_EQ(win_.gamma[R"(\\.\DISPLAY1)"].loads, 1);
  EXPECT_EQ(s_->notice, "");

  s_->selectMonitor(kIdB);
  EXPECT_EQ(s_->prefs.softBrightness, 100);
  EXPECT_EQ(s_->prefs.warmth, 0);
  EXPECT_FALSE(s_->prefs.softwareEnabled);
  s_->prefs.softwareEnabled = true;
  s_->softwareChanged();  // switching on applies nothing
  s_->prefs.warmth = 70;
  s_->rememberSoftware();
  drain();

  s_->selectMonitor(kIdA);
  EXPECT_EQ(s_->prefs.softBrightness, 60);
  EXPECT_EQ(s_->prefs.warmth, 20);
  EXPECT_TRUE(s_->prefs.softwareEnabled);
  drain();
  s_->selectMonitor(kIdB);
  EXPECT_EQ(s_->prefs.softBrightness, 100);
  EXPECT_EQ(s_->prefs.warmth, 70);
  EXPECT_TRUE(s_->prefs.softwareEnabled);
  drain();

  EXPECT_EQ(win_.gamma[R"(\\.\DISPLAY1)"].loads, 1);
  EXPECT_EQ(win_.gamma[R"(\\.\DISPLAY2)"].loads, 0);
  display::restoreGamma();
}

TEST_F(StoreSoftware, ScenesByHardwareBrightnessAndSoftwareDimming) {
  struct {
    const char* scene;
    bool hardware, software;
    double wantBacklight, wantSoft, wantWarmth;
    size_t wantGammaCalls;
  } cases[] = {
      // The backlight takes the brightness; the warmth needs software dimming.
      {"夜间", true, false, 30, 70, 10, 0},
      {"阅读", false, true, 50, 55, 25, 1},
      {"阅读", false, false, 50, 70, 10, 0},
      // Both: backlight and warmth change, the software brightness stays.
      {"观影", true, true, 100, 70, 5, 1},
  };
  attach(0, true);
  for (const auto& c : cases) {
    answer(kIdA, kBrightness, 50, 100, c.hardware);
    if (s_) {
      s_->detect();
    } else {
      startRecording();
    }
    drain();
    ASSERT_EQ(s_->shown().hasBrightness, c.hardware) << c.scene;
    s_->prefs.softwareEnabled = c.software;
    s_->prefs.softBrightness = 70;
    s_->prefs.warmth = 10;
    calls_.clear();
    s_->apply(preset(c.scene));
    EXPECT_EQ(s_->shown().brightness, c.hardware ? c.wantBacklight : 0) << c.scene;
    EXPECT_EQ(s_->prefs.softBrightness, c.wantSoft) << c.scene;
    EXPECT_EQ(s_->prefs.warmth, c.wantWarmth) << c.scene;
    EXPECT_EQ(calls_.size(), c.wantGammaCalls) << c.scene;
    if (c.hardware) {
      EXPECT_TRUE(s_->controlFeedback(kBrightness).pending) << c.scene;
    }
    drain();
  }
}

TEST_F(StoreSoftware, ActiveScenes) {
  struct {
    const char* name;
    bool hardware;
    double backlight;
    bool software;
    double soft, warmth;
    std::vector<std::string_view> active;
  } cases[] = {
      {"backlight at 80, dimming off: any warmth", true, 80, false, 100, 40, {"日间"}},
      {"warmth counts with dimming on", true, 80, true, 100, 40, {}},
      {"within one percent", true, 30.5, true, 100, 54.2, {"夜间"}},
      {"software brightness without backlight", false, 0, true, 55, 25, {"阅读"}},
      {"undimmed, no backlight: full brightness", false, 0, false, 100, 0, {"观影"}},
  };
  attach(0, true);
  startRecording();
  for (const auto& c : cases) {
    s_->shown().hasBrightness = c.hardware;
    s_->shown().brightness = c.backlight;
    s_->prefs.softwareEnabled = c.software;
    s_->prefs.softBrightness = c.soft;
    s_->prefs.warmth = c.warmth;
    std::vector<std::string_view> active;
    for (const Scene& p : kScenePresets)
      if (s_->isActive(p)) active.push_back(p.name);
    EXPECT_EQ(active, c.active) << c.name;
  }
}

TEST_F(StoreSoftware, SwitchingOffRestoresTheNeutralRampOrSwitchesBackOn) {
  struct {
    const char* name;
    base::Error answer;
    std::string noticeBefore;
    bool wantEnabled;
    double wantSoft, wantWarmth;
    std::string wantNotice;
  } cases[] = {
      {"restored", {}, "保存设置失败：disk full", false, 100, 0, "保存设置失败：disk full"},
      {"refused", base::Error::make("display: no device context"), "", true, 40, 30,
       "恢复软件调整失败：display: no device context"},
  };
  attach(0, true);
  startRecording();
  for (const auto& c : cases) {
    s_->prefs.softwareEnabled = false;  // what the switch wrote
    s_->prefs.softBrightness = 40;
    s_->prefs.warmth = 30;
    s_->notice = c.noticeBefore;
    s_->dirty = false;
    gammaAnswer_ = c.answer;
    calls_.clear();
    s_->softwareChanged();
    ASSERT_EQ(calls_.size(), 1u) << c.name;
    EXPECT_EQ(calls_[0].brightness, 1) << c.name;
    EXPECT_EQ(calls_[0].warmth, 0) << c.name;
    EXPECT_EQ(s_->prefs.softwareEnabled, c.wantEnabled) << c.name;
    EXPECT_EQ(s_->prefs.softBrightness, c.wantSoft) << c.name;
    EXPECT_EQ(s_->prefs.warmth, c.wantWarmth) << c.name;
    EXPECT_EQ(s_->notice, c.wantNotice) << c.name;
    EXPECT_TRUE(s_->dirty) << c.name;
    EXPECT_EQ(s_->prefs.software[kIdA].enabled, c.wantEnabled) << c.name;
  }
}

TEST_F(StoreSoftware, SwitchingOnAppliesNothing) {
  attach(0, true);
  startRecording();
  s_->prefs.softwareEnabled = true;
  s_->softwareChanged();
  EXPECT_TRUE(calls_.empty());
  EXPECT_TRUE(s_->prefs.software[kIdA].enabled);
}

// A run that dims and ends without restoring (a command) leaves the display's
// own ramp beside the settings, for the next run to start from.
TEST_F(StoreSoftware, WhileDimmedTheDisplaysOwnRampIsKeptInTheDataDirectory) {
  attach(0, true);
  auto& card = win_.gamma[R"(\\.\DISPLAY1)"];
  support::SimulatedWindows::Ramp own = card.ramp;
  start();
  drain();
  const std::shared_ptr<display::GammaRecords> kept = display::gammaRecordsIn(base::joinPath(dir_, "gamma.json"));
  s_->prefs.softwareEnabled = true;
  s_->softwareChanged();
  s_->setSoftBrightness(40);
  ASSERT_EQ(s_->notice, "");
  ASSERT_NE(card.ramp, own);
  std::optional<display::GammaRamp> ramp = kept->find(kIdA);
  ASSERT_TRUE(ramp.has_value()) << "no record for the dimmed monitor";
  EXPECT_EQ(ramp->channels[0][255], own[255]);
  EXPECT_EQ(ramp->channels[2][1], own[512 + 1]);

  s_->prefs.softwareEnabled = false;
  s_->softwareChanged();
  EXPECT_EQ(card.ramp, own);
  EXPECT_FALSE(kept->find(kIdA).has_value()) << "the own ramp is back: nothing to keep";
  display::restoreGamma();
}

}  // namespace
}  // namespace app

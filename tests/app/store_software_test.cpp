#include <cmath>
#include <limits>
#include <vector>

#include "base/files.h"
#include "display/gamma.h"
#include "store_fixture.h"

namespace app {
namespace {

// A store on one or two monitors whose gamma calls are recorded and answered
// with `gammaAnswer`.
class StoreSoftware : public StoreTest {
 protected:
  struct call {
    double brightness, warmth;
  };

  void startRecording() {
    start();
    drain();
    s->setGamma = [this](double b, double w) {
      calls.push_back({b, w});
      return gammaAnswer;
    };
  }

  const scene& preset(std::string_view name) {
    for (const scene& p : scenePresets)
      if (p.name == name) return p;
    ADD_FAILURE() << "no scene " << name;
    return scenePresets[0];
  }

  std::vector<call> calls;
  base::Error gammaAnswer;
};

TEST_F(StoreSoftware, SoftBrightnessIsClampedBeforeItIsApplied) {
  attach(0, true);
  startRecording();
  s->prefs.SoftwareEnabled = true;
  struct {
    double in, want;
  } cases[] = {{10, 20}, {std::nan(""), 20}, {std::numeric_limits<double>::infinity(), 20}, {150, 100}, {64, 64}};
  for (auto c : cases) {
    calls.clear();
    s->setSoftBrightness(c.in);
    EXPECT_EQ(s->prefs.SoftBrightness, c.want) << "in " << c.in;
    ASSERT_EQ(calls.size(), 1u) << "in " << c.in;
    EXPECT_DOUBLE_EQ(calls[0].brightness, c.want / 100) << "in " << c.in;
  }
}

TEST_F(StoreSoftware, NothingIsAppliedWhileSoftwareDimmingIsOff) {
  attach(0, true);
  startRecording();
  s->dirty = false;
  s->setSoftBrightness(50);
  s->resetSoftware();
  EXPECT_TRUE(calls.empty());
  EXPECT_FALSE(s->dirty);
  EXPECT_EQ(s->prefs.SoftBrightness, 100);
}

TEST_F(StoreSoftware, GammaNoticesAndTheirClearingRule) {
  attach(0, true);
  startRecording();
  s->prefs.SoftwareEnabled = true;
  const std::string limited = "Windows 限制了软件调光的幅度，已调到它允许的最暗。";
  const std::string refused = "调光失败：系统拒绝了这个设置。";
  struct {
    const char* name;
    std::string before;
    base::Error answer;
    std::string after;
  } cases[] = {
      {"limited", "", base::Error::Wrap(display::ErrDimmingLimited, "display: wrapped"), limited},
      {"refused", "", base::Error::New("display: Windows refused the gamma ramp"), refused},
      {"success clears the limited notice", limited, {}, ""},
      {"success clears the refused notice", refused, {}, ""},
      {"success keeps another notice", "保存设置失败：disk full", {}, "保存设置失败：disk full"},
      {"a failure replaces another notice", "保存设置失败：disk full", display::ErrDimmingLimited, limited},
  };
  for (const auto& c : cases) {
    s->notice = c.before;
    gammaAnswer = c.answer;
    s->setSoftBrightness(40);
    EXPECT_EQ(s->notice, c.after) << c.name;
    EXPECT_EQ(s->prefs.SoftBrightness, 40) << c.name << ": the working value keeps the request";
  }
}

TEST_F(StoreSoftware, GammaChangesAreRememberedForTheMonitor) {
  attach(0, true);
  startRecording();
  s->prefs.SoftwareEnabled = true;
  s->prefs.Warmth = 30;
  s->dirty = false;
  s->setSoftBrightness(45);
  EXPECT_TRUE(s->dirty);
  ASSERT_TRUE(s->prefs.Software.contains(kIdA));
  EXPECT_EQ(s->prefs.Software[kIdA].Brightness, 45);
  EXPECT_EQ(s->prefs.Software[kIdA].Warmth, 30);
  EXPECT_TRUE(s->prefs.Software[kIdA].Enabled);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_DOUBLE_EQ(calls[0].warmth, 0.3);
}

TEST_F(StoreSoftware, RememberedValuesOutOfRangeLoadClamped) {
  attach(0, true);
  settings remembered;
  remembered.path = base::JoinPath(dir, "settings.json");
  remembered.Software[kIdA] = {.Brightness = 150, .Warmth = -5, .Enabled = true};
  ASSERT_TRUE(remembered.save().ok());
  start();
  EXPECT_EQ(s->prefs.SoftBrightness, 100);
  EXPECT_EQ(s->prefs.Warmth, 0);
  EXPECT_TRUE(s->prefs.SoftwareEnabled);
}

TEST_F(StoreSoftware, NothingIsRememberedBeforeAMonitorWasInstalled) {
  store fresh(loop, makeEnv());  // not yet given a monitor: generation 0
  fresh.prefs.SoftBrightness = 50;
  fresh.rememberSoftwareFor(kIdA);
  EXPECT_TRUE(fresh.prefs.Software.empty());
}

// Through the real gamma path on the simulated Windows: selecting monitors
// loads each one's values and loads no ramp on either.
TEST_F(StoreSoftware, SwitchingMonitorsAndBackRestoresValuesWithoutTouchingRamps) {
  attach(0, true);
  attach(1);
  win.gamma[R"(\\.\DISPLAY1)"] = {};
  win.gamma[R"(\\.\DISPLAY2)"] = {};
  start();
  drain();
  s->prefs.SoftwareEnabled = true;
  s->prefs.Warmth = 20;
  s->setSoftBrightness(60);
  EXPECT_EQ(win.gamma[R"(\\.\DISPLAY1)"].loads, 1);
  EXPECT_EQ(s->notice, "");

  s->selectMonitor(kIdB);
  EXPECT_EQ(s->prefs.SoftBrightness, 100);
  EXPECT_EQ(s->prefs.Warmth, 0);
  EXPECT_FALSE(s->prefs.SoftwareEnabled);
  s->prefs.SoftwareEnabled = true;
  s->softwareChanged();  // switching on applies nothing
  s->prefs.Warmth = 70;
  s->rememberSoftware();
  drain();

  s->selectMonitor(kIdA);
  EXPECT_EQ(s->prefs.SoftBrightness, 60);
  EXPECT_EQ(s->prefs.Warmth, 20);
  EXPECT_TRUE(s->prefs.SoftwareEnabled);
  drain();
  s->selectMonitor(kIdB);
  EXPECT_EQ(s->prefs.SoftBrightness, 100);
  EXPECT_EQ(s->prefs.Warmth, 70);
  EXPECT_TRUE(s->prefs.SoftwareEnabled);
  drain();

  EXPECT_EQ(win.gamma[R"(\\.\DISPLAY1)"].loads, 1);
  EXPECT_EQ(win.gamma[R"(\\.\DISPLAY2)"].loads, 0);
  display::RestoreGamma();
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
    if (s) {
      s->detect();
    } else {
      startRecording();
    }
    drain();
    ASSERT_EQ(s->hasBrightness, c.hardware) << c.scene;
    s->prefs.SoftwareEnabled = c.software;
    s->prefs.SoftBrightness = 70;
    s->prefs.Warmth = 10;
    calls.clear();
    s->apply(preset(c.scene));
    EXPECT_EQ(s->brightness, c.hardware ? c.wantBacklight : 0) << c.scene;
    EXPECT_EQ(s->prefs.SoftBrightness, c.wantSoft) << c.scene;
    EXPECT_EQ(s->prefs.Warmth, c.wantWarmth) << c.scene;
    EXPECT_EQ(calls.size(), c.wantGammaCalls) << c.scene;
    if (c.hardware) {
      EXPECT_TRUE(s->controlFeedback(kBrightness).pending) << c.scene;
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
    s->hasBrightness = c.hardware;
    s->brightness = c.backlight;
    s->prefs.SoftwareEnabled = c.software;
    s->prefs.SoftBrightness = c.soft;
    s->prefs.Warmth = c.warmth;
    std::vector<std::string_view> active;
    for (const scene& p : scenePresets)
      if (s->isActive(p)) active.push_back(p.name);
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
      {"refused", base::Error::New("display: no device context"), "", true, 40, 30,
       "恢复软件调整失败：display: no device context"},
  };
  attach(0, true);
  startRecording();
  for (const auto& c : cases) {
    s->prefs.SoftwareEnabled = false;  // what the switch wrote
    s->prefs.SoftBrightness = 40;
    s->prefs.Warmth = 30;
    s->notice = c.noticeBefore;
    s->dirty = false;
    gammaAnswer = c.answer;
    calls.clear();
    s->softwareChanged();
    ASSERT_EQ(calls.size(), 1u) << c.name;
    EXPECT_EQ(calls[0].brightness, 1) << c.name;
    EXPECT_EQ(calls[0].warmth, 0) << c.name;
    EXPECT_EQ(s->prefs.SoftwareEnabled, c.wantEnabled) << c.name;
    EXPECT_EQ(s->prefs.SoftBrightness, c.wantSoft) << c.name;
    EXPECT_EQ(s->prefs.Warmth, c.wantWarmth) << c.name;
    EXPECT_EQ(s->notice, c.wantNotice) << c.name;
    EXPECT_TRUE(s->dirty) << c.name;
    EXPECT_EQ(s->prefs.Software[kIdA].Enabled, c.wantEnabled) << c.name;
  }
}

TEST_F(StoreSoftware, SwitchingOnAppliesNothing) {
  attach(0, true);
  startRecording();
  s->prefs.SoftwareEnabled = true;
  s->softwareChanged();
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(s->prefs.Software[kIdA].Enabled);
}

}  // namespace
}  // namespace app

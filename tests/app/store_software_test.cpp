/*
 * Checks software dimming: how the store clamps, applies, remembers and restores brightness and
 * warmth for each monitor. The first tests put a recorder in place of setGamma, so they see the
 * fractions asked for and choose the answer, while no ramp is loaded. The later ones leave the
 * real gamma path in place and compare the ramps and load counts of the simulated displays. Values
 * go from a monitor's state to its ramp and into prefs.software. The ramp a display had before
 * dimming is kept outside the store, so it takes restoreGamma() to put it back once the store has
 * ended.
 */
#include <cmath>
#include <functional>
#include <string>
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
  // One request to the gamma function. Brightness and warmth are fractions, so a setting of 64
  // percent arrives as 0.64.
  struct Call {
    std::string monitor;
    double brightness, warmth;
  };

  void startRecording() {
    start();
    drain();
    // Installed after start() and drain(), so calls_ holds nothing from the start itself. From
    // here on gammaAnswer_ decides whether a change succeeds.
    s_->setGamma = [this](const display::Monitor& m, double b, double w) {
      calls_.push_back({m.id(), b, w});
      return gammaAnswer_;
    };
  }

  // Looks a scene up by the name the user sees. An unknown name fails the test and returns the
  // first preset, so that the reference stays valid.
  const Scene& preset(std::string_view name) {
    for (const Scene& p : kScenePresets)
      if (p.name == name) return p;
    ADD_FAILURE() << "no scene " << name;
    return kScenePresets[0];
  }

  std::vector<Call> calls_;
  // Empty by default, which means success.
  base::Error gammaAnswer_;
};

// The range is 20 to 100, so the user cannot dim the picture to black. NaN and infinity are not
// numbers to clamp and fall to 20: infinity does not become 100. The stored value and the applied
// fraction must agree, 150 giving 100 and 1.0.
TEST_F(StoreSoftware, SoftBrightnessIsClampedBeforeItIsApplied) {
  attach(0, true);
  startRecording();
  s_->shown().software.enabled = true;
  struct {
    double in, want;
  } cases[] = {{10, 20}, {std::nan(""), 20}, {std::numeric_limits<double>::infinity(), 20}, {150, 100}, {64, 64}};
  for (auto c : cases) {
    calls_.clear();
    s_->shown().setSoftBrightness(c.in);
    EXPECT_EQ(s_->shown().software.brightness, c.want) << "in " << c.in;
    // Each change must reach the display once, even where the value had to be corrected.
    ASSERT_EQ(calls_.size(), 1u) << "in " << c.in;
    EXPECT_DOUBLE_EQ(calls_[0].brightness, c.want / 100) << "in " << c.in;
  }
}

// While dimming is off, the setters touch neither the display nor the settings. The final reset
// brings the working values back to 100 and 0, which is why 50 and 30 are gone at the end.
TEST_F(StoreSoftware, NothingIsAppliedWhileSoftwareDimmingIsOff) {
  attach(0, true);
  startRecording();
  // Cleared because starting may have marked the settings changed already.
  s_->dirty = false;
  s_->shown().setSoftBrightness(50);
  s_->shown().setWarmth(30);
  s_->shown().resetSoftware();
  EXPECT_TRUE(calls_.empty());
  EXPECT_FALSE(s_->dirty);
  EXPECT_EQ(s_->shown().software, (SoftwareSettings{.brightness = 100, .warmth = 0, .enabled = false}));
  EXPECT_TRUE(s_->prefs.software.empty());
}

// The rule the table spells out: a failure replaces whatever notice is showing, while a success
// clears a dimming notice and no other. That is why a notice carries a kind beside its text; the
// restore's notice has a kind of its own and stays.
TEST_F(StoreSoftware, GammaNoticesAndTheirClearingRule) {
  attach(0, true);
  startRecording();
  s_->shown().software.enabled = true;
  // This text belongs to kErrDimmingLimited, which must be recognised even when wrapped in another
  // error. The refusal below is a different error with its own text.
  const std::string limited = "Windows 限制了软件调光的幅度，已调到它允许的最暗。";
  const std::string refused = "调光失败：系统拒绝了这个设置。";
  using K = NoticeKind;
  struct {
    const char* name;
    K kindBefore;
    std::string before;
    base::Error answer;
    std::string after;
  } cases[] = {
      {"limited", K::kNone, "", base::Error::wrap(display::kErrDimmingLimited, "display: wrapped"), limited},
      {"refused", K::kNone, "", base::Error::make("display: Windows refused the gamma ramp"), refused},
      {"success clears the limited notice", K::kDimming, limited, {}, ""},
      {"success clears the refused notice", K::kDimming, refused, {}, ""},
      {"success keeps another notice", K::kFiles, "保存设置失败：disk full", {}, "保存设置失败：disk full"},
      {"success keeps the restore's notice", K::kDimmingRestore, "恢复软件调整失败：x", {}, "恢复软件调整失败：x"},
      {"a failure replaces another notice", K::kFiles, "保存设置失败：disk full", display::kErrDimmingLimited, limited},
  };
  for (const auto& c : cases) {
    s_->notice.set(c.kindBefore, c.before);
    gammaAnswer_ = c.answer;
    s_->shown().setSoftBrightness(40);
    EXPECT_EQ(s_->notice.text, c.after) << c.name;
    EXPECT_EQ(s_->shown().software.brightness, 40) << c.name << ": the working value keeps the request";
  }
}

TEST_F(StoreSoftware, GammaChangesAreRememberedForTheMonitor) {
  attach(0, true);
  startRecording();
  s_->shown().software.enabled = true;
  // Set directly, so it is not remembered yet. The brightness change below must save the whole set
  // of values, and the warmth of 30 arrives in the settings with it.
  s_->shown().software.warmth = 30;
  s_->dirty = false;
  s_->shown().setSoftBrightness(45);
  EXPECT_TRUE(s_->dirty);
  ASSERT_TRUE(s_->prefs.software.contains(kIdA));
  EXPECT_EQ(s_->prefs.software[kIdA].brightness, 45);
  EXPECT_EQ(s_->prefs.software[kIdA].warmth, 30);
  EXPECT_TRUE(s_->prefs.software[kIdA].enabled);
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0].monitor, kIdA);
  EXPECT_DOUBLE_EQ(calls_[0].warmth, 0.3);
}

// Every monitor's state takes its remembered values when it is made, the
// selected one's and the others'.
TEST_F(StoreSoftware, RememberedValuesLoadClampedIntoEachMonitorsState) {
  // Out-of-range values in the file are corrected on loading: 150 becomes 100, -5 becomes 0, 5
  // becomes 20 and 200 becomes 100. B is corrected as well, although it is neither selected nor
  // dimmed.
  attach(0, true);
  attach(1);
  Settings remembered;
  remembered.path = base::joinPath(dir_, "settings.json");
  remembered.software[kIdA] = {.brightness = 150, .warmth = -5, .enabled = true};
  remembered.software[kIdB] = {.brightness = 5, .warmth = 200, .enabled = false};
  ASSERT_TRUE(remembered.save().ok());
  start();
  EXPECT_EQ(s_->monitor.id(), kIdA);
  EXPECT_EQ(s_->controlOf(kIdA)->software, (SoftwareSettings{.brightness = 100, .warmth = 0, .enabled = true}));
  EXPECT_EQ(s_->controlOf(kIdB)->software, (SoftwareSettings{.brightness = 20, .warmth = 100, .enabled = false}));
}

// With no monitor listed the panel shows a blank state: what is done to it
// is remembered for no monitor.
TEST_F(StoreSoftware, TheBlankStateIsRememberedForNoMonitor) {
  // No monitor is attached, so shown() has no listed monitor behind it and there is no identity to
  // remember values under.
  startRecording();
  ASSERT_TRUE(s_->monitors.empty());
  s_->shown().setSoftwareEnabled(true);
  s_->shown().setSoftBrightness(50);
  EXPECT_TRUE(s_->prefs.software.empty());
}

TEST_F(StoreSoftware, ScenesByHardwareBrightnessAndSoftwareDimming) {
  // wantBacklight counts only in rows with hardware brightness; without it the brightness read is
  // expected to be 0. Software values of 70 and 10 mean that the scene left them as they were.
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
    // The last argument decides whether the monitor answers the brightness request, and so whether
    // hasBrightness comes out true.
    answer(kIdA, kBrightness, 50, 100, c.hardware);
    // The first row makes the store. Later rows make it probe again, so that it picks up the
    // changed answer, and the gamma recorder stays installed.
    if (s_) {
      s_->detect();
    } else {
      startRecording();
    }
    drain();
    ASSERT_EQ(s_->shown().hasBrightness, c.hardware) << c.scene;
    s_->shown().software.enabled = c.software;
    // Values no scene in the table asks for, so that "unchanged" can be told from "set by the
    // scene".
    s_->shown().software.brightness = 70;
    s_->shown().software.warmth = 10;
    calls_.clear();
    s_->shown().apply(preset(c.scene).id);
    EXPECT_EQ(s_->shown().brightness, c.hardware ? c.wantBacklight : 0) << c.scene;
    EXPECT_EQ(s_->shown().software.brightness, c.wantSoft) << c.scene;
    EXPECT_EQ(s_->shown().software.warmth, c.wantWarmth) << c.scene;
    EXPECT_EQ(calls_.size(), c.wantGammaCalls) << c.scene;
    // The backlight write is still on its way here, so its feedback must be pending until drain()
    // below.
    if (c.hardware) {
      EXPECT_TRUE(s_->feedbackOf(s_->shown(), kBrightness).pending) << c.scene;
    }
    drain();
  }
}

// A scene counts as active when the values in effect match it within one percent: 30.5 passes for
// 30 and 54.2 for 55. Values that are not in effect are ignored, so a warmth of 40 does no harm
// while dimming is off.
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
    // The fields are set directly, since isActive() judges the present values and needs no probe
    // or write.
    s_->shown().hasBrightness = c.hardware;
    s_->shown().brightness = c.backlight;
    s_->shown().software.enabled = c.software;
    s_->shown().software.brightness = c.soft;
    s_->shown().software.warmth = c.warmth;
    std::vector<std::string_view> active;
    for (const Scene& p : kScenePresets)
      if (s_->shown().isActive(p.id)) active.push_back(p.name);
    EXPECT_EQ(active, c.active) << c.name;
  }
}

// Switching off loads the neutral ramp, brightness 1 and warmth 0. If that is refused, the display
// is still dimmed, so the switch goes back on and the values of 40 and 30 stay, to match what the
// user sees.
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
    // The flag is already off before the call, so setSoftwareEnabled() must not take an unchanged
    // flag as a reason to do nothing.
    s_->shown().software.enabled = false;  // what the switch wrote
    s_->shown().software.brightness = 40;
    s_->shown().software.warmth = 30;
    // Sets the text alone. A successful restore must leave this notice in place, while a refused
    // one writes its own.
    s_->notice.text = c.noticeBefore;
    s_->dirty = false;
    gammaAnswer_ = c.answer;
    calls_.clear();
    s_->shown().setSoftwareEnabled(false);
    ASSERT_EQ(calls_.size(), 1u) << c.name;
    EXPECT_EQ(calls_[0].brightness, 1) << c.name;
    EXPECT_EQ(calls_[0].warmth, 0) << c.name;
    EXPECT_EQ(s_->shown().software.enabled, c.wantEnabled) << c.name;
    EXPECT_EQ(s_->shown().software.brightness, c.wantSoft) << c.name;
    EXPECT_EQ(s_->shown().software.warmth, c.wantWarmth) << c.name;
    EXPECT_EQ(s_->notice.text, c.wantNotice) << c.name;
    // Both outcomes count as a change to save, and the settings must hold the switch as it ended
    // up, not as it was asked for.
    EXPECT_TRUE(s_->dirty) << c.name;
    EXPECT_EQ(s_->prefs.software[kIdA].enabled, c.wantEnabled) << c.name;
  }
}

// Turning dimming on is remembered, but the ramp waits for the first change of brightness or
// warmth.
TEST_F(StoreSoftware, SwitchingOnAppliesNothing) {
  attach(0, true);
  startRecording();
  s_->shown().setSoftwareEnabled(true);
  EXPECT_TRUE(calls_.empty());
  EXPECT_TRUE(s_->prefs.software[kIdA].enabled);
}

// A run that dims and ends without restoring (a command) leaves the display's
// own ramp beside the settings, for the next run to start from.
TEST_F(StoreSoftware, WhileDimmedTheDisplaysOwnRampIsKeptInTheDataDirectory) {
  attach(0, true);
  auto& card = win_.gamma[R"(\\.\DISPLAY1)"];
  // Copied before the store is made, as the ramp to compare with after dimming and again after
  // switching off.
  support::SimulatedWindows::Ramp own = card.ramp;
  start();
  drain();
  // Opens the same file as the store uses, to see from outside what is recorded there.
  const std::shared_ptr<display::GammaRecords> kept = display::gammaRecordsIn(base::joinPath(dir_, "gamma.json"));
  s_->shown().setSoftwareEnabled(true);
  s_->shown().setSoftBrightness(40);
  ASSERT_EQ(s_->notice.text, "");
  ASSERT_NE(card.ramp, own);
  std::optional<display::GammaRamp> ramp = kept->find(kIdA).value();
  ASSERT_TRUE(ramp.has_value()) << "no record for the dimmed monitor";
  EXPECT_EQ(ramp->channels[0][255], own[255]);
  // The simulated ramp is one flat list of three channels with 256 entries each. Entry 1 of the
  // third channel is therefore at 2 * 256 + 1 = 513.
  EXPECT_EQ(ramp->channels[2][1], own[512 + 1]);

  s_->shown().setSoftwareEnabled(false);
  EXPECT_EQ(card.ramp, own);
  EXPECT_FALSE(kept->find(kIdA).value().has_value()) << "the own ramp is back: nothing to keep";
  // The gamma functions keep their state outside the store, so it is cleared here and not left to
  // the next test.
  display::restoreGamma();
}

// Three monitors on the simulated Windows, through the real gamma path: each
// one's dimming lands on its own display's ramp.
class StoreSoftwareRamps : public StoreSoftware {
 protected:
  using Ramp = support::SimulatedWindows::Ramp;
  // The index is the number given to attach(), so card(1) is the display of the monitor with kIdB.
  static constexpr const char* kGdi[] = {R"(\\.\DISPLAY1)", R"(\\.\DISPLAY2)", R"(\\.\DISPLAY3)"};
  static constexpr SoftwareSettings kOff{.brightness = 100, .warmth = 0, .enabled = false};

  void SetUp() override {
    attach(0, true);
    attach(1);
    attach(2);
    // Gives each display a fresh ramp and a load count of zero.
    for (const char* gdi : kGdi) win_.gamma[gdi] = {};
  }
  // Undoes a dimming that a test left behind, since that state outlives the store.
  void TearDown() override { display::restoreGamma(); }

  support::SimulatedWindows::Gamma& card(int n) { return win_.gamma[kGdi[n]]; }
  // Compares with the linear ramp, so it tells the truth only for a display whose own ramp is
  // linear, as it is after SetUp().
  bool dimmed(int n) { return card(n).ramp != support::SimulatedWindows::linearRamp(); }
  MonitorControl& state(const char* id) {
    MonitorControl* st = s_->controlOf(id);
    if (!st) ADD_FAILURE() << "no state for " << id;
    // Falls back to the blank state after recording the failure, so the caller still gets a valid
    // reference.
    return st ? *st : *s_->blank;
  }
  // Switched on (which applies nothing), then dimmed to `percent`.
  void dim(const char* id, double percent) {
    MonitorControl& st = state(id);
    // Has to come first: a brightness set while dimming is off is not applied. The two calls
    // together load the ramp once.
    st.setSoftwareEnabled(true);
    st.setSoftBrightness(percent);
  }
  // Ends the store and makes a new one on the same settings file. The ramps on the simulated
  // displays are left as they are, as when the program is started again.
  void restart() {
    s_->shutdown();
    drain();
    s_.reset();
    start();
    drain();
  }
  std::string settingsText() { return base::readFile(base::joinPath(dir_, "settings.json")).value_or(""); }
};

// With A selected and C dimmed, an operation on B changes B's ramp alone:
// A's is never loaded, C's stays dimmed, and the selection stays on A.
TEST_F(StoreSoftwareRamps, AnOperationOnOneMonitorChangesOnlyItsRamp) {
  struct Case {
    const char* name;
    std::function<void(Store&, MonitorControl&)> act;
    SoftwareSettings want;
    bool dimmedAfter;
    // Switching on loads nothing, so a single change counts 1. The rows that dim and then go back
    // to neutral count 2.
    int loads;  // of B's ramp
  };
  const Case cases[] = {
      {"brightness", [](Store&, MonitorControl& b) { b.setSoftBrightness(40); }, {40, 0, true}, true, 1},
      {"warmth", [](Store&, MonitorControl& b) { b.setWarmth(30); }, {100, 30, true}, true, 1},
      {"scene", [](Store&, MonitorControl& b) { b.apply(SceneId::kNight); }, {100, 55, true}, true, 1},
      {"reset",
       [](Store&, MonitorControl& b) {
         b.setSoftBrightness(40);
         b.resetSoftware();
       },
       {100, 0, true},
       false,
       2},
      {"switched off",
       [](Store&, MonitorControl& b) {
         b.setSoftBrightness(40);
         b.setSoftwareEnabled(false);
       },
       kOff, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start();
    drain();
    dim(kIdC, 50);
    MonitorControl& b = state(kIdB);
    b.setSoftwareEnabled(true);
    c.act(*s_, b);
    EXPECT_EQ(b.software, c.want);
    EXPECT_EQ(dimmed(1), c.dimmedAfter);
    EXPECT_EQ(card(1).loads, c.loads);
    EXPECT_EQ(card(0).loads, 0) << "the selected monitor's ramp was loaded";
    EXPECT_TRUE(dimmed(2)) << "the other dimmed monitor was restored";
    // The one load is C's own dimming above; the work on B must not add another.
    EXPECT_EQ(card(2).loads, 1);
    EXPECT_EQ(state(kIdC).software, (SoftwareSettings{.brightness = 50, .warmth = 0, .enabled = true}));
    EXPECT_EQ(s_->monitor.id(), kIdA);
    EXPECT_EQ(s_->shown().software, kOff);
    EXPECT_EQ(s_->prefs.selectedMonitor, kIdA);
    EXPECT_EQ(s_->prefs.software[kIdB], c.want);
    EXPECT_FALSE(s_->prefs.software.contains(kIdA));
    EXPECT_EQ(state(kIdA).brightness, 50) << "a backlight write reached the selected monitor";

    s_->shutdown();
    drain();
    s_.reset();
    // Comes after the store's end and before the ramps are replaced, so the next case begins with
    // neither a remembered ramp nor an old load count.
    display::restoreGamma();
    for (const char* gdi : kGdi) win_.gamma[gdi] = {};
  }
}

TEST_F(StoreSoftwareRamps, EachMonitorKeepsItsOwnValuesAcrossSelectionsAndARestart) {
  start();
  drain();
  dim(kIdA, 60);
  s_->shown().setWarmth(20);
  dim(kIdB, 40);
  state(kIdB).setWarmth(50);
  const SoftwareSettings a{.brightness = 60, .warmth = 20, .enabled = true};
  const SoftwareSettings b{.brightness = 40, .warmth = 50, .enabled = true};
  // Taken after all the dimming is done. Any load beyond these counts would come from a selection
  // or from the restart.
  const int loadsA = card(0).loads, loadsB = card(1).loads;
  const Ramp rampA = card(0).ramp, rampB = card(1).ramp;
  // The two ramps must differ, or one landing on the wrong display would go unseen.
  ASSERT_NE(rampA, rampB);

  s_->selectMonitor(kIdB);
  drain();
  EXPECT_EQ(s_->shown().software, b);
  // Saves by hand, because the next check reads the file. That check looks for the two lines
  // exactly as they are laid out, so a change to the file's format shows up here too.
  s_->save();
  // The file's top-level values are the selected monitor's.
  EXPECT_NE(settingsText().find("\"softBrightness\": 40,\n  \"warmth\": 50,"), std::string::npos) << settingsText();
  s_->selectMonitor(kIdA);
  drain();
  EXPECT_EQ(s_->shown().software, a);
  EXPECT_EQ(state(kIdB).software, b);
  s_->save();
  EXPECT_NE(settingsText().find("\"softBrightness\": 60,\n  \"warmth\": 20,"), std::string::npos) << settingsText();

  // The states are gone with the old store, so the values below can only have come from the file.
  restart();
  EXPECT_EQ(state(kIdA).software, a);
  EXPECT_EQ(state(kIdB).software, b);
  EXPECT_EQ(state(kIdC).software, kOff);
  s_->selectMonitor(kIdB);
  drain();
  EXPECT_EQ(s_->shown().software, b);
  // Neither selecting nor starting loads a ramp.
  EXPECT_EQ(card(0).loads, loadsA);
  EXPECT_EQ(card(1).loads, loadsB);
  EXPECT_EQ(card(0).ramp, rampA);
  EXPECT_EQ(card(1).ramp, rampB);
  EXPECT_EQ(card(2).loads, 0);
}

TEST_F(StoreSoftwareRamps, AMonitorThatLeavesAndComesBackHasItsDimmingAndItsRampIsLeftAlone) {
  start();
  drain();
  dim(kIdB, 40);
  const Ramp ramp = card(1).ramp;
  // Takes effect for the store with displaysChanged(); until then it still lists B.
  win_.source(1).attached = false;
  s_->displaysChanged();
  drain();
  EXPECT_EQ(s_->controlOf(kIdB), nullptr);
  win_.source(1).attached = true;
  s_->displaysChanged();
  drain();
  EXPECT_EQ(state(kIdB).software, (SoftwareSettings{.brightness = 40, .warmth = 0, .enabled = true}));
  // The one load is the dimming from before B left. On its return the values come from the
  // settings, and the ramp is already the right one.
  EXPECT_EQ(card(1).loads, 1);
  EXPECT_EQ(card(1).ramp, ramp);
  EXPECT_EQ(s_->monitor.id(), kIdA);
}

// What quitting does (the shell's restore after the store's end) puts every
// dimmed display back, the selected one's and the others'.
TEST_F(StoreSoftwareRamps, RestoringAtTheEndPutsBackEveryDimmedDisplay) {
  start();
  drain();
  dim(kIdA, 50);
  dim(kIdB, 30);
  ASSERT_TRUE(dimmed(0));
  ASSERT_TRUE(dimmed(1));
  s_->shutdown();
  drain();
  display::restoreGamma();
  EXPECT_FALSE(dimmed(0));
  EXPECT_FALSE(dimmed(1));
  EXPECT_EQ(card(2).loads, 0);
}

// Dimmed displays kept against other programs, on a fake steady clock.
class StoreKeptDimming : public StoreSoftwareRamps {
 protected:
  void startClocked() {
    StoreEnv env = makeEnv();
    // The count of resets within a minute runs on this clock, so a test can place each reset to
    // the second.
    env.steady = [this] { return clock_; };
    s_ = makeStore(loop_, std::move(env));
    s_->redraw = [] {};
    drain();
  }
  // Another program loads its ramp on display n.
  void overwrite(int n, const Ramp& ramp = support::SimulatedWindows::linearRamp()) { card(n).ramp = ramp; }
  // Gives the ramp recorded as the display's own, or nothing when none is kept, as after dimming
  // has ended.
  std::optional<display::GammaRamp> recorded(const char* id) {
    return display::gammaRecordsIn(base::joinPath(dir_, "gamma.json"))->find(id).value();
  }
  // Scales each entry and cuts off the fraction: at 0.4, an entry of 999 gives 399.6 and is stored
  // as 399. The tests compare ramps exactly, so this has to round the way the store's path does.
  Ramp dimmedFrom(const Ramp& own, double brightness) {
    Ramp out = own;
    for (uint16_t& v : out) v = static_cast<uint16_t>(v * brightness);
    return out;
  }
  static constexpr const char* kPaused = "另一个程序正在调整此显示器的色彩，软件调光已暂停。";
  std::chrono::steady_clock::time_point clock_{std::chrono::hours(1)};
};

// Another program's ramp is not simply overwritten with the old dimming. It becomes the display's
// own ramp, the dimming is worked out from it again, and it replaces the recorded one.
TEST_F(StoreKeptDimming, ANewCalibrationIsTakenAsTheBaseAndDimmedOnTopOfIt) {
  startClocked();
  dim(kIdA, 40);
  ASSERT_EQ(card(0).ramp, dimmedFrom(support::SimulatedWindows::linearRamp(), 0.4));
  Ramp curve(768);
  // The same curve for all three channels, and brighter than the linear ramp in the middle: entry
  // 128 is at about 0.58 of full scale, against 0.50 for the linear ramp.
  for (size_t i = 0; i < curve.size(); ++i) curve[i] = static_cast<uint16_t>(65535 * std::pow((i % 256) / 255.0, 0.8));
  overwrite(0, curve);
  // Runs the routine check, which notices that the display no longer carries the ramp last loaded.
  s_->recordUsage();
  EXPECT_EQ(card(0).ramp, dimmedFrom(curve, 0.4));
  std::optional<display::GammaRamp> own = recorded(kIdA);
  ASSERT_TRUE(own.has_value());
  EXPECT_EQ(own->channels[0][128], curve[128]);
  EXPECT_EQ(own->channels[2][200], curve[512 + 200]);
  // Switched off, the display gets that calibration back.
  s_->shown().setSoftwareEnabled(false);
  EXPECT_EQ(card(0).ramp, curve);
  EXPECT_FALSE(recorded(kIdA).has_value());
}

// Resets found at the given seconds, by a routine check (the tick) or a
// system event (a display change): the third routine one within a minute
// pauses the dimming instead of loading it again.
TEST_F(StoreKeptDimming, ThreeResetsWithinAMinutePauseTheDimming) {
  struct Reset {
    int second;
    // True for a reset found by the tick, false for one found after a display change. A display
    // change may reset ramps by itself, so it does not count as another program at work.
    bool routine;
  };
  struct Case {
    const char* name;
    std::vector<Reset> resets;
    bool paused;
  };
  // The minute includes its end: resets at 0, 30 and 60 seconds pause the dimming, while 0, 40 and
  // 62 do not, as the first is then 62 seconds old.
  const Case cases[] = {
      {"three ticks in a row", {{0, true}, {30, true}, {60, true}}, true},
      {"three within seconds", {{0, true}, {5, true}, {10, true}}, true},
      {"two", {{0, true}, {30, true}}, false},
      {"the first one a minute before the third", {{0, true}, {40, true}, {62, true}}, false},
      {"display changes do not count", {{0, false}, {10, true}, {20, false}, {30, true}}, false},
      {"nor does a display change after two", {{0, true}, {10, true}, {20, false}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    startClocked();
    dim(kIdA, 40);
    const Ramp dimmed = card(0).ramp;
    const auto started = clock_;
    for (const Reset& r : c.resets) {
      // Counted from the start of the case, since clock_ runs on from one case to the next.
      clock_ = started + std::chrono::seconds(r.second);
      // Resets the ramp before each check, so that each one has something to find.
      overwrite(0);
      if (r.routine) {
        s_->recordUsage();
      } else {
        s_->displaysChanged();
        drain();
      }
    }
    MonitorControl& a = state(kIdA);
    EXPECT_EQ(a.watch->paused, c.paused);
    // Paused: the switch shows off and the other program's ramp stays;
    // the settings keep the user's dimming.
    EXPECT_EQ(a.software.enabled, !c.paused);
    EXPECT_EQ(card(0).ramp, c.paused ? support::SimulatedWindows::linearRamp() : dimmed);
    EXPECT_EQ(s_->notice.text, c.paused ? kPaused : "");
    // The pause is the store's doing and not the user's wish, so the settings still say enabled
    // while the state shown says off.
    EXPECT_EQ(s_->prefs.software[kIdA], (SoftwareSettings{.brightness = 40, .warmth = 0, .enabled = true}));
    EXPECT_EQ(a.software.brightness, 40);
    s_->shutdown();
    drain();
    s_.reset();
    display::restoreGamma();
    EXPECT_EQ(card(0).ramp, support::SimulatedWindows::linearRamp()) << "quitting left a dimming";
    for (const char* gdi : kGdi) win_.gamma[gdi] = {};
    // Moves on by more than the minute that counts, so that resets of one case cannot add to the
    // next.
    clock_ += std::chrono::minutes(5);
  }
}

TEST_F(StoreKeptDimming, APausedDisplayIsLeftAloneUntilDimmingIsSwitchedOnAgain) {
  startClocked();
  dim(kIdA, 40);
  dim(kIdB, 60);
  const Ramp dimmedA = card(0).ramp, dimmedB = card(1).ramp;
  // Three resets ten seconds apart, all within the minute, and so enough to pause A.
  for (int i = 0; i < 3; ++i) {
    clock_ += std::chrono::seconds(10);
    overwrite(0);
    s_->recordUsage();
  }
  ASSERT_TRUE(state(kIdA).watch->paused);
  EXPECT_EQ(card(1).ramp, dimmedB) << "the other display's dimming moved";
  EXPECT_FALSE(state(kIdB).watch->paused);
  // Not fought any more, through checks and a display change (new controls).
  card(0).loads = 0;
  // The pause must hold through a display change, a routine check and the opening of the panel,
  // none of which may load a ramp on A.
  s_->displaysChanged();
  drain();
  clock_ += std::chrono::seconds(30);
  s_->recordUsage();
  s_->panelOpened();
  drain();
  EXPECT_EQ(card(0).loads, 0);
  EXPECT_FALSE(state(kIdA).software.enabled);
  EXPECT_TRUE(state(kIdA).watch->paused);
  EXPECT_FALSE(recorded(kIdA).has_value()) << "the other program's ramp is the display's own now";

  // Switching on dims it again, over what the display carries now, and the
  // count starts afresh.
  s_->notice.set(NoticeKind::kDimmingPaused, kPaused);
  state(kIdA).setSoftwareEnabled(true);
  // The same ramp as before the pause, because the display now carries the linear ramp it had at
  // the start.
  EXPECT_EQ(card(0).ramp, dimmedA);
  EXPECT_EQ(state(kIdA).software, (SoftwareSettings{.brightness = 40, .warmth = 0, .enabled = true}));
  EXPECT_FALSE(state(kIdA).watch->paused);
  EXPECT_EQ(s_->notice.text, "");
  // These resets come 40 and 50 seconds after the last one before the pause. Had the old count
  // been kept, they would make three within a minute and pause A again.
  for (int i = 0; i < 2; ++i) {
    clock_ += std::chrono::seconds(10);
    overwrite(0);
    s_->recordUsage();
  }
  EXPECT_EQ(card(0).ramp, dimmedA) << "two resets after switching on paused it";
}

// Here the user switches off, so unlike the pause itself this does reach the settings. It also
// ends the pause, but loads no neutral ramp, since the ramp on the display belongs to the other
// program.
TEST_F(StoreKeptDimming, SwitchingOffWhilePausedIsRemembered) {
  startClocked();
  dim(kIdA, 40);
  for (int i = 0; i < 3; ++i) {
    clock_ += std::chrono::seconds(10);
    overwrite(0);
    s_->recordUsage();
  }
  ASSERT_TRUE(state(kIdA).watch->paused);
  // Set to zero after the pause, so that any load seen below comes from switching off.
  card(0).loads = 0;
  state(kIdA).setSoftwareEnabled(false);
  EXPECT_EQ(card(0).loads, 0) << "the other program's ramp was replaced";
  EXPECT_FALSE(state(kIdA).watch->paused);
  EXPECT_EQ(s_->prefs.software[kIdA], kOff);
}

}  // namespace
}  // namespace app

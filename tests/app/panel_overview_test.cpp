// The overview tab over the store, on a simulated Windows with a fake DDC/CI
// monitor and a fake LAN device: which blocks show in which state, what they
// read, and what clicks, drags, the wheel and the keyboard send. Last, the
// whole panel through Cairo in each state worth a look, on the overview and
// the picture tab, and what each picture must show.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/panel/panel.h"
#include "app/panel/tabs.h"
#include "app/panel_render.h"
#include "app/store/feedback.h"
#include "app/store_fixture.h"
#include "base/strings.h"
#include "mitv/mitv.h"
#include "support/fake_tv.h"
#include "ui/palette.h"
#include "ui/toolkit/canvas_recording.h"

namespace app {
namespace {

using toolkit::AccessibleNode;
using toolkit::Color;
using toolkit::DrawCommand;
using toolkit::InputEvent;
using toolkit::Key;
using toolkit::Rect;
using Kind = DrawCommand::Kind;
using Role = AccessibleNode::Role;
using Write = std::pair<uint8_t, int64_t>;

constexpr const char* kHint = "尚未读取到硬件亮度。请检查 DDC/CI 开关或重新检测。\n软件调光可在高级设置手动启用。";
constexpr const char* kReconnecting = "正在重新连接…";
constexpr Color kSceneActive = Color::hex(0x8ee9e12e);
constexpr Color kSceneIdle = Color::hex(0xe5f4ff17);

class OverviewTest : public StoreTest {
 protected:
  OverviewTest() { ctx_.setTheme(ui::panelTheme()); }
  ~OverviewTest() override {
    if (s_) drain();
  }

  // The primary display, its monitor answering DDC/CI unless `ddc` is false.
  void open(bool ddc = true) {
    if (!ddc) unreachable_.insert(kIdA);
    with(kIdA, [](auto& st) { st.keepWrites = true; });
    attach(0, true);
    start();
    drain();
  }

  // A link to the fake device with these sources and this volume.
  void connectTo(std::vector<mitv::Source> sources, int volume) {
    tv_.setSources(std::move(sources));
    tv_.setVolume(volume, 100);
    s_->prefs.networkEnabled = true;
    s_->prefs.networkHost = tv_.host();
    s_->networkChanged();
    s_->connect();
    drain();
    ASSERT_TRUE(s_->lan.link);
  }

  // One frame of the tab (or of `view`) in a column as wide as the panel's content.
  void frame(const std::function<void()>& view = {}) {
    ctx_.beginFrame({360, 900, time_ += 0.016});
    ctx_.beginColumn().width(332).gap(12).fontSize(12).textColor(ui::kTextColor);
    if (view) {
      view();
    } else {
      overview(*s_, ctx_);
    }
    ctx_.end();
    base::Error err = ctx_.endFrame();
    ASSERT_TRUE(err.ok()) << err.message();
  }

  // Presses and releases at (x, y), then builds the frame that delivers it
  // and one after the pointer left.
  void clickAt(float x, float y) {
    ctx_.feed(InputEvent::move(x, y));
    ctx_.feed(InputEvent::down(x, y));
    ctx_.feed(InputEvent::up(x, y));
    frame();
    ctx_.feed(InputEvent::leave());
    frame();
  }
  void click(const AccessibleNode* a) {
    ASSERT_TRUE(a);
    clickAt(a->bounds.x + a->bounds.w / 2, a->bounds.y + a->bounds.h / 2);
  }
  void press(Key k) {
    ctx_.feed(InputEvent::keyPress(k));
    frame();
  }
  void type(const char* t) {
    ctx_.feed(InputEvent::typed(t));
    frame();
  }

  // The copy matters: the next frame replaces the tree.
  std::optional<AccessibleNode> node(std::string_view label, Role role = Role::kButton) const {
    for (const AccessibleNode& a : ctx_.accessibility())
      if (a.label == label && a.role == role) return a;
    return std::nullopt;
  }
  const AccessibleNode* ptr(const std::optional<AccessibleNode>& a) { return a ? &*a : nullptr; }
  std::string focused() const {
    for (const AccessibleNode& a : ctx_.accessibility())
      if (a.focused) return a.label;
    return "";
  }
  std::vector<const DrawCommand*> drawn(Kind kind, auto&& pred) const {
    std::vector<const DrawCommand*> out;
    for (const DrawCommand& c : ctx_.commands())
      if (c.kind == kind && pred(c)) out.push_back(&c);
    return out;
  }
  const DrawCommand* text(std::string_view t) const {
    auto found = drawn(Kind::kText, [&](const DrawCommand& c) { return c.text == t; });
    return found.empty() ? nullptr : found[0];
  }
  bool filled(const std::optional<AccessibleNode>& a, Color color) const {
    return a &&
           !drawn(Kind::kFill, [&](const DrawCommand& c) { return c.rect == a->bounds && c.color == color; }).empty();
  }
  bool spinning() const {
    return std::any_of(ctx_.accessibility().begin(), ctx_.accessibility().end(),
                       [](const AccessibleNode& a) { return a.role == Role::kSpinner; });
  }
  std::vector<Write> writes(uint8_t code) {
    std::vector<Write> out;
    for (const Write& w : monitorFor(kIdA)->written())
      if (w.first == code) out.push_back(w);
    return out;
  }
  // The pointer's x over a slider for `fraction` of its range (the knob's
  // half-width is padding at both ends).
  static float xAt(const AccessibleNode& slider, double fraction) {
    return slider.bounds.x + 8 + float(fraction) * (slider.bounds.w - 16);
  }

  toolkit::Context ctx_{toolkit::fixedMetrics};
  double time_ = 0;
  support::FakeTv tv_;
  mitv::ScopedPortForTesting port_{tv_.port()};
};

// ---------------------------------------------------------------------------
// Which blocks show
// ---------------------------------------------------------------------------

// Where the monitor's probing stands when the frame is made.
enum class Probing {
  kDone,   // the probe finished
  kFirst,  // the first probe runs
  kAgain,  // probed again, its quick retries spent
  kLost,   // its channel lost, the quick retries on their way
};

struct BlocksCase {
  const char* name;
  bool ddc;
  bool software;
  bool pinContrast;
  Probing probing;
  std::vector<std::string> want;  // the blocks, top to bottom
};

const BlocksCase kBlocksCases[] = {
    {"NoDdcDimmingOff", false, false, false, Probing::kDone, {kHint}},
    {"NoDdcWhileProbing", false, false, false, Probing::kFirst, {}},
    {"NoDdcProbedAgainKeepsTheHint", false, false, false, Probing::kAgain, {kHint}},
    {"NoDdcReconnecting", false, false, false, Probing::kLost, {kReconnecting}},
    {"NoDdcDimmingOn", false, true, false, Probing::kDone, {"场景", kHint}},
    {"DdcContrastNotPinned", true, false, false, Probing::kDone, {"亮度", "音量", "场景"}},
    {"DdcContrastPinned", true, false, true, Probing::kDone, {"亮度", "对比度", "音量", "场景"}},
};

class OverviewBlocks : public OverviewTest, public ::testing::WithParamInterface<BlocksCase> {};

TEST_P(OverviewBlocks, EachBlockShowsUnderItsConditionInReadingOrder) {
  const BlocksCase& c = GetParam();
  open(c.ddc);
  s_->shown().software.enabled = c.software;
  s_->prefs.pinContrast = c.pinContrast;
  // As the store leaves them at that point.
  MonitorControl& m = s_->shown();
  m.probingDDC = c.probing == Probing::kFirst || c.probing == Probing::kAgain;
  m.probed = c.probing != Probing::kFirst;
  m.answered = c.probing == Probing::kLost;
  m.failedProbes = c.probing == Probing::kLost ? 1 : c.probing == Probing::kAgain ? kQuickProbeRetries + 1 : 0;
  frame();
  m.probingDDC = false;
  // A text that stands for each block.
  std::vector<std::pair<float, std::string>> seen;
  for (const char* block : {"亮度", "对比度", "音量", "场景", "输入源", kHint, kReconnecting})
    if (const DrawCommand* t = text(block)) seen.push_back({t->rect.y, block});
  std::sort(seen.begin(), seen.end());
  std::vector<std::string> got;
  for (const auto& [y, block] : seen) got.push_back(block);
  EXPECT_EQ(got, c.want);
  EXPECT_EQ(node("亮度", Role::kSlider).has_value(), c.ddc);
  EXPECT_EQ(node("日间").has_value(), c.ddc || c.software);
}

INSTANTIATE_TEST_SUITE_P(States, OverviewBlocks, ::testing::ValuesIn(kBlocksCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(OverviewTest, TheHintIsTwoMutedLinesOfTheGivenWidth) {
  open(false);
  frame();
  const DrawCommand* hint = text(kHint);
  ASSERT_TRUE(hint);
  EXPECT_EQ(hint->color, ui::kMutedColor);
  EXPECT_EQ(hint->style.size, 10);
  EXPECT_EQ(hint->rect.w, 334);
  EXPECT_FALSE(node("日间")) << "no scenes without hardware brightness or dimming";
}

// ---------------------------------------------------------------------------
// Brightness
// ---------------------------------------------------------------------------

TEST_F(OverviewTest, TheBrightnessCardReadsTheMonitorAndItsFooterTheWheelStep) {
  answer(kIdA, 0x10, 57, 100);
  open();
  frame();
  EXPECT_TRUE(text("57%"));
  EXPECT_TRUE(text("硬件背光"));
  const DrawCommand* footer = text("滚轮调节 · 每次 5%");
  ASSERT_TRUE(footer) << "no adjustment on record";
  EXPECT_EQ(footer->color, ui::kMutedColor);
  s_->prefs.wheelStep = 8;
  frame();
  EXPECT_TRUE(text("滚轮调节 · 每次 8%"));
}

// The status row's text of every outcome; a percent shows without decimals.
TEST(StatusText, EachOutcome) {
  const struct {
    Outcome outcome;
    double percent;
    const char* want;
  } cases[] = {
      {Outcome::kNone, 40, ""},
      {Outcome::kAdjusting, 37, "正在调整 · 目标 37%"},
      {Outcome::kSent, 80, "已发送 · 目标 80% · 待读回确认"},
      {Outcome::kUnconfirmed, 50, "已发送 · 目标 50% · 未能读回确认"},
      {Outcome::kDiffers, 50 * 100.0 / 255, "设备返回 20%"},
      {Outcome::kFailed, 40, "调整失败 · 可重试"},
      {Outcome::kApplied, 40, "已应用"},
  };
  for (const auto& c : cases) EXPECT_EQ(statusText({.outcome = c.outcome, .percent = c.percent}), c.want) << c.want;
}

TEST_F(OverviewTest, AFailedBrightnessWriteOffersARetryThatSendsAgain) {
  answer(kIdA, 0x10, 50, 100);
  with(kIdA, [](auto& st) { st.failingWrites.insert(0x10); });
  open();
  frame();
  EXPECT_FALSE(node("重试亮度"));
  click(ptr(node("增大")));
  EXPECT_EQ(s_->shown().brightness, 55);
  drain();
  frame();
  EXPECT_TRUE(text(kFailedLabel));
  EXPECT_FALSE(text("滚轮调节 · 每次 5%")) << "the label replaces the default text";
  const auto retry = node("重试亮度");
  ASSERT_TRUE(retry);
  const DrawCommand* word = text("重试");
  ASSERT_TRUE(word);
  EXPECT_EQ(word->color, ui::kAccent);

  with(kIdA, [](auto& st) { st.failingWrites.clear(); });
  const size_t before = writes(0x10).size();
  click(ptr(retry));
  drain();
  frame();
  ASSERT_GT(writes(0x10).size(), before) << "the retry wrote again";
  EXPECT_EQ(writes(0x10).back(), Write(0x10, 55));
  EXPECT_FALSE(text(kFailedLabel));
  EXPECT_FALSE(node("重试亮度"));
}

TEST_F(OverviewTest, AWheelNotchAt98GivesExactly100) {
  answer(kIdA, 0x10, 98, 100);
  open();
  frame();
  const auto slider = node("亮度", Role::kSlider);
  ASSERT_TRUE(slider);
  // Towards the screen: up.
  ctx_.feed(InputEvent::wheelAt(slider->bounds.x + 4, slider->bounds.y - 30, -1));
  frame();
  EXPECT_EQ(s_->shown().brightness, 100);
  EXPECT_TRUE(ctx_.wantsFrame()) << "the build showed the value from before the notch";
  drain();
  EXPECT_EQ(writes(0x10), (std::vector<Write>{{0x10, 100}}));
}

// A backlight counting to 50: 1% is half a device unit, so a key, a step
// button and a 1% wheel notch each move it by at least one unit, both ways.
TEST_F(OverviewTest, OnAScaleOf50KeysButtonsAndTheWheelMoveAUnit) {
  answer(kIdA, 0x10, 28, 50);
  open();
  s_->prefs.wheelStep = 1;
  frame();
  press(Key::kTab);
  press(Key::kTab);
  ASSERT_EQ(focused(), "亮度");
  press(Key::kLeft);
  drain();
  EXPECT_EQ(writes(0x10).back(), Write(0x10, 27));
  press(Key::kRight);
  drain();
  EXPECT_EQ(writes(0x10).back(), Write(0x10, 28));
  const auto slider = node("亮度", Role::kSlider);
  ASSERT_TRUE(slider);
  // Away from the screen: down.
  ctx_.feed(InputEvent::wheelAt(slider->bounds.x + 4, slider->bounds.y - 30, 1));
  frame();
  drain();
  EXPECT_EQ(writes(0x10).back(), Write(0x10, 27));
  frame();
  const auto lower = node("减小");
  ASSERT_TRUE(lower);
  click(&*lower);
  drain();
  EXPECT_EQ(writes(0x10).back(), Write(0x10, 25)) << "49% of 50 is 24.5, rounded away from zero";
}

// A laptop's panel without DDC/CI, on its own backlight's 11 levels: the
// card says so, and keys, the wheel and the step button move a level.
TEST_F(OverviewTest, ABuiltInPanelsBacklightOf11LevelsMovesALevelAtATime) {
  win_.addSource({.gdiName = R"(\\.\DISPLAY1)",
                  .primary = true,
                  .monitors = {{.interfacePath = kPathA}},
                  .target = support::SimTarget{.friendlyName = "", .outputTechnology = 0x80000000}});
  std::vector<uint8_t> levels;
  for (int v = 0; v <= 100; v += 10) levels.push_back(static_cast<uint8_t>(v));
  win_.wmi = {
      .status = 0,
      .instances = {{.instanceName = R"(DISPLAY\DELA0F3\5&1&0&UID1_0)", .currentBrightness = 60, .level = levels}}};
  unreachable_.insert(kIdA);
  start();
  drain();
  s_->prefs.wheelStep = 1;
  frame();
  EXPECT_TRUE(text("内置 · 系统背光"));
  EXPECT_FALSE(text("硬件背光"));
  EXPECT_TRUE(text("60%"));
  auto lastSet = [this] { return win_.wmi.sets.empty() ? -1 : int(win_.wmi.sets.back().brightness); };
  press(Key::kTab);
  press(Key::kTab);
  ASSERT_EQ(focused(), "亮度");
  press(Key::kLeft);
  drain();
  EXPECT_EQ(lastSet(), 50);
  const auto slider = node("亮度", Role::kSlider);
  ASSERT_TRUE(slider);
  ctx_.feed(InputEvent::wheelAt(slider->bounds.x + 4, slider->bounds.y - 30, -1));
  frame();
  drain();
  EXPECT_EQ(lastSet(), 60) << "a 1% notch up still reaches the next level";
  frame();
  const auto lower = node("减小");
  ASSERT_TRUE(lower);
  click(&*lower);
  drain();
  EXPECT_EQ(lastSet(), 50);
  frame();
  EXPECT_TRUE(text("50%"));
}

// Volume counting to 50 runs in its device units, as contrast does: a key is
// one unit, and the value shows as its percent.
TEST_F(OverviewTest, VolumeOnAScaleOf50MovesAUnitPerKey) {
  answer(kIdA, 0x62, 15, 50);
  open();
  frame();
  for (int i = 0; i < 4 && focused() != "显示器音量"; i++) press(Key::kTab);
  ASSERT_EQ(focused(), "显示器音量");
  EXPECT_TRUE(text("30%"));
  press(Key::kLeft);
  drain();
  EXPECT_EQ(writes(0x62).back(), Write(0x62, 14));
  frame();
  EXPECT_TRUE(text("28%"));
  press(Key::kRight);
  press(Key::kRight);
  drain();
  EXPECT_EQ(writes(0x62).back(), Write(0x62, 16));
  EXPECT_EQ(s_->volumeOf(s_->shown()).percent, 32);
}

TEST_F(OverviewTest, ADragSendsTheValueUnderThePointer) {
  answer(kIdA, 0x10, 20, 100);
  open();
  frame();
  const AccessibleNode slider = *node("亮度", Role::kSlider);
  const float y = slider.bounds.y + slider.bounds.h / 2;
  ctx_.feed(InputEvent::move(xAt(slider, 0.2), y));
  ctx_.feed(InputEvent::down(xAt(slider, 0.2), y));
  frame();
  for (double f : {0.4, 0.6, 0.75}) {
    ctx_.feed(InputEvent::move(xAt(slider, f), y));
    frame();
    EXPECT_NEAR(s_->shown().brightness, f * 100, 0.01);
  }
  ctx_.feed(InputEvent::up(xAt(slider, 0.75), y));
  frame();
  drain();
  ASSERT_FALSE(writes(0x10).empty());
  EXPECT_EQ(writes(0x10).back(), Write(0x10, 75));
  frame();
  EXPECT_TRUE(text("75%"));
}

// The device's read-back lands while the user holds the knob still: the
// slider keeps what the store wrote and sends nothing until the pointer moves.
TEST_F(OverviewTest, AKnobHeldStillLeavesTheReadingOfTheDevice) {
  answer(kIdA, 0x10, 20, 100);
  open();
  frame();
  const AccessibleNode slider = *node("亮度", Role::kSlider);
  const float y = slider.bounds.y + slider.bounds.h / 2;
  ctx_.feed(InputEvent::move(xAt(slider, 0.4), y));
  ctx_.feed(InputEvent::down(xAt(slider, 0.4), y));
  frame();
  drain();
  const size_t sent = writes(0x10).size();
  ASSERT_GE(sent, 1u);
  s_->shown().brightness = 38;  // as a reading of the device would put it
  for (int i = 0; i < 3; i++) frame();
  EXPECT_EQ(s_->shown().brightness, 38);
  drain();
  EXPECT_EQ(writes(0x10).size(), sent) << "nothing sent while the pointer stands";
  ctx_.feed(InputEvent::move(xAt(slider, 0.5), y));
  frame();
  EXPECT_NEAR(s_->shown().brightness, 50, 0.01);
  ctx_.feed(InputEvent::up(xAt(slider, 0.5), y));
  frame();
  drain();
  EXPECT_EQ(writes(0x10).back(), Write(0x10, 50));
}

// ---------------------------------------------------------------------------
// Contrast and volume
// ---------------------------------------------------------------------------

TEST_F(OverviewTest, PinnedContrastReadsAPercentOfTheDeviceMaximumAndWrites) {
  answer(kIdA, 0x12, 37, 50);
  open();
  s_->prefs.pinContrast = true;
  frame();
  EXPECT_TRUE(text("74%")) << "37 of 50";
  const AccessibleNode slider = *node("对比度", Role::kSlider);
  const float y = slider.bounds.y + slider.bounds.h / 2;
  clickAt(xAt(slider, 0.5), y);
  drain();
  EXPECT_EQ(writes(0x12), (std::vector<Write>{{0x12, 25}})) << "device units of the maximum 50";
  frame();
  EXPECT_TRUE(text("50%"));
}

TEST_F(OverviewTest, AMonitorReportingAMaximumOf0HasNoCardButTheHint) {
  answer(kIdA, 0x10, 0, 0);
  answer(kIdA, 0x12, 0, 0);
  open();
  s_->prefs.pinContrast = true;
  frame();
  EXPECT_FALSE(node("亮度", Role::kSlider));
  EXPECT_FALSE(node("对比度", Role::kSlider));
  EXPECT_TRUE(text(kHint));
  EXPECT_TRUE(node("显示器音量", Role::kSlider)) << "the volume answered normally";
}

TEST_F(OverviewTest, ACompactControlWithoutAMaximumShowsADashAndCannotBeMoved) {
  open();
  double value = 0;
  int changes = 0;
  auto view = [&] {
    compactControl(*s_, ctx_, "contrast", "对比度", "contrast", value, 0, kContrast, [&] { changes++; });
  };
  frame(view);
  EXPECT_TRUE(text("—"));
  const AccessibleNode slider = *node("对比度", Role::kSlider);
  const float y = slider.bounds.y + slider.bounds.h / 2;
  ctx_.feed(InputEvent::move(xAt(slider, 0.7), y));
  ctx_.feed(InputEvent::down(xAt(slider, 0.7), y));
  frame(view);
  ctx_.feed(InputEvent::move(xAt(slider, 0.9), y));
  frame(view);
  ctx_.feed(InputEvent::up(xAt(slider, 0.9), y));
  frame(view);
  ctx_.feed(InputEvent::keyPress(Key::kRight));
  ctx_.feed(InputEvent::typed("+"));
  frame(view);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(changes, 0);
  EXPECT_TRUE(text("—"));
}

TEST_F(OverviewTest, LanVolumeAt37ShowsItsStatusWhileTheChangeIsInFlight) {
  unreachable_.insert(kIdA);
  open(false);
  connectTo({{1, "HDMI 1"}}, 20);
  frame();
  EXPECT_TRUE(text("音量"));
  EXPECT_FALSE(text("显示器音量")) << "the volume row is named 音量";
  EXPECT_TRUE(text("20%"));
  EXPECT_FALSE(spinning());
  const AccessibleNode slider = *node("显示器音量", Role::kSlider);
  clickAt(xAt(slider, 0.37), slider.bounds.y + slider.bounds.h / 2);
  // Nothing posted back has run yet: the chase is still in flight.
  EXPECT_TRUE(text("37%"));
  EXPECT_TRUE(text("正在调整 · 目标 37%"));
  EXPECT_TRUE(spinning());
  drain();
  frame();
  EXPECT_FALSE(spinning());
  EXPECT_FALSE(text("正在调整 · 目标 37%"));
  EXPECT_EQ(s_->lan.deviceVolume, 37);
}

// ---------------------------------------------------------------------------
// Scenes
// ---------------------------------------------------------------------------

TEST_F(OverviewTest, WithDimmingAndNoHardwareTheSoftwareValuesPickTheScene) {
  open(false);
  s_->shown().software.enabled = true;
  s_->shown().software.brightness = 55;
  s_->shown().software.warmth = 25;
  frame();
  EXPECT_TRUE(filled(node("阅读"), kSceneActive));
  for (const char* other : {"日间", "观影", "夜间"}) {
    EXPECT_TRUE(filled(node(other), kSceneIdle)) << other;
    EXPECT_FALSE(filled(node(other), kSceneActive)) << other;
  }
  s_->shown().software.warmth = 40;  // the brightness alone does not make a match
  frame();
  for (const char* name : {"日间", "阅读", "观影", "夜间"}) EXPECT_FALSE(filled(node(name), kSceneActive)) << name;

  click(ptr(node("夜间")));
  EXPECT_EQ(s_->shown().software.brightness, 30);
  EXPECT_EQ(s_->shown().software.warmth, 55);
  EXPECT_TRUE(filled(node("夜间"), kSceneActive));
}

TEST_F(OverviewTest, ASceneClickSendsItsBrightness) {
  answer(kIdA, 0x10, 50, 100);
  open();
  frame();
  click(ptr(node("观影")));
  drain();
  EXPECT_EQ(writes(0x10), (std::vector<Write>{{0x10, 100}}));
  frame();
  EXPECT_TRUE(filled(node("观影"), kSceneActive));
  EXPECT_TRUE(filled(node("日间"), kSceneIdle));
}

// ---------------------------------------------------------------------------
// Input sources
// ---------------------------------------------------------------------------

TEST_F(OverviewTest, SixSourcesMakeTwoRowsOfChipsAndAClickSwitches) {
  open(false);
  connectTo({{1, "HDMI 1"}, {2, "HDMI 2"}, {3, "HDMI 3"}, {4, "AV"}, {5, "DP"}, {6, "USB"}}, 30);
  s_->lan.input = 3;
  frame();
  EXPECT_TRUE(text("输入源"));
  EXPECT_TRUE(text("局域网"));
  std::vector<AccessibleNode> chips;
  for (const char* name : {"HDMI 1", "HDMI 2", "HDMI 3", "AV", "DP", "USB"}) {
    auto a = node(name);
    ASSERT_TRUE(a) << name;
    chips.push_back(*a);
  }
  for (int i = 1; i < 4; i++) EXPECT_EQ(chips[i].bounds.y, chips[0].bounds.y) << i;
  EXPECT_GT(chips[4].bounds.y, chips[0].bounds.y);
  EXPECT_EQ(chips[5].bounds.y, chips[4].bounds.y);
  EXPECT_EQ(chips[4].bounds.x, chips[0].bounds.x);
  EXPECT_EQ(chips[4].bounds.w, chips[0].bounds.w) << "equal columns";
  EXPECT_EQ(chips[4].bounds.y - chips[0].bounds.bottom(), 6) << "the grid's gap";
  // The selected chip has the 0.9-pixel accent border.
  auto selected = [&](const AccessibleNode& a) {
    return !drawn(Kind::kBorder, [&](const DrawCommand& c) { return c.rect == a.bounds && c.width == 0.9f; }).empty();
  };
  for (size_t i = 0; i < chips.size(); i++) EXPECT_EQ(selected(chips[i]), i == 2) << chips[i].label;

  click(&chips[4]);
  drain();
  EXPECT_EQ(tv_.selectedSource(), 5);
  EXPECT_EQ(s_->inputOf(s_->shown()), 5);
}

// For assistive technology the chips are choices, the device's input
// selected, and invoking one is its click.
TEST_F(OverviewTest, InputChipsAreChoicesAndInvokingOneSwitches) {
  open(false);
  connectTo({{1, "HDMI 1"}, {2, "HDMI 2"}, {3, "DP"}}, 30);
  s_->lan.input = 2;
  frame();
  for (const char* name : {"HDMI 1", "HDMI 2", "DP"}) {
    auto a = node(name);
    ASSERT_TRUE(a) << name;
    EXPECT_TRUE(a->selectable) << name;
    EXPECT_EQ(a->selected, std::string(name) == "HDMI 2") << name;
    EXPECT_EQ(a->actions, AccessibleNode::kInvoke | AccessibleNode::kFocus) << name;
  }
  ASSERT_TRUE(ctx_.invoke(node("DP")->id));
  frame();
  drain();
  frame();
  EXPECT_EQ(tv_.selectedSource(), 3);
  EXPECT_TRUE(node("DP")->selected);
  EXPECT_FALSE(node("HDMI 2")->selected);
}

// ---------------------------------------------------------------------------
// Keyboard
// ---------------------------------------------------------------------------

TEST_F(OverviewTest, TabFollowsTheReadingOrderAndKeysMoveAndActivate) {
  with(kIdA, [](auto& st) { st.capabilities = "(vcp(10 12 60(0F 11) 62))"; });
  answer(kIdA, 0x10, 40, 100);
  answer(kIdA, 0x60, 0x0F, 0xFF);
  open();
  s_->prefs.pinContrast = true;
  frame();
  std::vector<std::string> order;
  for (int i = 0; i < 13; i++) {
    press(Key::kTab);
    order.push_back(focused());
  }
  EXPECT_EQ(order, (std::vector<std::string>{"减小", "亮度", "增大", "对比度", "显示器音量", "日间", "阅读", "观影",
                                             "夜间", "DP", "HDMI 1", "减小", "亮度"}));
  ASSERT_EQ(focused(), "亮度");
  // The card's slider is continuous: a hundredth of 0..100 per key.
  press(Key::kRight);
  EXPECT_EQ(s_->shown().brightness, 41);
  type("+");
  EXPECT_EQ(s_->shown().brightness, 42);
  type("-");
  press(Key::kLeft);
  EXPECT_EQ(s_->shown().brightness, 40);
  drain();
  ASSERT_FALSE(writes(0x10).empty());
  EXPECT_EQ(writes(0x10).back(), Write(0x10, 40));

  // Back round to the second chip, and Enter.
  for (int i = 0; i < 9; i++) press(Key::kTab);
  ASSERT_EQ(focused(), "HDMI 1");
  press(Key::kEnter);
  EXPECT_EQ(s_->inputOf(s_->shown()), 0x11);
  // The channel's own thread sends it.
  EXPECT_TRUE(runUntil([&] { return writes(0x60) == std::vector<Write>{{0x60, 0x11}}; }));
  drain();
  frame();
  EXPECT_EQ(s_->inputOf(s_->shown()), 0x11) << "nothing read afterwards undoes the switch";
}

// ---------------------------------------------------------------------------
// Frames
// ---------------------------------------------------------------------------

// The press builds a frame, after which the panel asks for one of its own;
// the release lands in that one. What the click changed shows only if that
// build asks for another.
TEST_F(OverviewTest, AClickInAFrameThePanelAskedForIsFollowedByAnother) {
  with(kIdA, [](auto& st) { st.capabilities = "(vcp(10 60(0F 11) 62))"; });
  answer(kIdA, 0x60, 0x0F, 0xFF);
  open();
  Panel panel(*s_);
  auto view = [&] {
    ctx_.beginFrame({360, 900, time_ += 0.016});
    panel.view(ctx_);
    base::Error err = ctx_.endFrame();
    ASSERT_TRUE(err.ok()) << err.message();
  };
  for (const char* label : {"HDMI 1", "观影", "增大"}) {
    SCOPED_TRACE(label);
    for (int i = 0; i < 20 && (i == 0 || ctx_.wantsFrame()); i++) view();
    ASSERT_FALSE(ctx_.wantsFrame()) << "settled";
    const auto target = node(label);
    ASSERT_TRUE(target);
    const float x = target->bounds.x + target->bounds.w / 2, y = target->bounds.y + target->bounds.h / 2;
    ctx_.feed(InputEvent::move(x, y));
    ctx_.feed(InputEvent::down(x, y));
    view();
    ASSERT_TRUE(ctx_.wantsFrame()) << "the panel's own follow-up";
    ctx_.feed(InputEvent::up(x, y));
    view();
    EXPECT_TRUE(ctx_.wantsFrame()) << "the click acted in this build";
    ctx_.feed(InputEvent::leave());
    drain();
  }
}

// ---------------------------------------------------------------------------
// Several monitors: a brightness card each
// ---------------------------------------------------------------------------

class OverviewMonitors : public OverviewTest {
 protected:
  static constexpr const char* kSliderA = "亮度 · 1 · DELL U2720Q";
  static constexpr const char* kSliderB = "亮度 · 2 · LG ULTRAGEAR";
  static constexpr const char* kSliderC = "亮度 · 3 · BenQ PD2700U";

  // Three displays: A (primary, selected) answers DDC/CI, B has none but
  // its software dimming is on at 60%, and C answers reads but refuses
  // every brightness write.
  void openThree() {
    answer(kIdA, 0x10, 40, 100);
    answer(kIdC, 0x10, 70, 100);
    with(kIdA, [](auto& st) { st.keepWrites = true; });
    with(kIdC, [](auto& st) { st.failingWrites.insert(0x10); });
    unreachable_.insert(kIdB);
    attach(0, true);
    attach(1);
    attach(2);
    start();
    drain();
    s_->setGamma = [this](const display::Monitor& m, double brightness, double) {
      dimmed_[m.id()].push_back(int64_t(brightness * 100 + 0.5));
      return base::Error();
    };
    // As remembered from an earlier run.
    s_->prefs.software[kIdB] = {.brightness = 60, .warmth = 0, .enabled = true};
    s_->controlOf(kIdB)->software = s_->prefs.software[kIdB];
    frame();
  }
  // The software brightnesses that monitor's ramp was set to.
  std::vector<int64_t> dims(const std::string& id) { return dimmed_[id]; }
  std::map<std::string, std::vector<int64_t>> dimmed_;

  std::vector<std::string> sliders() const {
    std::vector<std::string> out;
    for (const AccessibleNode& a : ctx_.accessibility())
      if (a.role == Role::kSlider && a.label.starts_with("亮度")) out.push_back(a.label);
    return out;
  }
  // One notch towards the screen over the card of that slider, as the
  // single card's wheel test does: above the slider, inside the card.
  void notchOn(const char* slider) {
    const auto at = node(slider, Role::kSlider);
    ASSERT_TRUE(at) << slider;
    ctx_.feed(InputEvent::wheelAt(at->bounds.x + 4, at->bounds.y - 30, -1));
    frame();
    drain();
    frame();
  }
  // Refused writes count: the monitor was sent them.
  std::vector<int64_t> sent(const std::string& id) {
    std::vector<int64_t> out;
    for (const Write& w : monitorFor(id)->written())
      if (w.first == 0x10) out.push_back(w.second);
    return out;
  }
  // The status texts drawn in reading order.
  std::vector<std::string> statuses() const {
    std::vector<std::string> out;
    for (const DrawCommand* c : drawn(Kind::kText, [](const DrawCommand& c) {
           return c.text == kFailedLabel || c.text == kAppliedLabel || c.text.starts_with("滚轮调节");
         }))
      out.push_back(c->text);
    return out;
  }
};

TEST_F(OverviewMonitors, EveryMonitorWithABrightnessHasItsOwnCardInDisplayOrder) {
  openThree();
  EXPECT_EQ(sliders(), (std::vector<std::string>{kSliderA, kSliderB, kSliderC}));
  EXPECT_TRUE(text("1 · DELL U2720Q"));
  EXPECT_TRUE(text("2 · LG ULTRAGEAR"));
  EXPECT_TRUE(text("3 · BenQ PD2700U"));
  EXPECT_EQ(drawn(Kind::kText, [](const DrawCommand& c) { return c.text == "HDMI · 硬件背光"; }).size(), 2u);
  EXPECT_TRUE(text("HDMI · 软件调光"));
  EXPECT_TRUE(text("40%"));
  EXPECT_TRUE(text("60%"));
  EXPECT_TRUE(text("70%"));
  EXPECT_FALSE(text(kHint));

  // Without its dimming B has nothing to show.
  s_->controlOf(kIdB)->software.enabled = false;
  frame();
  EXPECT_EQ(sliders(), (std::vector<std::string>{kSliderA, kSliderC}));

  // The selection moves to the monitor without DDC/CI: the cards stay,
  // the hint speaks of the selected one.
  s_->controlOf(kIdB)->software.enabled = true;
  s_->selectMonitor(kIdB);
  drain();
  frame();
  EXPECT_EQ(sliders(), (std::vector<std::string>{kSliderA, kSliderB, kSliderC}));
  EXPECT_TRUE(text(kHint));
}

// Each card's wheel reaches its own monitor only, and its outcome shows on
// its own card; the selection stays where it was.
TEST_F(OverviewMonitors, AWheelNotchOnACardReachesOnlyItsMonitor) {
  openThree();
  notchOn(kSliderA);
  EXPECT_EQ(sent(kIdA), (std::vector<int64_t>{45}));
  EXPECT_EQ(sent(kIdC), (std::vector<int64_t>{}));
  EXPECT_EQ(dims(kIdB), (std::vector<int64_t>{}));
  EXPECT_EQ(statuses(), (std::vector<std::string>{kAppliedLabel, "滚轮调节 · 每次 5%", "滚轮调节 · 每次 5%"}));

  notchOn(kSliderB);
  EXPECT_EQ(dims(kIdB), (std::vector<int64_t>{65}));
  EXPECT_EQ(sent(kIdA), (std::vector<int64_t>{45}));
  EXPECT_EQ(sent(kIdC), (std::vector<int64_t>{}));
  EXPECT_TRUE(text("65%"));

  notchOn(kSliderC);
  EXPECT_EQ(sent(kIdA), (std::vector<int64_t>{45}));
  EXPECT_EQ(sent(kIdC), (std::vector<int64_t>{75}));
  EXPECT_EQ(s_->controlOf(kIdC)->feedback[0x10].outcome, Outcome::kFailed);
  EXPECT_EQ(statuses(), (std::vector<std::string>{kAppliedLabel, "滚轮调节 · 每次 5%", kFailedLabel}));
  EXPECT_EQ(s_->monitor.id(), kIdA) << "a card is not a selection";

  // The retry on C's card asks C again, and only C.
  with(kIdC, [](auto& st) {
    st.failingWrites.clear();
    st.keepWrites = true;
  });
  click(ptr(node("重试亮度")));
  drain();
  frame();
  EXPECT_EQ(sent(kIdC), (std::vector<int64_t>{75, 75}));
  EXPECT_EQ(sent(kIdA), (std::vector<int64_t>{45}));
  EXPECT_EQ(statuses(), (std::vector<std::string>{kAppliedLabel, "滚轮调节 · 每次 5%", kAppliedLabel}));
}

struct LinkCase {
  const char* name;
  bool linked;
  enum class Act { kNotchOnA, kNotchOnB, kNotchOnC, kShortcutUp, kShortcutDown, kShortcutFarDown, kShortcutFromB } act;
  // The brightness writes A and C were sent, the dimmings B's ramp was set to.
  std::vector<int64_t> a, b, c;
};
using Act = LinkCase::Act;
const LinkCase kLinkCases[] = {
    {"UnlinkedNotchOnA", false, Act::kNotchOnA, {45}, {}, {}},
    {"LinkedNotchOnA", true, Act::kNotchOnA, {45}, {45}, {45}},
    {"LinkedNotchOnC", true, Act::kNotchOnC, {75}, {75}, {75}},
    {"LinkedNotchOnTheDimmingMovesTheBacklights", true, Act::kNotchOnB, {65}, {65}, {65}},
    {"UnlinkedShortcutMovesTheSelectedOne", false, Act::kShortcutUp, {50}, {}, {}},
    {"LinkedShortcutMovesAll", true, Act::kShortcutDown, {30}, {30}, {30}},
    {"LinkedDimmingKeepsToItsLowerEnd", true, Act::kShortcutFarDown, {10}, {20}, {10}},
    {"LinkedShortcutFromTheSelectedDimming", true, Act::kShortcutFromB, {70}, {70}, {70}},
    {"UnlinkedShortcutWithTheSelectedWithoutDDCMovesNone", false, Act::kShortcutFromB, {}, {}, {}},
};

class OverviewLink : public OverviewMonitors, public ::testing::WithParamInterface<LinkCase> {};

// C refuses its writes, yet it is sent each one the link gives it.
TEST_P(OverviewLink, MovesEveryOtherMonitorToTheSamePercentageOnlyWhenOn) {
  const LinkCase& c = GetParam();
  openThree();
  s_->prefs.linkBrightness = c.linked;
  switch (c.act) {
    case Act::kNotchOnA: notchOn(kSliderA); break;
    case Act::kNotchOnB: notchOn(kSliderB); break;
    case Act::kNotchOnC: notchOn(kSliderC); break;
    case Act::kShortcutUp: s_->adjustBrightness(10); break;
    case Act::kShortcutDown: s_->adjustBrightness(-10); break;
    case Act::kShortcutFarDown: s_->adjustBrightness(-30); break;
    case Act::kShortcutFromB:
      s_->selectMonitor(kIdB);
      drain();
      s_->adjustBrightness(10);
      break;
  }
  drain();
  EXPECT_EQ(sent(kIdA), c.a);
  EXPECT_EQ(dims(kIdB), c.b);
  EXPECT_EQ(sent(kIdC), c.c);
}
INSTANTIATE_TEST_SUITE_P(Cases, OverviewLink, ::testing::ValuesIn(kLinkCases),
                         [](const auto& p) { return std::string(p.param.name); });

// A monitor leaves while the flyout is open: its card goes, and a notch
// aimed where it was reaches no monitor. Back again, it has its card with
// a reading of its own.
TEST_F(OverviewMonitors, AMonitorLeavingWhileOpenTakesItsCardAndANotchAimedAtItIsDropped) {
  openThree();
  const auto c = node(kSliderC, Role::kSlider);
  ASSERT_TRUE(c);
  win_.source(2).attached = false;
  s_->displaysChanged();
  ctx_.feed(InputEvent::wheelAt(c->bounds.x + 4, c->bounds.y - 30, -1));
  frame();
  drain();
  frame();
  EXPECT_EQ(sliders(), (std::vector<std::string>{kSliderA, kSliderB}));
  EXPECT_EQ(sent(kIdC), (std::vector<int64_t>{}));
  EXPECT_EQ(sent(kIdA), (std::vector<int64_t>{}));

  answer(kIdC, 0x10, 20, 100);
  win_.source(2).attached = true;
  s_->displaysChanged();
  drain();
  frame();
  EXPECT_EQ(sliders(), (std::vector<std::string>{kSliderA, kSliderB, kSliderC}));
  EXPECT_TRUE(text("20%"));
}

// ---------------------------------------------------------------------------
// Cairo renders of the whole panel, written into the build directory for
// people to look at, and what each must show
// ---------------------------------------------------------------------------

// One case's world, made afresh for each: a store on a simulated Windows of
// its own, with the fake monitors and the fake LAN device.
class RenderStage : public OverviewMonitors {
 public:
  using OverviewMonitors::kSliderA, OverviewMonitors::kSliderB, OverviewMonitors::kSliderC, OverviewTest::xAt;
  void TestBody() override {}
  Store& store() { return *s_; }

  void overviewFullDDC() {
    with(kIdA, [](auto& st) { st.capabilities = "(vcp(10 12 60(0F 11 12) 62))"; });
    answer(kIdA, 0x10, 72, 100);
    answer(kIdA, 0x12, 37, 50);
    answer(kIdA, 0x62, 30, 100);
    answer(kIdA, 0x60, 0x11, 0xFF);
    open();
    s_->prefs.pinContrast = true;
  }
  void overviewNoDDC() { open(false); }
  // Its channel lost, the first quick retry on its way.
  void overviewReconnecting() {
    open(false);
    s_->shown().answered = true;
    s_->shown().failedProbes = 1;
  }
  void overviewLanLink() {
    open(false);
    connectTo({{1, "HDMI 1"}, {2, "HDMI 2"}, {3, "HDMI 3"}, {4, "AV"}, {5, "DP"}, {6, "USB"}}, 37);
    s_->lan.input = 2;
  }
  void overviewFailedWrite() {
    answer(kIdA, 0x10, 50, 100);
    with(kIdA, [](auto& st) { st.failingWrites.insert(0x10); });
    open();
    s_->shown().setBrightness(80);
    drain();
    EXPECT_TRUE(s_->feedbackOf(s_->shown(), 0x10).retry);
  }
  void overviewDimmingWithoutHardware() {
    open(false);
    s_->shown().software.enabled = true;
    s_->shown().software.brightness = 30;
    s_->shown().software.warmth = 55;
  }
  // The dimmed monitor's card between the two backlights, C's with its
  // failure and retry.
  void overviewThreeMonitors() {
    openThree();
    s_->controlOf(kIdC)->setBrightness(45);
    drain();
  }

  // A (backlight) and B (dimming only, kept at 60) in HDR: A's caption says
  // so, B's card has no slider but the reason.
  void overviewHDR() {
    openThree();
    win_.source(0).target->hdr = true;
    win_.source(1).target->hdr = true;
    s_->displaysChanged();
    drain();
    EXPECT_EQ(dims(kIdB), std::vector<int64_t>{100}) << "B's own ramp was not put back";
  }
  // The one monitor, dimming only, in HDR: no scenes that could not act.
  void overviewDimmingHeldByHDR() {
    overviewDimmingWithoutHardware();
    win_.source(0).target->hdr = true;
    s_->displaysChanged();
    drain();
    s_->shown().software = {.brightness = 30, .warmth = 55, .enabled = true};
  }
  // Dimming kept on but held back by HDR.
  void pictureHDR() {
    openAnswering({0x10, 0x12});
    s_->shown().software.enabled = true;
    s_->shown().software.brightness = 65;
    win_.source(0).target->hdr = true;
    s_->displaysChanged();
    drain();
  }

  void pictureFullDDC() {
    openAnswering();
    s_->prefs.pinContrast = true;
  }
  void pictureNoDDC() {
    unreachable_.insert(kIdA);
    openAnswering();
    EXPECT_TRUE(s_->shown().controls.empty());
  }
  void pictureConnectedRemote() {
    tv_.setSources({{1, "HDMI 1"}, {2, "HDMI 2"}});
    openAnswering({0x10});
    s_->prefs.networkEnabled = true;
    s_->prefs.networkHost = "127.0.0.1";
    s_->connect();
    drain();
    EXPECT_TRUE(s_->lan.link);
  }
  void pictureDimmingAndAutoSwitching() {
    openAnswering({0x10, 0x12});
    s_->shown().software.enabled = true;
    s_->shown().software.brightness = 65;
    s_->shown().software.warmth = 30;
    s_->prefs.autoSwitch = true;
  }

 private:
  // The primary display behind the fake monitor; `codes` are all it
  // answers (each 50 of 100), every code when left empty.
  void openAnswering(std::vector<uint8_t> codes = {}) { startAnswering(codes); }
};

// A slider whose track is filled with the accent up to `fraction` of its range.
struct Fill {
  const char* slider;
  double fraction;
};
struct SwitchState {
  const char* label;
  bool on;
};
struct Missing {
  const char* label;
  Role role;
};

struct RenderCase {
  const char* name;
  const char* file;
  void (RenderStage::*setup)();
  Tab tab = Tab::kOverview;
  int height = 0;  // the panel's settled height
  std::vector<Fill> fills;
  std::vector<SwitchState> switches;
  std::vector<const char*> lit;         // buttons washed with the accent: a selected chip or tab, the active scene
  std::vector<const char*> plain;       // buttons that are not
  std::vector<const char*> accentText;  // buttons written in the accent, once each: a retry
  std::vector<const char*> mutedText;   // texts written in the muted colour
  std::vector<Missing> missing;         // what this state has no place for
};

const RenderCase kRenderCases[] = {
    {.name = "OverviewFullDDC",
     .file = "overview_ddc_cairo.png",
     .setup = &RenderStage::overviewFullDDC,
     .height = 557,
     .fills = {{"亮度", 0.72}, {"对比度", 0.74}, {"显示器音量", 0.30}},
     .lit = {"HDMI 1"},
     .plain = {"DP", "HDMI 2", "日间", "阅读", "观影", "夜间"},
     .mutedText = {"滚轮调节 · 每次 5%"},
     .missing = {{"重试亮度", Role::kButton}, {kHint, Role::kText}}},
    {.name = "OverviewNoDDC",
     .file = "overview_no_ddc_cairo.png",
     .setup = &RenderStage::overviewNoDDC,
     .height = 103,
     .mutedText = {kHint},
     .missing = {{"亮度", Role::kSlider}, {"日间", Role::kButton}}},
    {.name = "OverviewReconnecting",
     .file = "overview_reconnecting_cairo.png",
     .setup = &RenderStage::overviewReconnecting,
     .height = 92,
     .mutedText = {kReconnecting},
     .missing = {{"亮度", Role::kSlider}, {"日间", Role::kButton}}},
    {.name = "OverviewLanLink",
     .file = "overview_lan_cairo.png",
     .setup = &RenderStage::overviewLanLink,
     .height = 339,
     .fills = {{"显示器音量", 0.37}},
     .lit = {"HDMI 2"},
     .plain = {"HDMI 1", "HDMI 3", "AV", "DP", "USB"},
     .mutedText = {kHint}},
    // The refused write leaves the device's 50 on the slider.
    {.name = "OverviewFailedWrite",
     .file = "overview_failed_cairo.png",
     .setup = &RenderStage::overviewFailedWrite,
     .height = 381,
     .fills = {{"亮度", 0.50}},
     .accentText = {"重试亮度"},
     .mutedText = {kFailedLabel},
     .missing = {{"滚轮调节 · 每次 5%", Role::kText}}},
    // 30% and warmth 55 are the night scene's.
    {.name = "OverviewDimmingWithoutHardware",
     .file = "overview_dimming_cairo.png",
     .setup = &RenderStage::overviewDimmingWithoutHardware,
     .height = 166,
     .lit = {"夜间"},
     .plain = {"日间", "阅读", "观影"},
     .mutedText = {kHint},
     .missing = {{"亮度", Role::kSlider}}},
    // B dims from 20 to 100: its 60 is half-way. C's refused 45 leaves its 70.
    {.name = "OverviewThreeMonitors",
     .file = "overview_three_cairo.png",
     .setup = &RenderStage::overviewThreeMonitors,
     .height = 671,
     .fills = {{RenderStage::kSliderA, 0.40}, {RenderStage::kSliderB, 0.50}, {RenderStage::kSliderC, 0.70}},
     .accentText = {"重试亮度"},
     .mutedText = {kFailedLabel}},
    {.name = "OverviewHDR",
     .file = "overview_hdr_cairo.png",
     .setup = &RenderStage::overviewHDR,
     .height = 603,
     .fills = {{RenderStage::kSliderA, 0.40}, {RenderStage::kSliderC, 0.70}},
     .mutedText = {"HDR 已开启，软件调光不可用", "HDMI · 硬件背光 · HDR", "HDMI · 软件调光 · HDR"},
     .missing = {{RenderStage::kSliderB, Role::kSlider}}},
    {.name = "OverviewDimmingHeldByHDR",
     .file = "overview_dimming_hdr_cairo.png",
     .setup = &RenderStage::overviewDimmingHeldByHDR,
     .height = 127,
     .mutedText = {kHint, "HDR 已开启，软件调光不可用"},
     .missing = {{"夜间", Role::kButton}, {"日间", Role::kButton}, {"亮度", Role::kSlider}}},
    // The wheel step's 5 on 1 to 25 is a sixth of its track.
    {.name = "PictureFullDDC",
     .file = "picture_ddc_cairo.png",
     .setup = &RenderStage::pictureFullDDC,
     .tab = Tab::kPicture,
     .height = 1480,
     .fills = {{"对比度", 0.50}, {"锐度", 0.50}, {"蓝色增益", 0.50}, {"亮度滚轮步长", 4.0 / 24}},
     .switches =
         {{"首页显示对比度", true}, {"启用软件调光与色温", false}, {"启用自动切换", false}, {"启用局域网遥控", false}},
     .lit = {"高级", "画面"},
     .plain = {"概览", "分辨率", "屏幕时间"},
     .missing = {{"软件调光", Role::kSlider}, {"亮度", Role::kSlider}}},
    {.name = "PictureNoDDC",
     .file = "picture_no_ddc_cairo.png",
     .setup = &RenderStage::pictureNoDDC,
     .tab = Tab::kPicture,
     .height = 736,
     .fills = {{"亮度滚轮步长", 4.0 / 24}},
     .switches = {{"启用软件调光与色温", false},
                  {"启用自动切换", false},
                  {"启用局域网遥控", false},
                  {"托盘图标上滚轮调节亮度", true}},
     .lit = {"画面"},
     .plain = {"概览"},
     .missing = {{"对比度", Role::kSlider}, {"软件调光", Role::kSlider}}},
    {.name = "PictureConnectedRemote",
     .file = "picture_lan_cairo.png",
     .setup = &RenderStage::pictureConnectedRemote,
     .tab = Tab::kPicture,
     .height = 844,
     .switches = {{"启用局域网遥控", true}, {"启用软件调光与色温", false}},
     .lit = {"连接所选显示器"},
     .plain = {"概览"}},
    {.name = "PictureHDR",
     .file = "picture_hdr_cairo.png",
     .setup = &RenderStage::pictureHDR,
     .tab = Tab::kPicture,
     .height = 911,
     .fills = {{"对比度", 0.50}},
     .mutedText = {"HDR 已开启，软件调光不可用"},
     .missing = {{"软件调光", Role::kSlider}, {"色温", Role::kSlider}, {"启用软件调光与色温", Role::kSwitch}}},
    // Software dimming's 65 on 20 to 100.
    {.name = "PictureDimmingAndAutoSwitching",
     .file = "picture_dimming_cairo.png",
     .setup = &RenderStage::pictureDimmingAndAutoSwitching,
     .tab = Tab::kPicture,
     .height = 1270,
     .fills = {{"对比度", 0.50}, {"软件调光", 45.0 / 80}, {"色温", 0.30}},
     .switches =
         {{"首页显示对比度", false}, {"启用软件调光与色温", true}, {"启用自动切换", true}, {"启用局域网遥控", false}},
     .plain = {"恢复软件调整"}},
};

std::string hexOf(Color c) { return base::sprintf("%08x", c.hex()); }
// Every channel of one at most `tolerance` from the other's.
bool within(Color a, Color b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}
// How far a colour leans to the accent's cyan: green and blue over red.
int lean(Color c) { return c.g + c.b - 2 * c.r; }
// The panel's dark ground, or a knob on the accent.
bool dark(Color c) { return std::max({c.r, c.g, c.b}) < 0x40; }
// The pixel inside `box` (DIPs) that scores highest.
Color strongest(const PanelRender& r, const Rect& box, auto&& score) {
  Color best = r.pixel(box.x, box.y);
  for (int y = int(box.y * kRenderScale); y < int(box.bottom() * kRenderScale); y++)
    for (int x = int(box.x * kRenderScale); x < int(box.right() * kRenderScale); x++)
      if (const Color p = r.canvas->pixelAt(x, y); score(p) > score(best)) best = p;
  return best;
}
// The pixels inside `box` (DIPs) for which `pred` holds.
int countIn(const PanelRender& r, const Rect& box, auto&& pred) {
  int n = 0;
  for (int y = int(box.y * kRenderScale); y < int(box.bottom() * kRenderScale); y++)
    for (int x = int(box.x * kRenderScale); x < int(box.right() * kRenderScale); x++)
      n += pred(r.canvas->pixelAt(x, y));
  return n;
}

// Each state through Cairo into its PNG, probed where the layout put the
// elements that tell the state: a state drawn wrong, or a block not drawn,
// shows in the pixels.
TEST(PanelRender, EachStateShowsWhatItMust) {
  for (const RenderCase& c : kRenderCases) {
    SCOPED_TRACE(c.name);
    RenderStage stage;
    (stage.*c.setup)();
    Store& s = stage.store();
    const bool picture = c.tab == Tab::kPicture;
    s.advanced = picture;
    s.prefs.tab = std::string(labelOf(c.tab));
    // The picture tab drawn whole, taller than the flyout lets it be.
    const PanelRender r = picture ? renderPanel(s, c.file, 1600, 1400) : renderPanel(s, c.file);
    EXPECT_TRUE(r.settled);
    EXPECT_EQ(r.height, c.height);
    if (r.height == 0) continue;

    // The card ends at that height: the backdrop right below it.
    const float bottom = kRenderMargin + float(r.height);
    EXPECT_EQ(hexOf(r.pixel(kRenderWidth / 2, bottom + 1.5f)), hexOf(kRenderBackdrop)) << "below the card";
    EXPECT_TRUE(dark(r.pixel(kRenderWidth / 2, bottom - 2))) << "inside the card's bottom edge";

    for (const Fill& f : c.fills) {
      const AccessibleNode* a = r.node(f.slider, Role::kSlider);
      if (!a) {
        ADD_FAILURE() << "no slider " << f.slider;
        continue;
      }
      // Probes clear of the knob, 8 either side of its centre.
      const float knob = RenderStage::xAt(*a, f.fraction), y = a->bounds.y + a->bounds.h / 2;
      const Color filled = r.pixel(knob - 14, y), empty = r.pixel(knob + 14, y), card = r.pixel(knob + 14, y - 6);
      EXPECT_TRUE(within(filled, ui::kAccent, 6)) << f.slider << " left of its knob: " << hexOf(filled);
      EXPECT_LT(lean(empty), 100) << f.slider << " right of its knob: " << hexOf(empty);
      EXPECT_GT(empty.r, card.r + 16) << f.slider << ": no empty track drawn, " << hexOf(empty) << " on "
                                      << hexOf(card);
    }

    for (const SwitchState& w : c.switches) {
      const AccessibleNode* a = r.node(w.label, Role::kSwitch);
      if (!a) {
        ADD_FAILURE() << "no switch " << w.label;
        continue;
      }
      // Where the knob sits when off, and when on.
      const float y = a->bounds.y + a->bounds.h / 2;
      const Color left = r.pixel(a->bounds.x + a->bounds.h / 2, y),
                  right = r.pixel(a->bounds.right() - a->bounds.h / 2, y);
      if (w.on) {
        EXPECT_TRUE(within(left, ui::kAccent, 6)) << w.label << " is on: accent track, " << hexOf(left);
        EXPECT_TRUE(dark(right)) << w.label << " is on: dark knob at its right, " << hexOf(right);
      } else {
        EXPECT_GT(std::min({left.r, left.g, left.b}), 0xe0)
            << w.label << " is off: light knob at its left, " << hexOf(left);
        EXPECT_LT(lean(right), 100) << w.label << " is off: no accent, " << hexOf(right);
      }
    }

    // A wash: how much more the inside of a button near its left edge leans
    // to the accent than what is just outside it.
    auto washes = [&](const char* label, bool want) {
      const AccessibleNode* a = r.node(label, Role::kButton);
      if (!a) a = r.node(label, Role::kTab);
      if (!a) {
        ADD_FAILURE() << "no button " << label;
        return;
      }
      const float y = a->bounds.y + a->bounds.h / 2;
      const int wash = lean(r.pixel(a->bounds.x + 6, y)) - lean(r.pixel(a->bounds.x - 3, y));
      if (want) {
        EXPECT_GE(wash, 15) << label << " is not washed with the accent";
      } else {
        EXPECT_LE(wash, 8) << label << " is washed with the accent";
      }
    };
    for (const char* label : c.lit) washes(label, true);
    for (const char* label : c.plain) washes(label, false);

    for (const char* label : c.accentText) {
      const AccessibleNode* a = r.node(label, Role::kButton);
      if (!a) {
        ADD_FAILURE() << "no button " << label;
        continue;
      }
      EXPECT_EQ(
          std::count_if(r.nodes.begin(), r.nodes.end(), [&](const AccessibleNode& n) { return n.label == label; }), 1)
          << label;
      // The strokes' own colour where they cover whole pixels, and enough of them.
      const Color stroke = strongest(r, a->bounds, lean);
      EXPECT_TRUE(within(stroke, ui::kAccent, 8)) << label << " is written in " << hexOf(stroke);
      EXPECT_GE(countIn(r, a->bounds, [](Color p) { return within(p, ui::kAccent, 24); }), 40) << label;
    }
    for (const char* text : c.mutedText) {
      const AccessibleNode* a = r.node(text, Role::kText);
      if (!a) {
        ADD_FAILURE() << "no text " << text;
        continue;
      }
      const Color stroke = strongest(r, a->bounds, [](Color p) { return p.r + p.g + p.b; });
      EXPECT_TRUE(within(stroke, ui::kMutedColor, 8)) << text << " is written in " << hexOf(stroke);
      EXPECT_GE(countIn(r, a->bounds, [](Color p) { return within(p, ui::kMutedColor, 24); }), 40) << text;
    }

    for (const Missing& m : c.missing) EXPECT_FALSE(r.node(m.label, m.role)) << m.label;
  }
}

}  // namespace
}  // namespace app

// The picture tab over the store on a simulated Windows, a fake DDC/CI
// monitor and a fake networked device: which blocks show under which state,
// what each control writes and calls, and how the keyboard reaches them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/panel/panel.h"
#include "app/panel/tabs.h"
#include "app/store_fixture.h"
#include "base/strings.h"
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
using Kind = DrawCommand::Kind;
using Role = AccessibleNode::Role;

// Each test calls open(), sets store fields directly or feeds input, then frame() builds the tab
// again from the store. The assertions read three things: the store, the context's last
// accessibility list and draw commands, and the gamma_ log.
class PictureTest : public StoreTest {
 protected:
  PictureTest() { ctx_.setTheme(ui::panelTheme()); }
  // This body runs before gamma_ and ctx_ are destroyed, so a setGamma call finished by this drain
  // still finds a live vector behind its captured `this`. The check covers a test that ends with
  // no store.
  ~PictureTest() override {
    if (s_) drain();
  }

  // The primary display behind the fake monitor; `codes` are all it
  // answers (each 50 of 100), every code when left empty.
  void open(std::vector<uint8_t> codes = {}) {
    // This comes first because the next line already dereferences s_.
    startAnswering(codes);
    // The store passes fractions and the log keeps percent: 0.53 is recorded as 53, the unit the
    // software cards show.
    s_->setGamma = [this](const display::Monitor& m, double b, double w) {
      gamma_.push_back({b * 100, w * 100, m.id()});
      return base::Error();
    };
  }

  void frame() {
    // Time moves on by 16 ms before each build, so the first frame is at 0.016 and no two share a
    // timestamp. The height of 2000 leaves room for a long tab with many blocks open.
    ctx_.beginFrame({360, 2000, time_ += 0.016});
    ctx_.beginColumn().width(332).gap(12).fontSize(12).textColor(ui::kTextColor);
    picture(*s_, ctx_);
    ctx_.end();
    base::Error err = ctx_.endFrame();
    // An ASSERT in a helper leaves only that helper, and the test body carries on after it. It
    // also needs a void return type, which is why the helpers that assert return nothing.
    ASSERT_TRUE(err.ok()) << err.message();
  }

  // `fx` is the fraction of the element's width to hit: with x = 50 and w = 100, 0.2 presses at
  // 70. The position is worked out before frame() runs, because `a` points into the accessibility
  // list of the frame before.
  void pointAt(const AccessibleNode* a, float fx = 0.5f) {
    ASSERT_TRUE(a);
    const float x = a->bounds.x + a->bounds.w * fx, y = a->bounds.y + a->bounds.h / 2;
    ctx_.feed(InputEvent::move(x, y));
    ctx_.feed(InputEvent::down(x, y));
    ctx_.feed(InputEvent::up(x, y));
    frame();
  }
  // Presses at `fx` across `a`, builds while held, then releases.
  void drag(const AccessibleNode* a, float fx) {
    // No move follows the press, so a slider takes its value from where it was pressed. The
    // release and the leave reach the context together in the second frame.
    ASSERT_TRUE(a);
    const float x = a->bounds.x + a->bounds.w * fx, y = a->bounds.y + a->bounds.h / 2;
    ctx_.feed(InputEvent::move(x, y));
    ctx_.feed(InputEvent::down(x, y));
    frame();
    ctx_.feed(InputEvent::up(x, y));
    ctx_.feed(InputEvent::leave());
    frame();
  }
  // Clicks and builds the frame that delivers it and the one after.
  void click(const AccessibleNode* a, float fx = 0.5f) {
    pointAt(a, fx);
    // The second frame is needed because blocks built before the clicked one in the first frame
    // still show the old state. The leave takes the pointer off the tab before that frame is
    // built.
    ctx_.feed(InputEvent::leave());
    frame();
  }
  void press(Key k, int times = 1) {
    // All presses are queued into a single frame, so a control has to act on each one: two Left
    // presses move a whole-step slider by 2.
    for (int i = 0; i < times; i++) ctx_.feed(InputEvent::keyPress(k));
    frame();
  }
  void type(std::string_view text) {
    // One frame per character, unlike press(), so a test can count what each keystroke causes. It
    // sends single bytes, so pass ASCII only; a multi-byte character would be split.
    for (char c : text) {
      ctx_.feed(InputEvent::typed(std::string(1, c)));
      frame();
    }
  }
  void wheelOver(const AccessibleNode* a, float notches) {
    ASSERT_TRUE(a);
    ctx_.feed(InputEvent::wheelAt(a->bounds.x + a->bounds.w / 2, a->bounds.y + a->bounds.h / 2, notches));
    frame();
  }

  // Returns the first match in reading order. Labels such as 减小 and 增大 repeat on each card, so
  // they find the topmost card that is showing. The pointer belongs to the last frame built; look
  // the node up again after another frame().
  const AccessibleNode* node(std::string_view label, Role role) const {
    for (const AccessibleNode& a : ctx_.accessibility())
      if (a.label == label && a.role == role) return &a;
    return nullptr;
  }
  const AccessibleNode* focused() const {
    for (const AccessibleNode& a : ctx_.accessibility())
      if (a.focused) return &a;
    return nullptr;
  }
  // What Tab visits, in order: every control and button.
  std::vector<std::string> reachable() const {
    std::vector<std::string> out;
    // Groups, plain text and spinners are left out, as Tab does not stop on them.
    for (const AccessibleNode& a : ctx_.accessibility())
      if (a.role != Role::kGroup && a.role != Role::kText && a.role != Role::kSpinner) out.push_back(a.label);
    return out;
  }
  // The whole string of a command must equal `t`; part of a longer text is no match. The command
  // is returned rather than a bool so that a test can also check its colour.
  const DrawCommand* text(std::string_view t) const {
    for (const DrawCommand& c : ctx_.commands())
      if (c.kind == Kind::kText && c.text == t) return &c;
    return nullptr;
  }
  // Texts come in drawing order, so positions found with index() can be compared to check which
  // block is above which.
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const DrawCommand& c : ctx_.commands())
      if (c.kind == Kind::kText) out.push_back(c.text);
    return out;
  }
  int index(const std::vector<std::string>& list, std::string_view t) const {
    for (size_t i = 0; i < list.size(); i++)
      if (list[i] == t) return int(i);
    return -1;
  }

  struct Gamma {
    double brightness, warmth;
    std::string monitor;
  };
  // Nothing clears this log, so its size counts the calls since open() and entry 0 is the first of
  // the test.
  std::vector<Gamma> gamma_;
  // One context serves the whole test because focus has to last between frames: a click focuses a
  // control and a later press() reaches it.
  toolkit::Context ctx_{toolkit::fixedMetrics};
  double time_ = 0;
};

// The shortcuts and the LAN switch are there whatever the monitor answered.
const std::vector<std::string> kAlwaysReachable = {"启用局域网遥控",        "增加亮度快捷键", "降低亮度快捷键",
                                                   "切换面板快捷键",        "亮度快捷键调节", "亮度滚轮步长",
                                                   "托盘图标上滚轮调节亮度"};

// `a` is taken by value and returned, so calls can be nested on temporaries without changing the
// shared lists.
std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(PictureTest, EachBlockShowsUnderItsConditionInReadingOrder) {
  // Five cards of minus, slider and plus, with the pin switch after the contrast card's plus: 16
  // stops.
  const std::vector<std::string> hardware = {
      "减小",     "对比度", "增大", "首页显示对比度", "减小", "锐度", "增大",     "减小",
      "红色增益", "增大",   "减小", "绿色增益",       "增大", "减小", "蓝色增益", "增大"};
  const std::vector<std::string> softwareOff = {"启用软件调光与色温"};
  const std::vector<std::string> softwareOn = {"启用软件调光与色温", "减小", "软件调光", "增大", "减小", "色温", "增大",
                                               "恢复软件调整"};
  // The remote case writes the shortcuts out instead of adding kAlwaysReachable, because the
  // address field and the connect chip come between the LAN switch and the shortcuts.
  const struct {
    const char* name;
    std::vector<uint8_t> codes;
    bool software, autoSwitch, network;
    std::vector<std::string> want;
  } cases[] = {
      {"brightness only", {0x10}, false, false, false, concat(concat(softwareOff, {"启用自动切换"}), kAlwaysReachable)},
      {"every control",
       {},
       false,
       false,
       false,
       concat(concat(concat(hardware, softwareOff), {"启用自动切换"}), kAlwaysReachable)},
      {"dimming on", {0x10}, true, false, false, concat(concat(softwareOn, {"启用自动切换"}), kAlwaysReachable)},
      {"auto switching on",
       {0x10},
       false,
       true,
       false,
       concat(concat(softwareOff, {"启用自动切换", "白天开始", "白天场景", "夜晚开始", "夜晚场景"}), kAlwaysReachable)},
      {"remote on",
       {0x10},
       false,
       false,
       true,
       concat(concat(softwareOff, {"启用自动切换", "启用局域网遥控", "显示器 IP 地址", "连接所选显示器"}),
              {"增加亮度快捷键", "降低亮度快捷键", "切换面板快捷键", "亮度快捷键调节", "亮度滚轮步长",
               "托盘图标上滚轮调节亮度"})},
  };
  open();
  // A copy, since the loop overwrites the shown monitor's own list and a later case needs the full
  // one back.
  const std::vector<Control> every = s_->shown().controls;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Only whether `codes` is empty counts here: a case that names codes gets no hardware cards at
    // all. Each case sets all four inputs, so nothing carries over from the one before.
    s_->shown().controls = c.codes.empty() ? every : std::vector<Control>();
    s_->shown().software.enabled = c.software;
    s_->prefs.autoSwitch = c.autoSwitch;
    s_->prefs.networkEnabled = c.network;
    frame();
    EXPECT_EQ(reachable(), c.want);
  }
}

TEST_F(PictureTest, HardwareCardsShowDeviceUnitsAsPercentAndWriteThroughTheStore) {
  open();
  answer(kIdA, 0x87, 0, 0);
  // An ASSERT, because the next lines index into the list.
  ASSERT_EQ(s_->shown().controls.size(), 5u);
  s_->shown().controls[0].value = 37;
  s_->shown().controls[0].max = 50;
  s_->shown().controls[1].max = 0;  // a monitor that reports no range
  frame();
  EXPECT_TRUE(text("74%")) << "37 of 50";
  // Device values are whole: a key moves at least one of them.
  EXPECT_EQ(node("对比度", Role::kSlider)->smallChange, 1);
  EXPECT_TRUE(text("—")) << "a maximum of 0";
  EXPECT_TRUE(text("硬件 · DDC/CI"));
  EXPECT_FALSE(text("滚轮调节 · 每次 5%")) << "no default status text here";

  // The hardware cards come before the software ones, so the first 增大 is the contrast card's. One
  // click moves 37 to 38, a whole device unit.
  click(node("增大", Role::kButton));  // the contrast card's plus
  EXPECT_EQ(s_->shown().controls[0].value, 38);
  // The write may still be pending after the click; the monitor's log is complete only once the
  // store's work has been drained.
  drain();
  bool wrote = false;
  for (auto [code, v] : monitorFor(kIdA)->written()) wrote |= code == 0x12 && v == 38;
  EXPECT_TRUE(wrote) << "setControl sent the new value";

  // The control without a range takes no drag and divides by nothing.
  drag(node("锐度", Role::kSlider), 0.9f);
  // 50 is the value the fake answered at the start, so the drag to 90 % left it alone.
  EXPECT_EQ(s_->shown().controls[1].value, 50);
  EXPECT_TRUE(text("—"));
}

TEST_F(PictureTest, TheWheelMovesTheSoftCardOnlyAndNeverWritesInPlace) {
  open({0x10});
  s_->shown().software.enabled = true;
  s_->shown().software.brightness = 60;
  s_->shown().software.warmth = 30;
  s_->prefs.wheelStep = 7;
  frame();
  wheelOver(node("色温", Role::kSlider), 1);
  EXPECT_EQ(s_->shown().software.warmth, 30);
  EXPECT_TRUE(gamma_.empty()) << "the warmth card ignores the wheel";

  // 60 less the step of 7 gives 53. The log then holds one entry, which also shows that the wheel
  // over the warmth card applied nothing.
  wheelOver(node("软件调光", Role::kSlider), 1);
  ASSERT_EQ(gamma_.size(), 1u);
  EXPECT_EQ(gamma_[0].brightness, 53) << "one step towards the user lowers it";
  EXPECT_EQ(gamma_[0].warmth, 30);
  // Three notches in one event still move a single step: 53 + 7 = 60, not 53 + 21 = 74.
  wheelOver(node("软件调光", Role::kSlider), -3);
  EXPECT_EQ(s_->shown().software.brightness, 60) << "one step per notch event";
}

TEST_F(PictureTest, TheSoftCardStopsAtTwentyAndStillApplies) {
  open({0x10});
  s_->shown().software.enabled = true;
  s_->shown().software.brightness = 20;
  frame();
  // With only 0x10 answered there are no hardware cards, so the first minus is the software
  // brightness card's.
  const AccessibleNode* minus = node("减小", Role::kButton);
  click(minus);
  EXPECT_EQ(s_->shown().software.brightness, 20);
  ASSERT_EQ(gamma_.size(), 1u);
  EXPECT_EQ(gamma_[0].brightness, 20);

  // A step of 25 from 20 would land on -5 without the lower limit.
  s_->prefs.wheelStep = 25;
  wheelOver(node("软件调光", Role::kSlider), 1);
  EXPECT_EQ(s_->shown().software.brightness, 20) << "the wheel stops there too";
}

TEST_F(PictureTest, SwitchingDimmingOnShowsTheValuesInForceAndAppliesNothing) {
  open({0x10});
  frame();
  EXPECT_FALSE(text("软件调光"));
  EXPECT_FALSE(text("恢复软件调整"));
  click(node("启用软件调光与色温", Role::kSwitch));
  EXPECT_TRUE(s_->shown().software.enabled);
  EXPECT_TRUE(gamma_.empty());
  EXPECT_TRUE(text("软件调光"));
  EXPECT_TRUE(text("Gamma · 手动应用"));
  EXPECT_TRUE(text("所选显示器 · 手动应用"));
  EXPECT_TRUE(text("100")) << "the neutral brightness";

  // Setting the fields directly bypasses setGamma, so the single log entry below can only come
  // from the reset chip.
  s_->shown().software.brightness = 45;
  s_->shown().software.warmth = 15;
  frame();
  click(node("恢复软件调整", Role::kButton));
  EXPECT_EQ(s_->shown().software.brightness, 100);
  EXPECT_EQ(s_->shown().software.warmth, 0);
  ASSERT_EQ(gamma_.size(), 1u);
  EXPECT_EQ(gamma_[0].brightness, 100);
}

// The software cards are the shown monitor's: another one's dimming shows
// once that one is selected, and the cards then act on it alone.
TEST_F(PictureTest, TheSoftwareCardsAreTheSelectedMonitorsOwn) {
  // The second display is attached before the store starts, so no displaysChanged() call is
  // needed.
  attach(1);
  open({0x10});
  s_->controlOf(kIdB)->software = {.brightness = 40, .warmth = 10, .enabled = true};
  frame();
  EXPECT_FALSE(text("软件调光")) << "the selected monitor's dimming is off";
  s_->selectMonitor(kIdB);
  drain();
  frame();
  EXPECT_TRUE(text("软件调光"));
  EXPECT_TRUE(text("40"));
  click(node("恢复软件调整", Role::kButton));
  ASSERT_EQ(gamma_.size(), 1u);
  EXPECT_EQ(gamma_[0].monitor, kIdB);
  // The reset restores the values but leaves dimming on, and the first monitor keeps its own
  // settings untouched.
  EXPECT_EQ(s_->controlOf(kIdB)->software, (SoftwareSettings{.brightness = 100, .warmth = 0, .enabled = true}));
  EXPECT_EQ(s_->controlOf(kIdA)->software, (SoftwareSettings{.brightness = 100, .warmth = 0, .enabled = false}));
}

TEST_F(PictureTest, TheWheelStepSliderRoundsAndStaysWithinOneToTwentyFive) {
  open({0x10});
  frame();
  EXPECT_TRUE(text("亮度滚轮步长：5%"));
  const AccessibleNode* slider = node("亮度滚轮步长", Role::kSlider);
  ASSERT_TRUE(slider);
  // 7.6 = 1 + 0.275 × 24, across the inner width (8 of padding each side).
  const float inner = slider->bounds.w - 16;
  // With a width of 300, inner is 284 and the press lands 8 + 78.1 = 86.1 from the left edge. Less
  // the padding that is 0.275 of the track, so 7.6, which rounds to 8.
  const float fx = (8 + 0.275f * inner) / slider->bounds.w;
  s_->dirty = false;
  drag(slider, fx);
  EXPECT_EQ(s_->prefs.wheelStep, 8);
  EXPECT_TRUE(s_->dirty);
  EXPECT_TRUE(text("亮度滚轮步长：8%"));
  // A key moves one whole step, which the rounding keeps.
  EXPECT_EQ(node("亮度滚轮步长", Role::kSlider)->smallChange, 1);
  // The drag left the focus on this slider, so the keys go to it without another click.
  press(Key::kRight);
  EXPECT_EQ(s_->prefs.wheelStep, 9);
  press(Key::kLeft, 2);
  EXPECT_EQ(s_->prefs.wheelStep, 7);

  press(Key::kEnd);
  EXPECT_EQ(s_->prefs.wheelStep, 25);
  // Presses past an end are dropped, not saved up: the value stays at 25, and below it stays at 1.
  press(Key::kRight, 3);
  EXPECT_EQ(s_->prefs.wheelStep, 25);
  press(Key::kHome);
  press(Key::kLeft, 3);
  EXPECT_EQ(s_->prefs.wheelStep, 1);
  EXPECT_TRUE(text("亮度滚轮步长：1%"));
}

TEST_F(PictureTest, EveryEditOfTheAddressCallsNetworkChanged) {
  open({0x10});
  s_->prefs.networkEnabled = true;
  frame();
  click(node("显示器 IP 地址", Role::kTextInput));
  // Read after the click, so that only the edits that follow are counted.
  const uint64_t before = s_->lan.networkGeneration.load();
  type("10.0");
  EXPECT_EQ(s_->prefs.networkHost, "10.0");
  EXPECT_EQ(s_->lan.networkGeneration.load(), before + 4) << "one per keystroke";
  press(Key::kBackspace);
  EXPECT_EQ(s_->lan.networkGeneration.load(), before + 5);
  frame();
  EXPECT_EQ(s_->lan.networkGeneration.load(), before + 5) << "a frame without an edit calls nothing";
}

TEST_F(PictureTest, AnAddressThatIsNoLiteralSendsNothingAndShowsTheNotice) {
  support::FakeTv tv;
  // The fake device has to exist first, as its port is what the override takes. The override is a
  // local and ends with the test.
  mitv::ScopedPortForTesting port(tv.port());
  open({0x10});
  s_->prefs.networkEnabled = true;
  frame();
  click(node("显示器 IP 地址", Role::kTextInput));
  // A name that normally resolves to this machine, where the fake listens; if it were looked up
  // and contacted, the request count would show it.
  type("localhost");
  click(node("连接所选显示器", Role::kButton));
  drain();
  EXPECT_EQ(s_->notice.text, "请输入有效 IP 地址");
  EXPECT_FALSE(s_->lan.link);
  EXPECT_EQ(tv.requestCount(), 0u);
}

TEST_F(PictureTest, ConnectingSelectsTheChipAndAnEditDropsTheLink) {
  support::FakeTv tv;
  mitv::ScopedPortForTesting port(tv.port());
  tv.setSources({{1, "HDMI 1"}, {2, "HDMI 2"}});
  tv.setVolume(30, 100);
  open({0x10});
  s_->prefs.networkEnabled = true;
  frame();
  click(node("显示器 IP 地址", Role::kTextInput));
  type("127.0.0.1");
  click(node("连接所选显示器", Role::kButton));
  drain();
  ASSERT_TRUE(s_->lan.link);
  EXPECT_EQ(s_->sourcesOf(s_->shown()).size(), 2u);
  frame();
  // The selected chip has the accent text.
  EXPECT_EQ(text("连接所选显示器")->color, ui::kAccent);

  click(node("显示器 IP 地址", Role::kTextInput));
  press(Key::kEnd);
  type("0");
  EXPECT_FALSE(s_->lan.link);
  // No extra frame is needed: the address field is built before the chip, so the frame that takes
  // the edit already draws the chip unselected.
  EXPECT_EQ(text("连接所选显示器")->color, ui::kTextColor);
}

TEST_F(PictureTest, AutoSwitchingOffShowsTheHintAndOnShowsBothPeriodsThenTheStatus) {
  open({0x10});
  frame();
  EXPECT_TRUE(text("按时间在白天和夜晚的场景之间切换"));
  EXPECT_FALSE(node("白天开始", Role::kTimeInput));

  s_->dirty = false;
  click(node("启用自动切换", Role::kSwitch));
  EXPECT_TRUE(s_->prefs.autoSwitch);
  EXPECT_EQ(s_->prefs.autoMonitor, kIdA) << "autoChanged ran";
  EXPECT_TRUE(s_->dirty);
  EXPECT_FALSE(text("按时间在白天和夜晚的场景之间切换"));
  const std::vector<std::string> all = texts();
  const int day = index(all, "白天"), night = index(all, "夜晚");
  // The expected text is taken from the store, so the test does not depend on the status wording.
  const int status = index(all, s_->autoStatus());
  // index() gives -1 for a missing text. A missing day would pass the comparisons below, so it is
  // checked here; a missing night or status fails them.
  ASSERT_GE(day, 0);
  EXPECT_LT(day, night);
  EXPECT_LT(night, status);
  EXPECT_EQ(node("白天开始", Role::kTimeInput)->value, "07:00");
  EXPECT_EQ(node("夜晚场景", Role::kSelect)->value, "夜间");

  // The day's scene from the keyboard; the night's start typed.
  click(node("白天场景", Role::kSelect));
  // The select keeps the focus through Escape, so Down reaches it and steps the scene. Both keys
  // are delivered in the one frame that press() builds.
  ctx_.feed(InputEvent::keyPress(Key::kEscape));
  press(Key::kDown);
  EXPECT_EQ(s_->prefs.dayScene, "阅读");
  click(node("夜晚开始", Role::kTimeInput), 0.2f);  // on the hours
  // Typing runs on from the hours into the minutes, so four digits without a colon set the whole
  // time.
  type("2030");
  EXPECT_EQ(s_->prefs.nightStart, "20:30") << "autoChanged wrote the start";
  EXPECT_EQ(node("夜晚开始", Role::kTimeInput)->value, "20:30");

  click(node("启用自动切换", Role::kSwitch));
  EXPECT_FALSE(s_->prefs.autoSwitch);
  EXPECT_FALSE(node("白天开始", Role::kTimeInput));
  EXPECT_TRUE(text("按时间在白天和夜晚的场景之间切换"));
}

// The shortcuts' target from the keyboard, saved in the file's words.
TEST_F(PictureTest, TheShortcutTargetIsChosenAndSaved) {
  open({0x10});
  frame();
  const AccessibleNode* target = node("亮度快捷键调节", Role::kSelect);
  ASSERT_TRUE(target);
  EXPECT_EQ(target->value, "选中的显示器");
  s_->dirty = false;
  click(target);
  ctx_.feed(InputEvent::keyPress(Key::kEscape));
  press(Key::kDown);
  // The setting holds a fixed word, while the select shows a translated label for it.
  EXPECT_EQ(s_->prefs.shortcutTarget, "pointer");
  EXPECT_TRUE(s_->dirty);
  frame();
  EXPECT_EQ(node("亮度快捷键调节", Role::kSelect)->value, "指针所在的显示器");
  s_->save();
  // Loads a fresh Settings from the directory, so this checks what was written and not the store's
  // memory.
  EXPECT_EQ(loadSettingsFrom(dir_).shortcutTarget, "pointer");
}

TEST_F(PictureTest, ShortcutTextsAreStoredAsTyped) {
  open({0x10});
  frame();
  click(node("增加亮度快捷键", Role::kTextInput));
  press(Key::kA, 1);
  // Ctrl+A selects the stored shortcut, so the first typed character replaces it. The key is
  // delivered with the first frame that type() builds.
  ctx_.feed(InputEvent::keyPress(Key::kA, toolkit::kCtrl));
  type("Ctrl+Nope+");
  EXPECT_EQ(s_->prefs.hotkeyUp, "Ctrl+Nope+");
  EXPECT_TRUE(s_->dirty);
  EXPECT_EQ(s_->notice.text, "") << "refused only at the next start";
  EXPECT_TRUE(text("快捷键修改后重启生效；清空可禁用对应快捷键。"));
}

// A paste of megabytes into a shortcut field used to save a file over the
// size the next start accepts, which then lost every setting.
TEST_F(PictureTest, AHugePasteIntoAShortcutKeepsEverySettingForTheNextStart) {
  open({0x10});
  s_->prefs.wheelStep = 7;
  s_->prefs.networkHost = "10.0.0.9";
  frame();
  // 2 << 20 is 2,097,152 characters, or 2 MiB.
  const std::string huge(2 << 20, 'F');
  // The read callback holds `huge` by reference, so a paste may only happen while this string is
  // in scope. The write callback drops whatever is copied.
  ctx_.setClipboard({[&huge] { return huge; }, [](const std::string&) {}});
  click(node("降低亮度快捷键", Role::kTextInput));
  ctx_.feed(InputEvent::keyPress(Key::kA, toolkit::kCtrl));
  ctx_.feed(InputEvent::keyPress(Key::kV, toolkit::kCtrl));
  frame();
  // The paste is cut to the limit as it enters the setting, so the file stays small before any
  // save.
  EXPECT_EQ(s_->prefs.hotkeyDown, std::string(kMaxShortcutChars, 'F'));
  ASSERT_TRUE(s_->prefs.save().ok());
  Settings next = loadSettingsFrom(dir_);
  EXPECT_EQ(next.hotkeyDown, s_->prefs.hotkeyDown);
  // The unrelated settings are the real check: they come back only if the saved file is accepted
  // as a whole.
  EXPECT_EQ(next.wheelStep, 7);
  EXPECT_EQ(next.networkHost, "10.0.0.9");
}

TEST_F(PictureTest, PinningContrastMarksTheSettingsDirty) {
  // Every code is answered because the pin switch sits on the contrast card and is absent without
  // it.
  open();
  frame();
  s_->dirty = false;
  click(node("首页显示对比度", Role::kSwitch));
  EXPECT_TRUE(s_->prefs.pinContrast);
  EXPECT_TRUE(s_->dirty);
  EXPECT_TRUE(text("固定到首页"));
}

TEST_F(PictureTest, KeyboardReachesSlidersSwitchesAndChips) {
  open({0x10});
  s_->shown().software.enabled = true;
  s_->shown().software.brightness = 50;
  frame();
  // Tab: the switch, then the soft card's minus and slider.
  press(Key::kTab, 3);
  ASSERT_TRUE(focused());
  EXPECT_EQ(focused()->label, "软件调光");
  EXPECT_EQ(focused()->role, Role::kSlider);
  // The step is (100 - 20) / 100 = 0.8, so 50 becomes 50.8. Plus then gives 51.6, and two minuses
  // return to 50: four moves in all, matching the four log entries below.
  press(Key::kRight);
  EXPECT_DOUBLE_EQ(s_->shown().software.brightness, 50.8) << "a hundredth of 20..100";
  type("+");
  EXPECT_DOUBLE_EQ(s_->shown().software.brightness, 51.6);
  type("-");
  type("-");
  EXPECT_DOUBLE_EQ(s_->shown().software.brightness, 50);
  EXPECT_EQ(gamma_.size(), 4u) << "each move applies";

  // Shift+Tab is not modelled; Tab on to the reset chip and press Enter.
  press(Key::kTab, 5);  // plus, then the warmth card's three
  ASSERT_TRUE(focused());
  EXPECT_EQ(focused()->label, "恢复软件调整");
  press(Key::kEnter);
  EXPECT_EQ(s_->shown().software.brightness, 100);

  press(Key::kTab);
  EXPECT_EQ(focused()->label, "启用自动切换");
  press(Key::kSpace);
  EXPECT_TRUE(s_->prefs.autoSwitch);
}

TEST_F(PictureTest, TheStatusRowOffersARetryAfterAFailedWrite) {
  open();
  // The failure is set up only after open(), so it does not touch the store's start.
  with(kIdA, [](auto& st) { st.failingWrites.insert(0x12); });
  frame();
  click(node("增大", Role::kButton));
  drain();
  frame();
  EXPECT_TRUE(text("调整失败 · 可重试"));
  const AccessibleNode* retry = node("重试对比度", Role::kButton);
  ASSERT_TRUE(retry);
  with(kIdA, [](auto& st) { st.failingWrites.clear(); });
  // The fake now reports 51, the target of the click from 50, so a read of the contrast agrees
  // with what the retry writes.
  answer(kIdA, 0x12, 51, 100);
  click(retry);
  drain();
  frame();
  EXPECT_TRUE(text("已应用"));
  EXPECT_FALSE(node("重试对比度", Role::kButton));
  int sent = 0;
  // The monitor's log holds the failed attempt as well, so the click and the retry make two.
  for (auto [code, v] : monitorFor(kIdA)->written()) sent += code == 0x12 && v == 51;
  EXPECT_EQ(sent, 2) << "the retry wrote the target again";
}

// ---------------------------------------------------------------------------
// The link is for several monitors: absent with one, shown once a second
// is plugged in, and a click on it is saved with the settings.
TEST_F(PictureTest, TheLinkSwitchComesWithASecondMonitorAndIsSaved) {
  open();
  frame();
  EXPECT_FALSE(node("同步调节", Role::kSwitch));
  attach(1);
  // Attaching alone tells the store nothing; this call makes it look at the displays again, and
  // the drain lets that finish.
  s_->displaysChanged();
  drain();
  frame();
  ASSERT_TRUE(node("同步调节", Role::kSwitch));
  s_->dirty = false;
  click(node("同步调节", Role::kSwitch));
  EXPECT_TRUE(s_->prefs.linkBrightness);
  EXPECT_TRUE(s_->dirty);
  s_->save();
  EXPECT_TRUE(loadSettingsFrom(dir_).linkBrightness);
}

// Linked, each monitor has its offset: a slider per monitor, saved by its
// identity; unlinked, none shows.
TEST_F(PictureTest, LinkedEachMonitorHasAnOffsetSliderSavedByItsIdentity) {
  open();
  attach(1);
  s_->displaysChanged();
  drain();
  frame();
  EXPECT_FALSE(node(s_->monitors[1].name + " 亮度偏移", Role::kSlider));
  click(node("同步调节", Role::kSwitch));
  frame();
  const AccessibleNode* second = node(s_->monitors[1].name + " 亮度偏移", Role::kSlider);
  ASSERT_TRUE(second);
  ASSERT_TRUE(node(s_->monitors[0].name + " 亮度偏移", Role::kSlider));
  EXPECT_EQ(second->smallChange, 1);
  drag(second, 0.7f);  // about 70 % along -50 to +50
  frame();
  // Pressing at 0.7 gives about -50 + 0.7 × 100 = 20. The slider's side padding shifts the exact
  // spot, hence the band of 10 to 30.
  const double offset = s_->offsetOf(*s_->controlOf(s_->monitors[1].id()));
  EXPECT_GT(offset, 10);
  EXPECT_LT(offset, 30);
  EXPECT_EQ(offset, std::round(offset)) << "a whole number";
  EXPECT_TRUE(text(base::sprintf("+%.0f", offset)));
  EXPECT_EQ(s_->offsetOf(*s_->controlOf(s_->monitors[0].id())), 0);
  s_->save();
  // The map must hold this one entry: the first monitor's offset of 0 is not stored.
  EXPECT_EQ(loadSettingsFrom(dir_).brightnessOffsets, (std::map<std::string, double>{{s_->monitors[1].id(), offset}}));
}

// The wheel over the tray icon: on by default, switched off and on from the
// shortcuts card, and saved.
TEST_F(PictureTest, TheTrayWheelSwitchIsOnByDefaultAndIsSaved) {
  open();
  frame();
  const AccessibleNode* on = node("托盘图标上滚轮调节亮度", Role::kSwitch);
  ASSERT_TRUE(on);
  EXPECT_TRUE(s_->prefs.trayWheel);
  s_->dirty = false;
  click(on);
  EXPECT_FALSE(s_->prefs.trayWheel);
  EXPECT_TRUE(s_->dirty);
  s_->save();
  EXPECT_FALSE(loadSettingsFrom(dir_).trayWheel);
  // Looked up again because the click above built new frames, and `on` belongs to an older one.
  click(node("托盘图标上滚轮调节亮度", Role::kSwitch));
  EXPECT_TRUE(s_->prefs.trayWheel);
  s_->save();
  EXPECT_TRUE(loadSettingsFrom(dir_).trayWheel);
}

}  // namespace
}  // namespace app

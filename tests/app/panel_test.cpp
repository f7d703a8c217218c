// The panel frame on a simulated Windows: header and its menus, tab row,
// content area, footer, and the settling and height reporting of `view`.
#include "app/panel/panel.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/panel_render.h"
#include "app/store_fixture.h"
#include "support/fake_menu.h"
#include "ui/palette.h"
#include "ui/toolkit/canvas_recording.h"

namespace app {
namespace {

// open() starts the store, then builds the panel on it. click() only queues input; frame()
// delivers it and hands a menu that opened to the fake presenter, and settle() repeats frames
// while the panel asks for more. Height reports wait in the main loop until a test calls drain()
// or runs the loop, which lets tests look at the state before and after they arrive.
class PanelTest : public StoreTest {
 protected:
  // Height reports still queued run while the panel and what they report to
  // exist; the store fixture's own drain comes after they are gone.
  ~PanelTest() override {
    if (s_) drain();
  }

  void open() {
    start();
    drain();
    // The panel holds on to the store, so it is created after start(). Its callbacks are set
    // before the first frame, which may already queue a height report.
    p_.emplace(*s_);
    p_->onHeight = [this](int h) {
      // building_ is true only while view() runs, so a report made directly from inside the build
      // fails here.
      EXPECT_FALSE(building_) << "onHeight ran inside a build";
      reported_.push_back(h);
    };
    // Counts the calls and returns what the test put in openAnswer_; left at its default, that is
    // success.
    p_->openDisplaySettings = [this] {
      ++openings_;
      return openAnswer_;
    };
    p_->quit = [this] { quits_++; };
  }

  // One frame; a menu it opened is shown to the fake presenter.
  void frame() {
    ctx_.beginFrame({400, 900, time_ += 0.016});
    building_ = true;
    p_->view(ctx_);
    building_ = false;
    base::Error err = ctx_.endFrame();
    ASSERT_TRUE(err.ok()) << err.message();
    // A menu is presented after the frame has ended. The presenter answers at once with `choice`,
    // and the next frame passes that answer to the panel.
    if (ctx_.menuPending()) ctx_.presentMenu(menu_);
  }

  // Frames until the panel asks for no more; returns how many were built.
  int settle() {
    // At least one frame is built, the outside frame that stands for new input or a change in the
    // store. The limit of 50 makes a panel that keeps asking for frames fail the test instead of
    // hanging it.
    int n = 0;
    do {
      frame();
      n++;
    } while (ctx_.wantsFrame() && n < 50);
    EXPECT_LT(n, 50) << "the panel never settled";
    return n;
  }

  // Queues the three events without building a frame, so a test can decide which frame the click
  // lands in.
  void click(toolkit::Rect r) {
    float x = r.x + r.w / 2, y = r.y + r.h / 2;
    ctx_.feed(toolkit::InputEvent::move(x, y));
    ctx_.feed(toolkit::InputEvent::down(x, y));
    ctx_.feed(toolkit::InputEvent::up(x, y));
  }

  // Returns a copy of the bounds, of whatever role comes first with this label, so the result
  // stays usable after further frames.
  std::optional<toolkit::Rect> labelled(std::string_view label) const {
    for (const toolkit::AccessibleNode& a : ctx_.accessibility())
      if (a.label == label) return a.bounds;
    return std::nullopt;
  }
  // The pointer refers to the current frame's command list and is good until the next frame.
  const toolkit::DrawCommand* text(std::string_view t) const {
    for (const toolkit::DrawCommand& c : ctx_.commands())
      if (c.kind == toolkit::DrawCommand::Kind::kText && c.text == t) return &c;
    return nullptr;
  }
  // Clicks the element labelled `label` (or showing text `label`) and builds
  // the frames that deliver the click and a menu choice.
  void press(std::string_view label) {
    // An accessible label is tried first; drawn text serves for elements without one. The
    // rectangle is copied, so it outlives the frame it came from.
    auto r = labelled(label);
    if (!r) {
      const toolkit::DrawCommand* c = text(label);
      ASSERT_TRUE(c) << "nothing labelled or showing " << label;
      r = c->rect;
    }
    click(*r);
    frame();  // the click
    frame();  // a menu choice, if one was shown
    settle();
  }

  toolkit::Context ctx_{toolkit::fixedMetrics};
  fake::MenuPresenter menu_;
  // Optional because a panel needs a running store, which exists from open() on.
  std::optional<Panel> p_;
  double time_ = 0;
  bool building_ = false;
  std::vector<int> reported_;
  int openings_ = 0;  // of the system's display settings
  base::Error openAnswer_;
  int quits_ = 0;
};

TEST_F(PanelTest, FooterStatusFollowsTheFirstRuleThatHolds) {
  attach(0, true);
  open();
  ASSERT_TRUE(s_->shown().ddc) << "the fake monitor should have given a channel";
  // The copy keeps the channel alive while the cases below take it away from the monitor and give
  // it back.
  auto channel = s_->shown().ddc;
  auto link = std::make_shared<const mitv::Link>(mitv::Link("192.168.1.20"));
  constexpr toolkit::Color kGreen = toolkit::Color::hex(0x34c759ff), kAmber = toolkit::Color::hex(0xffcc00ff);
  struct Case {
    const char* name;
    bool link, ddc, detecting;
    const char* text;
    toolkit::Color dot;
  };
  // The rules in order: both connections, LAN alone, DDC/CI alone, detecting, nothing. A
  // connection that is there outranks detection, so "LAN only while probing" is green, and amber
  // is left to the case without any connection.
  const Case cases[] = {
      {"both", true, true, false, "已连接 · 局域网 + DDC/CI", kGreen},
      {"both while detecting", true, true, true, "已连接 · 局域网 + DDC/CI", kGreen},
      {"LAN only while probing", true, false, true, "已通过局域网连接 · 澎湃 OS 遥控", kGreen},
      {"DDC/CI only", false, true, false, "已通过 DDC/CI 连接", kGreen},
      {"detecting", false, false, true, "正在检测显示器…", kAmber},
      {"nothing", false, false, false, "", {}},
  };
  for (const Case& c : cases) {
    s_->lan.link = c.link ? link : nullptr;
    s_->shown().ddc = c.ddc ? channel : nullptr;
    s_->lan.detecting = c.detecting;
    FooterStatus st = statusOf(*s_);
    EXPECT_EQ(st.text, c.text) << c.name;
    // Without a text no dot is compared; its colour has no meaning then.
    if (*c.text) {
      EXPECT_EQ(st.dot, c.dot) << c.name;
    }
    // The spinner follows `detecting` alone and so also turns beside a green connected status.
    EXPECT_EQ(st.spinner, c.detecting) << c.name;

    settle();
    if (*c.text) {
      EXPECT_TRUE(text(c.text)) << c.name << ": footer text not drawn";
    }
    bool spinner = false;
    for (const toolkit::AccessibleNode& a : ctx_.accessibility())
      if (a.role == toolkit::AccessibleNode::Role::kSpinner) spinner = true;
    EXPECT_EQ(spinner, c.detecting) << c.name;
  }
  // The store gets its channel back and loses the made-up link before the fixture shuts it down.
  s_->lan.detecting = false;
  s_->shown().ddc = channel;
  s_->lan.link = nullptr;
}

TEST_F(PanelTest, NoMonitorShowsThePlaceholderAndNoMenu) {
  open();
  settle();
  EXPECT_TRUE(text("未检测到显示器"));
  EXPECT_TRUE(text("本地显示器控制"));
  // The title's label tells whether it opens a picker: 当前显示器 when there is no choice to make,
  // 选择显示器 with several monitors. Pressing the first must not show a menu.
  ASSERT_TRUE(labelled("当前显示器"));
  EXPECT_FALSE(labelled("选择显示器"));
  press("当前显示器");
  EXPECT_EQ(menu_.shown, 0);
}

TEST_F(PanelTest, CaptionJoinsConnectionAndMode) {
  attach(0, true);
  open();
  // The fields are set directly and no frame is built, as caption() works from the store's present
  // state.
  s_->monitor.connection = "DisplayPort";
  s_->modes.current = {.width = 2560, .height = 1440, .refreshRate = 144};
  s_->modes.hasCurrent = true;
  EXPECT_EQ(p_->caption(), "DisplayPort · 2560 × 1440 · 144 Hz");
  // A refresh rate of 0 means it is not known, and that part is left out.
  s_->modes.current.refreshRate = 0;
  EXPECT_EQ(p_->caption(), "DisplayPort · 2560 × 1440");
  // The size stays in `current`, but without hasCurrent it is not shown.
  s_->modes.hasCurrent = false;
  s_->monitor.connection = "HDMI";
  EXPECT_EQ(p_->caption(), "HDMI");
  s_->monitor.connection.clear();
  EXPECT_EQ(p_->caption(), "本地显示器控制");
  // HDR counts as a part of its own, so it replaces the fallback text even when connection and
  // mode are missing. With all parts present it stands between the two.
  s_->monitor.hdr = true;
  EXPECT_EQ(p_->caption(), "HDR");
  s_->monitor.connection = "HDMI";
  s_->modes.hasCurrent = true;
  EXPECT_EQ(p_->caption(), "HDMI · HDR · 2560 × 1440");
}

TEST_F(PanelTest, MonitorPickerListsAndSelectsThroughTheStore) {
  attach(0, true);
  attach(1);
  open();
  ASSERT_EQ(s_->monitors.size(), 2u);
  const std::string first = s_->monitor.id();
  settle();
  EXPECT_TRUE(text(s_->monitor.name + " ▾")) << "the title should end in the menu mark";

  // -1 closes the menu without choosing, which lets the test read the items and leave the
  // selection as it is.
  menu_.choice = -1;
  press("选择显示器");
  ASSERT_EQ(menu_.shown, 1);
  ASSERT_EQ(menu_.items.size(), 2u);
  for (size_t i = 0; i < 2; i++) {
    const display::Monitor& m = s_->monitors[i];
    // Numbering starts at 1, and a monitor without a known connection gets no trailing separator.
    std::string want = std::to_string(i + 1) + " · " + m.name;
    if (!m.connection.empty()) want += " · " + m.connection;
    EXPECT_EQ(menu_.items[i].label, want);
    EXPECT_EQ(menu_.items[i].kind, toolkit::MenuItem::Kind::kCheck);
    EXPECT_EQ(menu_.items[i].checked, m.id() == first) << want;
  }

  // The test does not assume which monitor the store picked first; `other` is the index of the one
  // not shown.
  const size_t other = s_->monitors[0].id() == first ? 1 : 0;
  const std::string otherId = s_->monitors[other].id();
  menu_.choice = int(other);
  press("选择显示器");
  // Choosing a monitor queues work in the store, so the new id is checked after that work has run.
  drain();
  EXPECT_EQ(s_->monitor.id(), otherId);

  // Choosing the checked one selects it again: the store starts over with it.
  const uint64_t before = s_->generation;
  menu_.choice = int(other);
  press("选择显示器");
  drain();
  EXPECT_EQ(s_->monitor.id(), otherId);
  EXPECT_GT(s_->generation, before) << "the selected monitor was not selected again";
}

TEST_F(PanelTest, MoreMenuItemsAndActions) {
  attach(0, true);
  open();
  settle();
  menu_.choice = -1;
  press("更多");
  using K = toolkit::MenuItem::Kind;
  // Compared as a whole, so order, separators and the unchecked login item all count. The
  // separator takes an index too: 退出 Vexo is choice 5, not 4.
  const std::vector<toolkit::MenuItem> want = {
      {K::kItem, "重新检测显示器"},     {K::kItem, "打开系统显示器设置…"},
      {K::kCheck, "登录时启动", false}, {K::kSeparator, ""},
      {K::kItem, "立即熄屏"},           {K::kItem, "退出 Vexo"},
  };
  EXPECT_EQ(menu_.items, want);

  menu_.choice = 1;
  press("更多");
  // The first call succeeds and must leave the notice empty. The second one fails, and the error's
  // text appears behind the notice's own words.
  EXPECT_EQ(openings_, 1);
  EXPECT_EQ(s_->notice.text, "");
  openAnswer_ = base::Error::make("platform: no handler");
  press("更多");
  EXPECT_EQ(openings_, 2);
  EXPECT_EQ(s_->notice.text, "无法打开系统显示器设置：platform: no handler");
  EXPECT_TRUE(text("无法打开系统显示器设置：platform: no handler")) << "the notice is not shown";
  s_->notice.clear();

  menu_.choice = 2;
  press("更多");
  EXPECT_TRUE(login_);
  EXPECT_TRUE(s_->launchAtLogin);
  // The menu is opened once more without a choice, as the check mark is worked out when the menu
  // is built.
  menu_.choice = -1;
  press("更多");
  EXPECT_TRUE(menu_.items[2].checked) << "the login item should be checked while launching at login";

  menu_.choice = 5;
  press("更多");
  EXPECT_EQ(quits_, 1);

  const uint64_t before = s_->generation;
  // Detection starts the store over, which raises its generation; the queue has to be drained
  // before that is compared.
  menu_.choice = 0;
  press("更多");
  drain();
  EXPECT_GT(s_->generation, before) << "re-detect did not run detect";
}

TEST_F(PanelTest, AdvancedModeOffersTheTabs) {
  attach(0, true);
  open();
  // A tab is already stored, but outside advanced mode neither the tab row nor that tab's title
  // may appear.
  s_->prefs.tab = "分辨率";
  settle();
  EXPECT_FALSE(labelled("分辨率")) << "tabs shown outside advanced mode";
  EXPECT_FALSE(text("分辨率")) << "a section title outside advanced mode";

  press("高级");
  EXPECT_TRUE(s_->advanced);
  // Turning advanced mode on goes to the picture tab, whatever tab was stored before. The change
  // marks the settings as dirty.
  EXPECT_EQ(s_->prefs.tab, "画面");
  EXPECT_TRUE(s_->dirty);
  for (const TabItem& t : kTabItems) EXPECT_TRUE(labelled(labelOf(t.tab))) << labelOf(t.tab);
  EXPECT_TRUE(text("画面")) << "the picture tab's section title";

  // Turning it off keeps the tab.
  s_->dirty = false;
  press("高级");
  EXPECT_FALSE(s_->advanced);
  EXPECT_EQ(s_->prefs.tab, "画面");
  EXPECT_FALSE(labelled("概览"));
}

// A release that lands in the follow-up frame of its own press: that frame
// is the panel's, yet the click changes what it shows, so it needs one more
// to measure the tab row and the new tab.
TEST_F(PanelTest, AClickInTheFollowUpOfItsPressStillMeasuresWhatItShows) {
  attach(0, true);
  open();
  settle();
  drain();
  // The second round starts where the first ended: 高级 brings in the tab row, then 屏幕时间 changes the
  // content below it. Both change the height.
  for (std::string_view label : {"高级", "屏幕时间"}) {
    SCOPED_TRACE(label);
    const int before = p_->height;
    auto r = labelled(label);
    ASSERT_TRUE(r);
    const float x = r->x + r->w / 2, y = r->y + r->h / 2;
    ctx_.feed(toolkit::InputEvent::move(x, y));
    // Only the press goes into this frame. The panel then asks for a follow-up, and the release
    // queued below lands in that one.
    ctx_.feed(toolkit::InputEvent::down(x, y));
    frame();
    ASSERT_TRUE(ctx_.wantsFrame());
    ctx_.feed(toolkit::InputEvent::up(x, y));
    settle();
    drain();
    ASSERT_TRUE(labelled("分辨率"));
    EXPECT_NE(p_->height, before) << "the height of the layout before the click";
    const int settled = p_->height;
    // One more round of frames has to find the same height. If it changed now, settle() had
    // stopped before the new layout was measured.
    frame();
    settle();
    EXPECT_EQ(p_->height, settled) << "only a later frame measured the click's layout";
    drain();
    ASSERT_FALSE(reported_.empty());
    EXPECT_EQ(reported_.back(), p_->height);
  }
}

TEST_F(PanelTest, SwitchingTabsClearsTheNotice) {
  attach(0, true);
  open();
  s_->advanced = true;
  // A label that matches no tab stays in the settings as it is; the overview is merely what is
  // shown for it.
  s_->prefs.tab = "不存在";
  s_->notice.text = "亮度写入失败";
  settle();
  s_->dirty = false;
  EXPECT_TRUE(text("亮度写入失败"));
  EXPECT_FALSE(text("概览")) << "an unknown tab shows the overview without a title";

  // The selected tab (the first, for an unknown label) does nothing.
  press("概览");
  // Pressing the tab already shown leaves everything as it was, including the notice and the
  // unknown label.
  EXPECT_FALSE(s_->dirty);
  EXPECT_EQ(s_->notice.text, "亮度写入失败");
  EXPECT_EQ(s_->prefs.tab, "不存在");

  press("屏幕时间");
  EXPECT_EQ(s_->prefs.tab, "屏幕时间");
  EXPECT_TRUE(s_->dirty);
  EXPECT_EQ(s_->notice.text, "");
  EXPECT_FALSE(text("亮度写入失败"));
  EXPECT_TRUE(text("屏幕时间"));
}

// A click on another size switches on trial: the prompt counts down on the
// store's steady clock and its chips keep or revert, by pointer or keyboard.
class PanelKeep : public PanelTest {
 protected:
  void openOnModes() {
    attach(0, true);
    open();
    // Both clocks are replaced after the start but before any switch, so the trial's deadline is
    // set and checked on steady_.
    s_->now = [this] { return clock_; };
    s_->env.steady = [this] { return steady_; };
    s_->advanced = true;
    s_->prefs.tab = std::string(labelOf(Tab::kModes));
    settle();
  }
  void pass(std::chrono::seconds by) {
    // Wall clock and steady clock advance together, as they would in real time. Frames are built
    // only when the tick reports a change.
    clock_ += by;
    steady_ += by;
    if (s_->tickKeepPrompt()) settle();
  }
  const toolkit::AccessibleNode* button(std::string_view label) const {
    for (const toolkit::AccessibleNode& a : ctx_.accessibility())
      if (a.label == label && a.role == toolkit::AccessibleNode::Role::kButton) return &a;
    return nullptr;
  }
  // The simulated display's record, with the modes applied to it and the flags of each call.
  const support::SimulatedWindows::ModeList& modes() { return win_.modeLists[R"(\\.\DISPLAY1)"]; }

  schedule::Moment clock_ = std::chrono::sys_days{std::chrono::year{2026} / 12 / 24};
  // The starting point has no meaning of its own; tests only add to it.
  std::chrono::steady_clock::time_point steady_{std::chrono::hours(100)};
};

TEST_F(PanelKeep, TheSwitchAsksToBeKeptAndCountsDown) {
  openOnModes();
  EXPECT_FALSE(text("保留此显示模式？")) << "no prompt before a switch";
  press("2560 × 1440 · 144 Hz");
  EXPECT_TRUE(text("已切换到 2560 × 1440 · 144 Hz"));
  EXPECT_TRUE(text("保留此显示模式？"));
  EXPECT_TRUE(text("15 秒后还原"));
  EXPECT_TRUE(button("保留"));
  EXPECT_TRUE(button("还原"));
  EXPECT_TRUE(labelled("保留此显示模式？")) << "the prompt is named for screen readers";

  // The trial lasts 15 seconds, so after 6 of them 9 are left.
  pass(std::chrono::seconds(6));
  EXPECT_TRUE(text("9 秒后还原"));
  EXPECT_FALSE(text("15 秒后还原"));

  press("还原");
  // The mode in use before the press comes back.
  EXPECT_EQ(s_->modes.current.id(), "1920x1080@false/60");
  EXPECT_TRUE(text("已还原为 1920 × 1080 · 60 Hz"));
  EXPECT_FALSE(text("保留此显示模式？"));
  EXPECT_FALSE(button("保留"));
}

TEST_F(PanelKeep, TimeRunningOutTakesThePromptAwayAndSaysSo) {
  openOnModes();
  press("2560 × 1440 · 144 Hz");
  // Exactly 15 seconds are enough: the mode is reverted at the limit and not one tick later.
  pass(std::chrono::seconds(15));
  EXPECT_EQ(s_->modes.current.id(), "1920x1080@false/60");
  EXPECT_TRUE(text("已还原为 1920 × 1080 · 60 Hz"));
  EXPECT_FALSE(text("保留此显示模式？"));
}

TEST_F(PanelKeep, KeepIsReachedByTabAndPressedWithEnter) {
  openOnModes();
  press("2560 × 1440 · 144 Hz");
  const toolkit::AccessibleNode* keep = nullptr;
  // One Tab per frame, and the button is looked up again after each, since every frame replaces
  // the tree. The limit of 30 ends the loop if the focus cannot get there.
  for (int i = 0; i < 30 && !(keep && keep->focused); i++) {
    ctx_.feed(toolkit::InputEvent::keyPress(toolkit::Key::kTab));
    frame();
    keep = button("保留");
  }
  ASSERT_TRUE(keep && keep->focused) << "Tab never reached 保留";
  ctx_.feed(toolkit::InputEvent::keyPress(toolkit::Key::kEnter));
  frame();
  settle();
  EXPECT_FALSE(s_->modes.keepPrompt);
  // The trial was applied with flags 0, so Windows did not store it. Keeping applies the mode a
  // second time with 1, which writes it to the registry.
  EXPECT_EQ(modes().appliedFlags, (std::vector<uint32_t>{0u, 1u})) << "kept with CDS_UPDATEREGISTRY";
  EXPECT_FALSE(text("保留此显示模式？"));
  // Twice the length of the trial passes, to show that keeping has ended the countdown.
  pass(std::chrono::seconds(30));
  EXPECT_EQ(s_->modes.current.id(), "2560x1440@false/144");
}

TEST_F(PanelKeep, RendersThePromptThroughCairo) {
  openOnModes();
  press("2560 × 1440 · 144 Hz");
  // After 3 of the 15 seconds the picture shows the prompt with 12 left.
  pass(std::chrono::seconds(3));
  renderPanel(*s_, "keep_prompt_cairo.png", 520);
}

// The report waits in the main loop's queue, behind the build, with no task
// started to carry it there.
TEST_F(PanelTest, TheHeightReportIsPostedToTheMainLoopAfterTheBuild) {
  attach(0, true);
  open();
  // Counted before the frames, so tasks left over from the start do not disturb the comparison.
  const size_t tasks = background_.running();
  settle();
  EXPECT_EQ(background_.running(), tasks) << "a task was started to hand the height back";
  // Several frames have been built, but the loop has not run since, so no report may have arrived
  // yet.
  EXPECT_TRUE(reported_.empty());
  EXPECT_GE(loop_.pending(), 1u);
  loop_.runPending();
  // Every report ran after the last build, so only the settled height shows.
  EXPECT_EQ(reported_, std::vector<int>{p_->height});
}

TEST_F(PanelTest, FramesSettleAndTheHeightIsReportedOnlyOnChange) {
  attach(0, true);
  open();
  EXPECT_EQ(p_->contentHeight, 0);

  // The first opening grows the scroll area from 1 pixel to the content.
  frame();
  EXPECT_TRUE(ctx_.wantsFrame()) << "an outside frame must be followed by one more";
  settle();
  EXPECT_GT(p_->contentHeight, 0);
  // The panel's count of follow-up frames still owed has run down to zero.
  EXPECT_EQ(p_->settle, 0);
  ASSERT_TRUE(runUntil([&] { return !reported_.empty(); })) << "onHeight never ran";
  drain();
  EXPECT_EQ(reported_.back(), p_->height) << "a stale height was reported last";
  // Neighbouring reports have to differ. The same height may come back later, after another one in
  // between.
  for (size_t i = 1; i < reported_.size(); i++) EXPECT_NE(reported_[i], reported_[i - 1]) << "reported twice";
  const size_t calls = reported_.size();

  // An outside frame with nothing changed: one follow-up, no report.
  frame();
  EXPECT_TRUE(ctx_.wantsFrame());
  frame();
  EXPECT_FALSE(ctx_.wantsFrame()) << "the follow-up frame asked for another";
  drain();
  EXPECT_EQ(reported_.size(), calls);

  // Content growing: three follow-up frames, then the new height once.
  const int before = p_->height;
  s_->notice.text = "通知";
  // The notice adds to the content, so the scroll area has to grow. The first frame still uses the
  // old measure, and the height is reported once, not for each of the five frames.
  EXPECT_EQ(settle(), 5) << "one outside frame, the measuring one, three follow-ups";
  drain();
  ASSERT_EQ(reported_.size(), calls + 1);
  EXPECT_GT(reported_.back(), before);
}

// A click that arrives between an outside frame and the follow-up the panel
// asked for lands in that follow-up; the frames still run until the window's
// height is that of the content the click brought, without further input.
TEST_F(PanelTest, AClickInARequestedFrameStillSettlesToTheNewHeight) {
  attach(0, true);
  open();
  settle();
  drain();
  const int before = p_->height;
  // A copy of the bounds, still valid for the click after the next frame has replaced the tree.
  const auto chip = labelled("高级");
  ASSERT_TRUE(chip);

  frame();  // an outside frame (a pointer move): the panel asks for one more
  ASSERT_TRUE(ctx_.wantsFrame());
  click(*chip);
  settle();
  drain();
  ASSERT_TRUE(s_->advanced);
  ASSERT_FALSE(reported_.empty());
  // The last report counts, because that is the height the window is left with.
  const int settled = reported_.back();
  EXPECT_GT(settled, before) << "the tabs never reached the window's height";

  // Another frame finds nothing left to catch up.
  frame();
  settle();
  drain();
  EXPECT_EQ(reported_.back(), settled) << "the height was still changing when the frames stopped";
}

TEST_F(PanelTest, ContentTallerThanTheLimitScrolls) {
  attach(0, true);
  open();
  s_->notice.text = "通知";
  settle();
  const int natural = p_->height;
  const float content = p_->contentHeight;
  // The content has to be taller than the limit set below, or nothing would be cut off.
  ASSERT_GT(content, 4);
  p_->maxContent = 4;
  settle();
  // Only the content shrinks; header and footer keep their size. Adding 0.5 before the cut to int
  // rounds to the nearest pixel: with 300 in all and 100.3 of content, 300 - 96.3 + 0.5 = 204.2
  // gives 204.
  EXPECT_EQ(p_->height, int(natural - (content - 4) + 0.5f));
  // More text inside a content area already at its limit must scroll and leave the panel's height
  // alone.
  s_->notice.text = "更长的通知";
  settle();
  EXPECT_EQ(p_->height, int(natural - (content - 4) + 0.5f)) << "the height grew past the limit";
  drain();
}

// Draws the panel for a simulated monitor into the build directory
// (panel_cairo.png, twice the DIP size) for people to look at.
TEST_F(PanelTest, RendersThroughCairo) {
  attach(0, true);
  // With a second monitor the title shows its menu mark, and the long notice below is in the
  // picture as well.
  attach(1);
  open();
  s_->advanced = true;
  s_->prefs.tab = "画面";
  s_->notice.text = "对比度写入失败：显示器没有回应";
  EXPECT_GT(renderPanel(*s_, "panel_cairo.png", 420).height, 100);
  drain();
}

// ---------------------------------------------------------------------------
// Assistive technology: the tree of each tab and requests through it
// ---------------------------------------------------------------------------

class PanelAccess : public PanelTest {
 protected:
  using Node = toolkit::AccessibleNode;
  using Role = Node::Role;
  // Short names for the action bits. A node's actions are the sum of these, so tests compare the
  // whole set.
  static constexpr uint8_t kInvoke = Node::kInvoke, kToggle = Node::kToggle, kSetValue = Node::kSetValue,
                           kSetText = Node::kSetText, kFocus = Node::kFocus;

  void openWritable() {
    with(kIdA, [](auto& st) { st.keepWrites = true; });
    attach(0, true);
    open();
    settle();
  }
  // The copy matters: the next frame replaces the tree.
  std::optional<Node> node(std::string_view label, Role role) const {
    for (const Node& a : ctx_.accessibility())
      if (a.label == label && a.role == role) return a;
    return std::nullopt;
  }
  // Ids belong to the tree, so they are looked up right before each request. A missing node is
  // recorded as a failure and gives 0.
  toolkit::Id id(std::string_view label, Role role) const {
    auto a = node(label, role);
    EXPECT_TRUE(a) << label;
    return a ? a->id : 0;
  }
  // The tab items in order, each checked to sit under the one tab list.
  std::vector<Node> tabItems() const {
    std::vector<Node> out;
    auto all = ctx_.accessibility();
    int list = -1;
    // `parent` is an index into this same list, and a parent comes before its children. The tab
    // list's position is therefore known by the time its tabs are reached.
    for (size_t i = 0; i < all.size(); i++) {
      if (all[i].role == Role::kTabList) {
        EXPECT_EQ(list, -1) << "one tab list";
        list = int(i);
      }
      if (all[i].role != Role::kTab) continue;
      EXPECT_EQ(all[i].parent, list) << all[i].label;
      out.push_back(all[i]);
    }
    return out;
  }
  std::vector<std::pair<uint8_t, int64_t>> brightnessWrites() {
    std::vector<std::pair<uint8_t, int64_t>> out;
    // 0x10 is the code of the brightness control in the MCCS command set that DDC/CI carries;
    // writes to other controls are skipped. The order is that of the writes.
    for (const auto& w : monitorFor(kIdA)->written())
      if (w.first == 0x10) out.push_back(w);
    return out;
  }
};

TEST_F(PanelAccess, InvokingAdvancedOpensTheTabsAndInvokingATabShowsIt) {
  openWritable();
  EXPECT_TRUE(tabItems().empty()) << "no tabs outside advanced mode";
  auto advanced = node("高级", Role::kButton);
  ASSERT_TRUE(advanced);
  EXPECT_TRUE(advanced->selectable);
  EXPECT_FALSE(advanced->selected);
  ASSERT_TRUE(ctx_.invoke(advanced->id));
  settle();
  EXPECT_TRUE(s_->advanced);
  EXPECT_TRUE(node("高级", Role::kButton)->selected);

  std::vector<Node> tabs = tabItems();
  ASSERT_EQ(tabs.size(), std::size(kTabItems));
  for (size_t i = 0; i < tabs.size(); i++) {
    EXPECT_EQ(tabs[i].label, labelOf(kTabItems[i].tab));
    EXPECT_EQ(tabs[i].actions, kInvoke | kFocus) << tabs[i].label;
    EXPECT_TRUE(tabs[i].selectable) << tabs[i].label;
    // Exactly the picture tab is selected, the one that turning advanced mode on goes to.
    EXPECT_EQ(tabs[i].selected, tabs[i].label == labelOf(Tab::kPicture)) << tabs[i].label;
  }
  for (const TabItem& t : kTabItems) {
    SCOPED_TRACE(labelOf(t.tab));
    ASSERT_TRUE(ctx_.invoke(id(labelOf(t.tab), Role::kTab)));
    settle();
    EXPECT_EQ(s_->currentTab(), t.tab);
    // Every tab is compared on each round, which also catches an earlier one that stays selected.
    for (const Node& tab : tabItems()) EXPECT_EQ(tab.selected, tab.label == labelOf(t.tab)) << tab.label;
  }
}

TEST_F(PanelAccess, TheTreeOfEachTabNamesItsControlsStatesAndActions) {
  openWritable();
  s_->advanced = true;
  struct Want {
    std::string_view tab;
    const char* label;
    Role role;
    uint8_t actions;
    bool selectable, selected, hasMenu;
  };
  // 更多 can be invoked but takes no keyboard focus, and with a single monitor the title offers no
  // action at all. Of the two modes only the current one is selected, though both are selectable.
  const Want wants[] = {
      {labelOf(Tab::kOverview), "亮度", Role::kSlider, kSetValue | kFocus, false, false, false},
      {labelOf(Tab::kOverview), "增大", Role::kButton, kInvoke | kFocus, false, false, false},
      {labelOf(Tab::kOverview), "日间", Role::kButton, kInvoke | kFocus, true, false, false},
      {labelOf(Tab::kOverview), "更多", Role::kGroup, kInvoke, false, false, true},
      {labelOf(Tab::kOverview), "当前显示器", Role::kGroup, 0, false, false, false},
      {labelOf(Tab::kPicture), "启用局域网遥控", Role::kSwitch, kInvoke | kToggle | kFocus, false, false, false},
      {labelOf(Tab::kPicture), "增加亮度快捷键", Role::kTextInput, kSetText | kFocus, false, false, false},
      {labelOf(Tab::kPicture), "亮度滚轮步长", Role::kSlider, kSetValue | kFocus, false, false, false},
      {labelOf(Tab::kModes), "1920 × 1080 · 60 Hz", Role::kButton, kInvoke | kFocus, true, true, false},
      {labelOf(Tab::kModes), "2560 × 1440 · 144 Hz", Role::kButton, kInvoke | kFocus, true, false, false},
  };
  for (const Want& w : wants) {
    SCOPED_TRACE(std::string(w.tab) + ": " + w.label);
    s_->prefs.tab = std::string(w.tab);
    settle();
    auto a = node(w.label, w.role);
    ASSERT_TRUE(a);
    // The whole set has to match, so an action too many fails just as a missing one does.
    EXPECT_EQ(a->actions, w.actions);
    EXPECT_EQ(a->focusable, (w.actions & kFocus) != 0);
    EXPECT_EQ(a->selectable, w.selectable);
    EXPECT_EQ(a->selected, w.selected);
    EXPECT_EQ(a->hasMenu, w.hasMenu);
    auto all = ctx_.accessibility();
    // Each parent's index is lower than the child's, so the first node can have only a negative
    // one, which marks the root.
    for (size_t i = 0; i < all.size(); i++) ASSERT_LT(all[i].parent, int(i)) << "listed depth first";
  }

  // The sliders' numbers and ranges: the monitor's 50 of 100, the wheel step of 1 to 25.
  s_->prefs.tab = std::string(labelOf(Tab::kOverview));
  settle();
  auto brightness = node("亮度", Role::kSlider);
  ASSERT_TRUE(brightness);
  EXPECT_EQ(brightness->number, 50);
  EXPECT_EQ(brightness->value, "50");
  EXPECT_EQ(brightness->minimum, 0);
  EXPECT_EQ(brightness->maximum, 100);
  EXPECT_EQ(brightness->smallChange, 1);
  EXPECT_EQ(brightness->largeChange, 10);
  s_->prefs.tab = std::string(labelOf(Tab::kPicture));
  settle();
  auto step = node("亮度滚轮步长", Role::kSlider);
  ASSERT_TRUE(step);
  // Compared with the setting itself and not a fixed number, so the default step can change
  // without touching this test.
  EXPECT_EQ(step->number, s_->prefs.wheelStep);
  EXPECT_EQ(step->minimum, 1);
  EXPECT_EQ(step->maximum, 25);
  EXPECT_EQ(step->smallChange, 1) << "a key moves one whole step, which the rounding keeps";
}

TEST_F(PanelAccess, SetValueOnTheBrightnessSliderReachesTheMonitor) {
  openWritable();
  struct Case {
    double requested;
    int64_t written;
  };
  // 150 is beyond the slider's maximum and is limited to 100; 12.4 is rounded to 12, as the
  // monitor takes whole numbers.
  for (const Case& c : {Case{70, 70}, Case{150, 100}, Case{12.4, 12}}) {
    SCOPED_TRACE(c.requested);
    ASSERT_TRUE(ctx_.setValue(id("亮度", Role::kSlider), c.requested));
    // The frames carry the request to the store, and draining lets the store write it to the
    // monitor. The second settle() below redraws the slider from the value the store holds
    // afterwards.
    settle();
    drain();
    ASSERT_FALSE(brightnessWrites().empty());
    EXPECT_EQ(brightnessWrites().back().second, c.written);
    settle();
    EXPECT_EQ(node("亮度", Role::kSlider)->number, double(c.written)) << "as the store left it";
  }
}

TEST_F(PanelAccess, RequestsOnThePictureTabGoWhereTheUsersInputGoes) {
  openWritable();
  s_->advanced = true;
  s_->prefs.tab = std::string(labelOf(Tab::kPicture));
  settle();
  // Cleared here so that the check below shows the new shortcut, and nothing before it, marking
  // the settings as changed.
  s_->dirty = false;
  ASSERT_TRUE(ctx_.setText(id("增加亮度快捷键", Role::kTextInput), "Ctrl+Shift+F1"));
  settle();
  EXPECT_EQ(s_->prefs.hotkeyUp, "Ctrl+Shift+F1");
  EXPECT_TRUE(s_->dirty);

  // The field is absent while the switch is off, which gives its appearance below a meaning.
  EXPECT_FALSE(node("显示器 IP 地址", Role::kTextInput));
  ASSERT_TRUE(ctx_.toggle(id("启用局域网遥控", Role::kSwitch)));
  settle();
  EXPECT_TRUE(s_->prefs.networkEnabled);
  EXPECT_TRUE(node("启用局域网遥控", Role::kSwitch)->on);
  EXPECT_TRUE(node("显示器 IP 地址", Role::kTextInput)) << "the address field comes with the switch";

  // A tab reached by focus and pressed by Enter, as by Tab and Enter.
  ASSERT_TRUE(ctx_.focus(id("分辨率", Role::kTab)));
  settle();
  EXPECT_TRUE(node("分辨率", Role::kTab)->focused);
  ctx_.feed(toolkit::InputEvent::keyPress(toolkit::Key::kEnter));
  settle();
  EXPECT_EQ(s_->currentTab(), Tab::kModes);
}

}  // namespace
}  // namespace app

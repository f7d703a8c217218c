// The panel frame on a simulated Windows: header and its menus, tab row,
// content area, footer, and the settling and height reporting of `view`.
#include "app/panel.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/store_fixture.h"
#include "platform/canvas_cairo.h"
#include "support/fake_menu.h"
#include "ui/palette.h"
#include "ui/toolkit/canvas_recording.h"

namespace app {
namespace {

class PanelTest : public StoreTest {
 protected:
  // Height reports still queued run while the panel and what they report to
  // exist; the store fixture's own drain comes after they are gone.
  ~PanelTest() override {
    if (s) drain();
  }

  void open() {
    start();
    drain();
    p.emplace(*s);
    p->onHeight = [this](int h) {
      EXPECT_FALSE(building) << "onHeight ran inside a build";
      reported.push_back(h);
    };
    p->openURI = [this](const std::string& uri) { opened.push_back(uri); };
    p->quit = [this] { quits++; };
  }

  // One frame; a menu it opened is shown to the fake presenter.
  void frame() {
    ctx.BeginFrame({400, 900, time += 0.016});
    building = true;
    p->view(ctx);
    building = false;
    base::Error err = ctx.EndFrame();
    ASSERT_FALSE(err) << err.message();
    if (ctx.menuPending()) ctx.PresentMenu(menu);
  }

  // Frames until the panel asks for no more; returns how many were built.
  int settle() {
    int n = 0;
    do {
      frame();
      n++;
    } while (ctx.wantsFrame() && n < 50);
    EXPECT_LT(n, 50) << "the panel never settled";
    return n;
  }

  void click(toolkit::Rect r) {
    float x = r.x + r.w / 2, y = r.y + r.h / 2;
    ctx.Feed(toolkit::InputEvent::Move(x, y));
    ctx.Feed(toolkit::InputEvent::Down(x, y));
    ctx.Feed(toolkit::InputEvent::Up(x, y));
  }

  std::optional<toolkit::Rect> labelled(std::string_view label) const {
    for (const toolkit::AccessibleNode& a : ctx.accessibility())
      if (a.label == label) return a.bounds;
    return std::nullopt;
  }
  const toolkit::DrawCommand* text(std::string_view t) const {
    for (const toolkit::DrawCommand& c : ctx.commands())
      if (c.kind == toolkit::DrawCommand::Kind::Text && c.text == t) return &c;
    return nullptr;
  }
  // Clicks the element labelled `label` (or showing text `label`) and builds
  // the frames that deliver the click and a menu choice.
  void press(std::string_view label) {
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

  toolkit::Context ctx{toolkit::FixedMetrics};
  fake::MenuPresenter menu;
  std::optional<panel> p;
  double time = 0;
  bool building = false;
  std::vector<int> reported;
  std::vector<std::string> opened;
  int quits = 0;
};

TEST_F(PanelTest, FooterStatusFollowsTheFirstRuleThatHolds) {
  attach(0, true);
  open();
  ASSERT_TRUE(s->ddc) << "the fake monitor should have given a channel";
  auto channel = s->ddc;
  auto link = std::make_shared<const mitv::Link>(mitv::New("192.168.1.20"));
  constexpr toolkit::Color green = toolkit::Color::Hex(0x34c759ff), amber = toolkit::Color::Hex(0xffcc00ff);
  struct Case {
    const char* name;
    bool link, ddc, detecting;
    const char* text;
    toolkit::Color dot;
  };
  const Case cases[] = {
      {"both", true, true, false, "已连接 · 局域网 + DDC/CI", green},
      {"both while detecting", true, true, true, "已连接 · 局域网 + DDC/CI", green},
      {"LAN only while probing", true, false, true, "已通过局域网连接 · 澎湃 OS 遥控", green},
      {"DDC/CI only", false, true, false, "已通过 DDC/CI 连接", green},
      {"detecting", false, false, true, "正在检测显示器…", amber},
      {"nothing", false, false, false, "", {}},
  };
  for (const Case& c : cases) {
    s->link = c.link ? link : nullptr;
    s->ddc = c.ddc ? channel : nullptr;
    s->detecting = c.detecting;
    footerStatus st = statusOf(*s);
    EXPECT_EQ(st.text, c.text) << c.name;
    if (*c.text) {
      EXPECT_EQ(st.dot, c.dot) << c.name;
    }
    EXPECT_EQ(st.spinner, c.detecting) << c.name;

    settle();
    if (*c.text) {
      EXPECT_TRUE(text(c.text)) << c.name << ": footer text not drawn";
    }
    bool spinner = false;
    for (const toolkit::AccessibleNode& a : ctx.accessibility())
      if (a.role == toolkit::AccessibleNode::Role::Spinner) spinner = true;
    EXPECT_EQ(spinner, c.detecting) << c.name;
  }
  s->detecting = false;
  s->ddc = channel;
  s->link = nullptr;
}

TEST_F(PanelTest, NoMonitorShowsThePlaceholderAndNoMenu) {
  open();
  settle();
  EXPECT_TRUE(text("未检测到显示器"));
  EXPECT_TRUE(text("本地显示器控制"));
  ASSERT_TRUE(labelled("当前显示器"));
  EXPECT_FALSE(labelled("选择显示器"));
  press("当前显示器");
  EXPECT_EQ(menu.shown, 0);
}

TEST_F(PanelTest, CaptionJoinsConnectionAndMode) {
  attach(0, true);
  open();
  s->monitor.Connection = "DisplayPort";
  s->current = {.Width = 2560, .Height = 1440, .RefreshRate = 144};
  s->hasCurrent = true;
  EXPECT_EQ(p->caption(), "DisplayPort · 2560 × 1440 · 144 Hz");
  s->current.RefreshRate = 0;
  EXPECT_EQ(p->caption(), "DisplayPort · 2560 × 1440");
  s->hasCurrent = false;
  s->monitor.Connection = "HDMI";
  EXPECT_EQ(p->caption(), "HDMI");
  s->monitor.Connection.clear();
  EXPECT_EQ(p->caption(), "本地显示器控制");
}

TEST_F(PanelTest, MonitorPickerListsAndSelectsThroughTheStore) {
  attach(0, true);
  attach(1);
  open();
  ASSERT_EQ(s->monitors.size(), 2u);
  const std::string first = s->monitor.ID();
  settle();
  EXPECT_TRUE(text(s->monitor.Name + " ▾")) << "the title should end in the menu mark";

  menu.choice = -1;
  press("选择显示器");
  ASSERT_EQ(menu.shown, 1);
  ASSERT_EQ(menu.items.size(), 2u);
  for (size_t i = 0; i < 2; i++) {
    const display::Monitor& m = s->monitors[i];
    std::string want = std::to_string(i + 1) + " · " + m.Name;
    if (!m.Connection.empty()) want += " · " + m.Connection;
    EXPECT_EQ(menu.items[i].label, want);
    EXPECT_EQ(menu.items[i].kind, toolkit::MenuItem::Kind::Check);
    EXPECT_EQ(menu.items[i].checked, m.ID() == first) << want;
  }

  const size_t other = s->monitors[0].ID() == first ? 1 : 0;
  const std::string otherId = s->monitors[other].ID();
  menu.choice = int(other);
  press("选择显示器");
  drain();
  EXPECT_EQ(s->monitor.ID(), otherId);

  // Choosing the checked one selects it again: the store starts over with it.
  const uint64_t before = s->generation;
  menu.choice = int(other);
  press("选择显示器");
  drain();
  EXPECT_EQ(s->monitor.ID(), otherId);
  EXPECT_GT(s->generation, before) << "the selected monitor was not selected again";
}

TEST_F(PanelTest, MoreMenuItemsAndActions) {
  attach(0, true);
  open();
  settle();
  menu.choice = -1;
  press("更多");
  using K = toolkit::MenuItem::Kind;
  const std::vector<toolkit::MenuItem> want = {
      {K::Item, "重新检测显示器"},     {K::Item, "打开系统显示器设置…"}, {K::Check, "登录时启动", false},
      {K::Separator, ""},               {K::Item, "立即熄屏"},             {K::Item, "退出 Vexo"},
  };
  EXPECT_EQ(menu.items, want);

  menu.choice = 1;
  press("更多");
  EXPECT_EQ(opened, std::vector<std::string>{"ms-settings:display"});

  menu.choice = 2;
  press("更多");
  EXPECT_TRUE(login);
  EXPECT_TRUE(s->launchAtLogin);
  menu.choice = -1;
  press("更多");
  EXPECT_TRUE(menu.items[2].checked) << "the login item should be checked while launching at login";

  menu.choice = 5;
  press("更多");
  EXPECT_EQ(quits, 1);

  const uint64_t before = s->generation;
  menu.choice = 0;
  press("更多");
  drain();
  EXPECT_GT(s->generation, before) << "re-detect did not run detect";
}

TEST_F(PanelTest, AdvancedModeOffersTheTabs) {
  attach(0, true);
  open();
  s->prefs.Tab = "分辨率";
  settle();
  EXPECT_FALSE(labelled("分辨率")) << "tabs shown outside advanced mode";
  EXPECT_FALSE(text("分辨率")) << "a section title outside advanced mode";

  press("高级");
  EXPECT_TRUE(s->advanced);
  EXPECT_EQ(s->prefs.Tab, "画面");
  EXPECT_TRUE(s->dirty);
  for (const tabItem& t : tabItems) EXPECT_TRUE(labelled(t.label)) << t.label;
  EXPECT_TRUE(text("画面")) << "the picture tab's section title";

  // Turning it off keeps the tab.
  s->dirty = false;
  press("高级");
  EXPECT_FALSE(s->advanced);
  EXPECT_EQ(s->prefs.Tab, "画面");
  EXPECT_FALSE(labelled("概览"));
}

TEST_F(PanelTest, SwitchingTabsClearsTheNotice) {
  attach(0, true);
  open();
  s->advanced = true;
  s->prefs.Tab = "不存在";
  s->notice = "亮度写入失败";
  settle();
  s->dirty = false;
  EXPECT_TRUE(text("亮度写入失败"));
  EXPECT_FALSE(text("概览")) << "an unknown tab shows the overview without a title";

  // The selected tab (the first, for an unknown label) does nothing.
  press("概览");
  EXPECT_FALSE(s->dirty);
  EXPECT_EQ(s->notice, "亮度写入失败");
  EXPECT_EQ(s->prefs.Tab, "不存在");

  press("屏幕时间");
  EXPECT_EQ(s->prefs.Tab, "屏幕时间");
  EXPECT_TRUE(s->dirty);
  EXPECT_EQ(s->notice, "");
  EXPECT_FALSE(text("亮度写入失败"));
  EXPECT_TRUE(text("屏幕时间"));
}

TEST_F(PanelTest, FramesSettleAndTheHeightIsReportedOnlyOnChange) {
  attach(0, true);
  open();
  EXPECT_EQ(p->contentHeight, 0);

  // The first opening grows the scroll area from 1 pixel to the content.
  frame();
  EXPECT_TRUE(ctx.wantsFrame()) << "an outside frame must be followed by one more";
  settle();
  EXPECT_GT(p->contentHeight, 0);
  EXPECT_EQ(p->settle, 0);
  ASSERT_TRUE(runUntil([&] { return !reported.empty(); })) << "onHeight never ran";
  drain();
  EXPECT_EQ(reported.back(), p->height) << "a stale height was reported last";
  for (size_t i = 1; i < reported.size(); i++) EXPECT_NE(reported[i], reported[i - 1]) << "reported twice";
  const size_t calls = reported.size();

  // An outside frame with nothing changed: one follow-up, no report.
  frame();
  EXPECT_TRUE(ctx.wantsFrame());
  frame();
  EXPECT_FALSE(ctx.wantsFrame()) << "the follow-up frame asked for another";
  drain();
  EXPECT_EQ(reported.size(), calls);

  // Content growing: three follow-up frames, then the new height once.
  const int before = p->height;
  s->notice = "通知";
  EXPECT_EQ(settle(), 5) << "one outside frame, the measuring one, three follow-ups";
  drain();
  ASSERT_EQ(reported.size(), calls + 1);
  EXPECT_GT(reported.back(), before);
}

TEST_F(PanelTest, ContentTallerThanTheLimitScrolls) {
  attach(0, true);
  open();
  s->notice = "通知";
  settle();
  const int natural = p->height;
  const float content = p->contentHeight;
  ASSERT_GT(content, 4);
  p->maxContent = 4;
  settle();
  EXPECT_EQ(p->height, int(natural - (content - 4) + 0.5f));
  s->notice = "更长的通知";
  settle();
  EXPECT_EQ(p->height, int(natural - (content - 4) + 0.5f)) << "the height grew past the limit";
  drain();
}

// Draws the panel for a simulated monitor into the build directory
// (panel_cairo.png, twice the DIP size) for people to look at.
TEST_F(PanelTest, RendersThroughCairo) {
  attach(0, true);
  attach(1);
  open();
  s->advanced = true;
  s->prefs.Tab = "画面";
  s->notice = "对比度写入失败：显示器没有回应";
  constexpr float kW = 380, kH = 420, kScale = 2;
  platform::CairoCanvas canvas(int(kW * kScale), int(kH * kScale), kScale);
  toolkit::Context cairoCtx(canvas.Measurer());
  panel view(*s);
  for (int i = 0; i < 10; i++) {
    cairoCtx.BeginFrame({kW, kH, 0.3 + i * 0.016});
    cairoCtx.Root().Padding(toolkit::Edges{10, 10, 10, 10});
    view.view(cairoCtx);
    base::Error err = cairoCtx.EndFrame();
    ASSERT_FALSE(err) << err.message();
    if (!cairoCtx.wantsFrame()) break;
  }
  canvas.Clear(toolkit::Color::Hex(0x5a6470ff));
  canvas.Draw(cairoCtx.commands());
  base::Error png = canvas.WritePng(std::string(VEXO_APP_TEST_OUTPUT) + "/panel_cairo.png");
  ASSERT_FALSE(png) << png.message();
  EXPECT_GT(view.height, 100);
  drain();
}

}  // namespace
}  // namespace app

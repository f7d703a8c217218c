/*
 * Builds the flyout anew on each call of view: a header with the monitor's name and menus, the tab
 * bar in advanced mode, the chosen tab in a scroll area, and a status line. State is read from the
 * store `s`, and clicks write to it or call its operations. Sizes are known only from the previous
 * layout, so content() and view() store what they measured and request further frames until it
 * settles. A changed overall height is passed to onHeight later, outside the build.
 */
#include "app/panel.h"

#include <algorithm>
#include <vector>

#include "app/tabs.h"
#include "ui/icons.h"
#include "ui/palette.h"
#include "ui/widgets.h"

namespace app {

// The label is also the tab's identity: a click stores it in prefs.Tab and content() finds the
// view by it, so changing a label changes what a stored value matches. The first entry is the one
// shown when advanced mode is off or no label matches.
const tabItem tabItems[4] = {
    {"概览", "display", overview},
    {"画面", "sliders", picture},
    {"分辨率", "aspect", modes},
    {"屏幕时间", "chart", activity},
};

namespace {

constexpr toolkit::Color kGreen = toolkit::Color::Hex(0x34c759ff);
constexpr toolkit::Color kAmber = toolkit::Color::Hex(0xffcc00ff);
constexpr toolkit::Color kClear = toolkit::Color::Hex(0x00000000);

}  // namespace

// The cases run from most to least specific, so a link together with DDC has to be tested before
// either alone. A connection outranks detection for text and dot, yet the spinner flag stays set,
// so the footer can show both. With no connection and no detection the text stays empty, which
// footer() takes as nothing to show.
footerStatus statusOf(const store& s) {
  footerStatus st;
  st.spinner = s.detectingAny();
  if (s.link && s.ddc) {
    st.text = "已连接 · 局域网 + DDC/CI";
    st.dot = kGreen;
  } else if (s.link) {
    st.text = "已通过局域网连接 · 澎湃 OS 遥控";
    st.dot = kGreen;
  } else if (s.ddc) {
    st.text = "已通过 DDC/CI 连接";
    st.dot = kGreen;
  } else if (st.spinner) {
    st.text = "正在检测显示器…";
    st.dot = kAmber;
  }
  return st;
}

void panel::view(toolkit::Context& ctx) {
  ctx.SetTheme(ui::panelTheme());
  ctx.Root().Background(kClear);
  const bool translucent = glass && !(highContrast && highContrast());

  toolkit::El column = ctx.BeginColumn().Width(360).TextColor(ui::textColor).FontSize(12);
  toolkit::El card = ctx.BeginColumn()
                    .Padding(toolkit::Edges{0, 14, 0, 14})
                    .Radius(24)
                    .Border(0.9f, toolkit::Color::Hex(0xeafbff47))
                    .Clip();
  if (translucent) {
    card.Gradient(155, toolkit::Color::Hex(0x1e2e3fa3), toolkit::Color::Hex(0x0d1829c2));
  } else {
    card.Gradient(155, ui::backdropTop, ui::backdropBottom);
  }
  if (glassLight) {
    // The paint callback holds its own copy of the function, so it does not reach back into the
    // panel when it runs.
    auto light = glassLight;
    card.Paint([light, translucent](toolkit::Painter& p, toolkit::Rect box) { light(p, box, translucent); });
  }
  header(ctx);
  if (s.advanced) tabs(ctx);
  content(ctx);
  footer(ctx);
  ctx.End();
  ctx.End();

  // Measurements read during a build are those of the previous layout: a
  // frame nobody asked the panel for is followed by one more, so they catch up.
  if (!ownFrame) settle = std::max(settle, 1);
  // `settle` counts the frames still to request, and `ownFrame` marks the next build as one the
  // panel requested. An outside frame with settle 0 is raised to 1, requests one frame and leaves
  // 0; that frame then requests none, which ends the chain. When content() sets 3, three more
  // frames follow.
  ownFrame = settle > 0;
  if (ownFrame) {
    settle--;
    ctx.RequestFrame();
  }

  // Adding a half before the cast rounds to the nearest pixel, so 431.6 becomes 432. A height of 0
  // is skipped because it is no usable measurement.
  const int h = int(column.Bounds().h + 0.5f);
  if (h > 0 && h != height) {
    height = h;
    if (onHeight) {
      // The shell resizes the window, which must not happen inside a build:
      // a task hands the call back to the main thread after this build.
      // Tasks of successive changes may arrive in any order, so each one
      // reports the height as it is then, and only when not yet reported.
      platform::Dispatcher* dispatch = &s.dispatch;
      s.env.background.Go([this, dispatch] { dispatch->RunOnMain([this] { reportHeight(); }); });
    }
  }
}

// If the height goes to 400 and then 420 before either task has run, the first task reports 420
// and the second finds it already reported and returns. The value is recorded before the call, so
// a nested call for the same height ends at the check.
void panel::reportHeight() {
  if (height == reportedHeight || !onHeight) return;
  reportedHeight = height;
  onHeight(height);
}

std::string panel::caption() const {
  std::vector<std::string> parts;
  if (!s.monitor.Connection.empty()) parts.push_back(s.monitor.Connection);
  if (s.hasCurrent) {
    parts.push_back(s.current.Title());
    if (s.current.RefreshRate > 0) parts.push_back(std::to_string(s.current.RefreshRate) + " Hz");
  }
  if (parts.empty()) return "本地显示器控制";
  std::string out;
  for (const std::string& p : parts) {
    if (!out.empty()) out += " · ";
    out += p;
  }
  return out;
}

void panel::monitorMenu(toolkit::MenuBuilder& m) {
  const std::string selected = s.monitor.ID();
  int n = 0;
  for (const display::Monitor& mon : s.monitors) {
    std::string label = std::to_string(++n) + " · " + mon.Name;
    if (!mon.Connection.empty()) label += " · " + mon.Connection;
    // Copied into the callback, because the click comes after this loop and `mon` is gone by then.
    const std::string id = mon.ID();
    m.Check(label, id == selected, [this, id] { s.selectMonitor(id); });
  }
}

void panel::moreMenu(toolkit::MenuBuilder& m) {
  m.Item("重新检测显示器", [this] { s.detect(); });
  m.Item("打开系统显示器设置…", [this] {
    if (openURI) openURI("ms-settings:display");
  });
  m.Check("登录时启动", s.launchAtLogin, [this] { s.toggleLaunchAtLogin(); });
  m.Separator();
  m.Item("立即熄屏", [this] { s.sleepDisplay(); });
  m.Item("退出 Vexo", [this] {
    if (quit) quit();
  });
}

void panel::header(toolkit::Context& ctx) {
  ctx.BeginRow().Gap(8).Padding(toolkit::Edges{16, 0, 14, 0}).Align(toolkit::Align::Center);

  ctx.BeginBox().Size(34, 34).Center();
  ui::icon(ctx, "display").FontSize(16).TextColor(toolkit::Color::Hex(0xdffffdff));
  ctx.End();

  const bool several = s.monitors.size() > 1;
  toolkit::El name = ctx.BeginColumn().Gap(4).Grow().MinWidth(0);
  name.Label(several ? "选择显示器" : "当前显示器").Tooltip(s.monitor.Name);
  if (several) name.Cursor(toolkit::Cursor::Hand).Menu([this](toolkit::MenuBuilder& m) { monitorMenu(m); });
  std::string title = s.monitor.Name.empty() ? "未检测到显示器" : s.monitor.Name;
  if (several) title += " ▾";
  ctx.Text(title).FontSize(15).FontWeight(600).LetterSpacing(-0.2f).SingleLine();
  ctx.Text(caption()).FontSize(10).FontWeight(500).TextColor(ui::mutedColor);
  ctx.End();

  ctx.Key("advanced");
  if (ui::chipText(ctx, "高级", s.advanced)) {
    // The header is built before the tabs and the content, so the switch already takes effect in
    // this build. Turning it on opens the picture tab; turning it off leaves the stored tab alone,
    // as content() then shows the first one anyway.
    s.advanced = !s.advanced;
    if (s.advanced) {
      s.prefs.Tab = "画面";
      s.dirty = true;
    }
  }

  ctx.BeginBox()
      .Size(24, 30)
      .Center()
      .TextColor(ui::mutedColor)
      .Label("更多")
      .Cursor(toolkit::Cursor::Hand)
      .Menu([this](toolkit::MenuBuilder& m) { moreMenu(m); });
  ui::icon(ctx, "ellipsis").FontSize(16);
  ctx.End();

  ctx.End();
}

void panel::tabs(toolkit::Context& ctx) {
  // Taken once before the loop, so the whole row is drawn with one selection even if a click
  // changes prefs.Tab midway. content() asks the store again afterwards.
  const std::string current = s.currentTab();
  ctx.BeginRow()
      .Gap(4)
      .Padding(4)
      .Margin(toolkit::Edges{0, 0, 12, 0})
      .Radius(16)
      .Background(toolkit::Color::Hex(0x08142433))
      .Border(0.7f, ui::hairline);
  for (const tabItem& t : tabItems) {
    const bool selected = t.label == current;
    ctx.Key(t.label);
    toolkit::El tab = ctx.BeginBox()
                     .Grow()
                     .Height(34)
                     .Radius(9)
                     .Center()
                     .Tooltip(std::string(t.label))
                     .Label(std::string(t.label))
                     .Cursor(toolkit::Cursor::Hand);
    if (selected) {
      tab.Background(ui::accent.scaled(0.2f)).TextColor(ui::accent);
    } else {
      tab.TextColor(ui::mutedColor);
    }
    ui::icon(ctx, t.icon).FontSize(16);
    ctx.End();
    if (tab.Clicked() && !selected) {
      s.prefs.Tab = std::string(t.label);
      s.dirty = true;
      // A notice belongs to the tab it arose in and would otherwise stay visible below the new
      // one.
      s.notice.clear();
    }
  }
  ctx.End();
}

void panel::content(toolkit::Context& ctx) {
  ctx.Key("content");
  // Uses the height measured in an earlier build, at least 1 and at most maxContent; taller
  // content scrolls.
  ctx.BeginScroll().Height(std::max(1.0f, std::min(maxContent, contentHeight)));
  toolkit::El column = ctx.BeginColumn().Gap(12).Padding(toolkit::Edges{0, 0, 4, 0});

  const std::string t = s.advanced ? s.currentTab() : std::string(tabItems[0].label);
  if (t != tabItems[0].label) ui::sectionTitle(ctx, t);
  const tabItem* shown = &tabItems[0];
  for (const tabItem& item : tabItems)
    if (item.label == t) shown = &item;
  shown->view(s, ctx);
  if (!s.notice.empty()) ctx.Text(s.notice).FontSize(11).TextColor(ui::mutedColor);

  ctx.End();
  ctx.End();

  const float h = column.Bounds().h;
  // The scroll area above was sized with the old height, so a change needs further builds before
  // the area, the card and the reported window height agree.
  if (h > 0 && h != contentHeight) {
    contentHeight = h;
    settle = 3;
    ctx.RequestFrame();
  }
}

void panel::footer(toolkit::Context& ctx) {
  const footerStatus st = statusOf(s);
  if (st.text.empty()) {
    // Keeps some space below the content when there is no status line.
    ctx.BeginBox().Height(12);
    ctx.End();
    return;
  }
  ctx.BeginRow().Gap(6).Padding(toolkit::Edges{12, 0, 12, 0});
  ctx.BeginBox().Size(6, 6).Radius(3).Background(st.dot);
  ctx.End();
  ctx.Text(st.text).FontSize(10).TextColor(ui::mutedColor).Grow();
  if (st.spinner) ctx.Spinner().Size(12, 12);
  ctx.End();
}

}  // namespace app

#include "app/panel/panel.h"

#include <algorithm>
#include <vector>

#include "app/panel/tabs.h"
#include "base/strings.h"
#include "ui/glass_light.h"
#include "ui/icons.h"
#include "ui/palette.h"
#include "ui/widgets.h"

namespace app {

const TabItem kTabItems[std::size(kTabNames)] = {
    {Tab::kOverview, "display", overview},
    {Tab::kPicture, "sliders", picture},
    {Tab::kModes, "aspect", modes},
    {Tab::kActivity, "chart", activity},
};

namespace {

constexpr toolkit::Color kGreen = toolkit::Color::hex(0x34c759ff);
constexpr toolkit::Color kAmber = toolkit::Color::hex(0xffcc00ff);
constexpr toolkit::Color kClear = toolkit::Color::hex(0x00000000);

// A switched mode asks to be kept while it counts down to going back.
void keepPrompt(Store& s, toolkit::Context& ctx) {
  bool keep = false, revert = false;
  ctx.key("keep-prompt");
  ui::beginCard(ctx).label("保留此显示模式？").margin(toolkit::Edges{8, 0, 0, 0});
  ctx.beginRow().gap(8).align(toolkit::Align::kCenter);
  ctx.beginColumn().gap(2).grow().minWidth(0);
  ctx.text("保留此显示模式？").fontSize(12).fontWeight(600);
  ctx.text(base::sprintf("%lld 秒后还原", static_cast<long long>(s.keepSecondsLeft())))
      .fontSize(10)
      .tabular()
      .textColor(ui::kMutedColor);
  ctx.end();
  ctx.key("keep");
  keep = ui::chipText(ctx, "保留", true);
  ctx.key("revert");
  revert = ui::chipText(ctx, "还原", false);
  ctx.end();
  ctx.end();
  // After the card, so that the whole build shows one state.
  if (keep) s.keepMode();
  if (revert) s.revertMode();
}

}  // namespace

FooterStatus statusOf(const Store& s) {
  FooterStatus st;
  st.spinner = s.detectingAny();
  if (s.lan.link && s.shown().ddc) {
    st.text = "已连接 · 局域网 + DDC/CI";
    st.dot = kGreen;
  } else if (s.lan.link) {
    st.text = "已通过局域网连接 · 澎湃 OS 遥控";
    st.dot = kGreen;
  } else if (s.shown().ddc) {
    st.text = "已通过 DDC/CI 连接";
    st.dot = kGreen;
  } else if (st.spinner) {
    st.text = "正在检测显示器…";
    st.dot = kAmber;
  }
  return st;
}

void Panel::windowOpened() {
  measured = false;
  ownFrame = false;
}

void Panel::view(toolkit::Context& ctx) {
  outdated = false;
  ctx.setTheme(ui::panelTheme());
  ctx.root().background(kClear);
  const bool translucent = glass && !(highContrast && highContrast());

  toolkit::El column = ctx.beginColumn().width(360).textColor(ui::kTextColor).fontSize(12);
  toolkit::El card = ctx.beginColumn()
                         .padding(toolkit::Edges{0, 14, 0, 14})
                         .radius(ui::kCardRadius)
                         .border(0.9f, toolkit::Color::hex(0xeafbff47))
                         .clip();
  if (translucent) {
    card.gradient(155, toolkit::Color::hex(0x1e2e3fa3), toolkit::Color::hex(0x0d1829c2));
  } else {
    card.gradient(155, ui::kBackdropTop, ui::kBackdropBottom);
  }
  // The light is the same with either look.
  card.paint([](toolkit::Painter& p, toolkit::Rect box) { ui::drawGlassLight(p, box); });
  header(ctx);
  if (s.advanced) tabs(ctx);
  content(ctx);
  // Below the scrolling content, so that a long mode list never hides it.
  if (s.modes.keepPrompt && s.modes.keepPrompt->listed) keepPrompt(s, ctx);
  footer(ctx);
  ctx.end();
  ctx.end();

  // Measurements read during a build are those of the previous layout: a
  // frame nobody asked the panel for is followed by one more, so they catch up.
  // So is one that delivers input, even when the panel asked for it: a click
  // that changes the content lands in whatever frame comes next.
  if (!ownFrame || ctx.frameHasInput()) settle = std::max(settle, 1);
  ownFrame = settle > 0;
  if (ownFrame) {
    settle--;
    ctx.requestFrame();
  }

  const int h = int(column.bounds().h + 0.5f);
  if (h > 0) measured = true;
  if (h > 0 && h != height) {
    height = h;
    if (onHeight) {
      // The shell resizes the window, which must not happen inside a build:
      // the report is posted to run after it. Posts of successive changes
      // each report the height as it is by then, and only when not yet
      // reported.
      s.dispatch.post([this] { reportHeight(); });
    }
  }
}

void Panel::reportHeight() {
  if (height == reportedHeight || !onHeight) return;
  reportedHeight = height;
  onHeight(height);
}

std::string Panel::caption() const {
  std::vector<std::string> parts;
  if (!s.monitor.connection.empty()) parts.push_back(s.monitor.connection);
  if (s.monitor.hdr) parts.push_back("HDR");
  if (s.modes.hasCurrent) {
    parts.push_back(s.modes.current.title());
    if (s.modes.current.refreshRate > 0) parts.push_back(std::to_string(s.modes.current.refreshRate) + " Hz");
  }
  if (parts.empty()) return "本地显示器控制";
  std::string out;
  for (const std::string& p : parts) {
    if (!out.empty()) out += " · ";
    out += p;
  }
  return out;
}

void Panel::monitorMenu(toolkit::MenuBuilder& m) {
  const std::string selected = s.monitor.id();
  int n = 0;
  for (const display::Monitor& mon : s.monitors) {
    std::string label = std::to_string(++n) + " · " + mon.name;
    if (!mon.connection.empty()) label += " · " + mon.connection;
    const std::string id = mon.id();
    m.check(label, id == selected, [this, id] { s.selectMonitor(id); });
  }
}

void Panel::moreMenu(toolkit::MenuBuilder& m) {
  m.item("重新检测显示器", [this] { s.detect(); });
  m.item("打开系统显示器设置…", [this] {
    if (!openDisplaySettings) return;
    if (base::Error err = openDisplaySettings(); err.failed())
      s.notice.set(NoticeKind::kDisplaySettings, "无法打开系统显示器设置：" + err.message());
  });
  m.check("登录时启动", s.launchAtLogin, [this] { s.toggleLaunchAtLogin(); });
  m.separator();
  m.item("立即熄屏", [this] { s.sleepDisplay(); });
  m.item("退出 Vexo", [this] {
    if (quit) quit();
  });
}

void Panel::header(toolkit::Context& ctx) {
  ctx.beginRow().gap(8).padding(toolkit::Edges{16, 0, 14, 0}).align(toolkit::Align::kCenter);

  ctx.beginBox().size(34, 34).center();
  ui::icon(ctx, "display").fontSize(16).textColor(toolkit::Color::hex(0xdffffdff));
  ctx.end();

  const bool several = s.monitors.size() > 1;
  toolkit::El name = ctx.beginColumn().gap(4).grow().minWidth(0);
  name.label(several ? "选择显示器" : "当前显示器").tooltip(s.monitor.name);
  if (several) name.cursor(toolkit::Cursor::kHand).menu([this](toolkit::MenuBuilder& m) { monitorMenu(m); });
  std::string title = s.monitor.name.empty() ? "未检测到显示器" : s.monitor.name;
  if (several) title += " ▾";
  ctx.text(title).fontSize(15).fontWeight(600).letterSpacing(-0.2f).singleLine();
  ctx.text(caption()).fontSize(10).fontWeight(500).textColor(ui::kMutedColor);
  ctx.end();

  ctx.key("advanced");
  if (ui::choiceChip(ctx, "高级", s.advanced)) {
    s.advanced = !s.advanced;
    // The click may have landed in a follow-up frame: measure what it shows.
    settle = std::max(settle, 1);
    if (s.advanced) s.showTab(Tab::kPicture);
  }

  ctx.beginBox()
      .size(24, 30)
      .center()
      .textColor(ui::kMutedColor)
      .label("更多")
      .cursor(toolkit::Cursor::kHand)
      .menu([this](toolkit::MenuBuilder& m) { moreMenu(m); });
  ui::icon(ctx, "ellipsis").fontSize(16);
  ctx.end();

  ctx.end();
}

void Panel::tabs(toolkit::Context& ctx) {
  const Tab current = s.currentTab();
  ctx.beginRow()
      .gap(4)
      .padding(4)
      .margin(toolkit::Edges{0, 0, 12, 0})
      .radius(16)
      .background(toolkit::Color::hex(0x08142433))
      .border(0.7f, ui::kHairline)
      .tabList();
  for (const TabItem& t : kTabItems) {
    const bool selected = t.tab == current;
    const std::string label(labelOf(t.tab));
    ctx.key(label);
    toolkit::El tab = ctx.beginBox()
                          .grow()
                          .height(34)
                          .radius(9)
                          .center()
                          .tooltip(label)
                          .label(label)
                          .cursor(toolkit::Cursor::kHand)
                          .tab(selected);
    if (selected) {
      tab.background(ui::kAccent.scaled(0.2f)).textColor(ui::kAccent);
    } else {
      tab.textColor(ui::kMutedColor);
    }
    ui::icon(ctx, t.icon).fontSize(16);
    ctx.end();
    if (tab.clicked() && !selected) {
      s.showTab(t.tab);
      settle = std::max(settle, 1);
      s.notice.clear();
    }
  }
  ctx.end();
}

void Panel::content(toolkit::Context& ctx) {
  ctx.key("content");
  const float scroll = std::max(1.0f, std::min(maxContent, contentHeight));
  const float laidOutScroll = builtScroll;  // what the layout measured below was made with
  builtScroll = scroll;
  ctx.beginScroll().height(scroll);
  toolkit::El column = ctx.beginColumn().gap(12).padding(toolkit::Edges{0, 0, 4, 0});

  const Tab t = s.advanced ? s.currentTab() : kTabItems[0].tab;
  if (t != kTabItems[0].tab) ui::sectionTitle(ctx, labelOf(t));
  const TabItem* shown = &kTabItems[0];
  for (const TabItem& item : kTabItems)
    if (item.tab == t) shown = &item;
  shown->view(s, ctx);
  if (!s.notice.empty()) ctx.text(s.notice.text).fontSize(11).textColor(ui::kMutedColor);

  ctx.end();
  ctx.end();

  const float h = column.bounds().h;
  // That layout was final only if its scroll area already had the height
  // its content asks for.
  if (h > 0 && std::max(1.0f, std::min(maxContent, h)) != laidOutScroll) outdated = true;
  if (h > 0 && h != contentHeight) {
    contentHeight = h;
    settle = 3;
    ctx.requestFrame();
  }
}

void Panel::footer(toolkit::Context& ctx) {
  const FooterStatus st = statusOf(s);
  if (st.text.empty()) {
    ctx.beginBox().height(12);
    ctx.end();
    return;
  }
  ctx.beginRow().gap(6).padding(toolkit::Edges{12, 0, 12, 0});
  ctx.beginBox().size(6, 6).radius(3).background(st.dot);
  ctx.end();
  ctx.text(st.text).fontSize(10).textColor(ui::kMutedColor).grow();
  if (st.spinner) ctx.spinner().size(12, 12);
  ctx.end();
}

}  // namespace app

/*
 * Describes one fixed panel page to a toolkit context and draws it on a canvas. The page is a
 * nested sequence of begin and end calls; values come from the caller's State, and a chip that
 * reports true writes its index back there. The helpers at the top look up icon paths and give
 * chips their keys. render() owns the context, runs build() between beginFrame and endFrame, and
 * hands the canvas the commands of the last frame only.
 */
#include "demo_tree.h"

#include <algorithm>
#include <cstdio>

#include "ui/icons.h"
#include "ui/palette.h"
#include "ui/widgets.h"

namespace demo {

namespace {

using toolkit::Color;

constexpr Color kAccent = ui::kAccent;
constexpr Color kText = ui::kTextColor;
constexpr Color kMuted = ui::kMutedColor;

// Returns a reference, so an unknown name needs an object that outlives the call: the static empty
// path stands in for a missing picture.
const toolkit::Path& icon(const char* name) {
  const toolkit::SvgImage* picture = ui::icons().find(name);
  static const toolkit::Path kNone;
  return picture ? picture->path : kNone;
}

bool chip(toolkit::Context& c, const char* key, const char* text, bool selected) {
  c.key(key);
  return ui::chipText(c, text, selected);
}

}  // namespace

toolkit::Theme theme() { return ui::panelTheme(); }

// Must run between beginFrame and endFrame, as render() does. Each begin call needs its own end,
// in nesting order; one missing end would put the following elements inside the wrong parent.
void build(toolkit::Context& c, State& s) {
  c.root().padding(14);
  c.key("panel");
  c.beginColumn()
      .width(360)
      .padding(toolkit::Edges::symmetric(0, 14))
      .radius(24)
      .gradient(155, Color::hex(0x273948ff), Color::hex(0x131f2fff))
      .border(0.9f, Color::hex(0xeafbff47))
      .clip()
      .shadow({0, 8, 24, 0, Color::hex(0x00000080)})
      .textColor(kText)
      .fontSize(12);

  // Header: badge, name block, chip.
  c.beginRow().gap(8).padding({16, 0, 14, 0});
  c.beginBox().size(34, 34).center().radius(12).background(Color::hex(0xffffff12)).textColor(Color::hex(0xdffffdff));
  c.icon(icon("display")).fontSize(16);
  c.end();
  c.beginColumn().gap(4).grow().minWidth(0).tooltip("DELL U2720Q").label("当前显示器");
  c.text("DELL U2720Q 显示器 ▾").fontSize(15).fontWeight(600).letterSpacing(-0.2f).singleLine();
  c.text("DisplayPort · 2560 × 1440 · 144 Hz").fontSize(10).fontWeight(500).textColor(kMuted);
  c.end();
  // The result is dropped, so this chip stays selected and changes nothing in State.
  chip(c, "advanced", "高级", true);
  c.end();

  c.beginColumn().gap(12).padding({0, 0, 4, 0});

  // The primary slider card.
  ui::SliderCard{.key = "backlight",
                 .title = "亮度",
                 .caption = "硬件背光",
                 .icon = "sun",
                 .value = s.brightness,
                 .format = ui::percent,
                 .primary = true,
                 .footer =
                     [](toolkit::Context& fc) {
                       // The lambda captures nothing: it builds through the context it is passed,
                       // and kMuted is a constant.
                       fc.beginRow().gap(6).minHeight(20);
                       fc.spinner().size(10, 10).textColor(kMuted);
                       fc.text("滚轮调节 · 每次 5%").fontSize(10).textColor(kMuted).grow();
                       fc.end();
                     }}
      .show(c);

  // Tabular figures: the two rows line up digit for digit.
  ui::beginCard(c);
  c.beginRow().gap(6);
  c.icon(icon("chart")).fontSize(13);
  c.text("等宽数字 tnum").fontWeight(600).grow();
  c.beginRow().gap(6).textColor(kAccent).fontSize(13);
  for (const char* name : {"sun", "book", "film", "moon", "clock", "gauge"}) c.icon(icon(name));
  c.end();
  c.end();
  c.beginRow().gap(16).tabular().fontSize(20).fontWeight(600);
  c.beginColumn();
  c.text("111.1");
  c.text("888.8");
  c.end();
  // The same two strings with tabular figures switched off, next to the column that inherits them
  // from the row, so both digit widths show side by side.
  c.beginColumn().tabular(false).textColor(kMuted);
  c.text("111.1");
  c.text("888.8");
  c.end();
  c.end();
  c.end();

  // Scenes as chips in a grid.
  c.beginGrid(4).gap(6);
  const char* scenes[] = {"日间", "阅读", "观影", "夜间"};
  // Each chip is compared with s.chip as it stands at that moment. If chip 2 reports true while
  // s.chip is 0, chip 0 has already been built as selected in this frame; the next build shows
  // chip 2 selected instead.
  for (int i = 0; i < 4; i++) {
    if (chip(c, scenes[i], scenes[i], s.chip == i)) s.chip = i;
  }
  c.end();

  // Controls.
  ui::beginCard(c);
  c.beginRow().gap(8);
  c.text("自动切换").fontWeight(600).grow();
  c.key("auto");
  c.switchControl(s.autoSwitch).label("启用自动切换");
  c.end();
  c.beginRow().gap(8);
  c.text("白天").fontSize(11).width(56);
  c.key("day-time");
  // The value counts minutes: the default 7 * 60 + 30 = 450 is half past seven.
  c.timeInput(s.dayStart).label("白天开始");
  c.spacer();
  // Static, so the strings are constructed once and outlive this call.
  static const std::string kNames[] = {"日间", "阅读", "观影", "夜间"};
  c.key("day-scene");
  c.select(s.scene, kNames).width(96).label("白天场景");
  c.end();
  c.key("network-host");
  c.textInput(s.host).label("显示器 IP 地址");
  c.text("默认关闭；仅连接手动输入的 IP，不扫描网络。这一行足够长，会在卡片的宽度处换行。")
      .fontSize(10)
      .textColor(kMuted);
  c.end();

  // Rounded clipping, drop shadow and hairlines.
  c.beginRow().gap(10).align(toolkit::Align::kStretch);
  c.beginBox().grow().height(72).radius(16).clip().background(Color::hex(0x0e2a34ff));
  // Starts 20 outside the top left corner, so 90 - 20 = 70 of each side lies within the box and
  // the parent's rounded clip has something to cut.
  c.beginBox().left(-20).top(-20).size(90, 90).gradient(135, kAccent, Color::hex(0x4b5bcdff));
  c.end();
  c.text("圆角裁剪").left(76).top(28);
  c.end();
  c.beginBox()
      .grow()
      .height(72)
      .radius(16)
      .background(Color::hex(0x22354aff))
      .shadow({0, 4, 12, 0, Color::hex(0x000000b0)})
      .padding(10)
      .paint([](toolkit::Painter& p, toolkit::Rect r) {
        for (int i = 0; i < 4; i++) {
          float y = r.y + 36 + i * 8.f;
          p.line({r.x + 10, y}, {r.right() - 10, y}, 0.3f + 0.2f * i, Color::hex(0xffffffcc));
        }
      });
  c.text("阴影 · 发丝线").fontSize(11);
  c.end();
  c.end();

  c.end();  // content
  c.end();  // panel
}

base::Error render(toolkit::Canvas& canvas, State& state) {
  // One context serves both frames; a new one per frame would lose what the first frame measured.
  toolkit::Context ctx(canvas.measurer());
  ctx.setTheme(theme());
  for (int frame = 0; frame < 2; frame++) {
    ctx.beginFrame({kWidth, kHeight, 0.25});
    build(ctx, state);
    base::Error err = ctx.endFrame();
    // Returns before the draw call, so a failed frame leaves the canvas untouched.
    if (err.failed()) return err;
  }
  canvas.draw(ctx.commands());
  return {};
}

}  // namespace demo

#include "demo_tree.h"

#include <algorithm>
#include <cstdio>

#include "ui/icons.h"
#include "ui/palette.h"
#include "ui/widgets.h"

namespace demo {

namespace {

using toolkit::Color;

constexpr Color kAccent = ui::accent;
constexpr Color kText = ui::textColor;
constexpr Color kMuted = ui::mutedColor;

const toolkit::Path& Icon(const char* name) {
  const toolkit::SvgImage* picture = ui::icons().find(name);
  static const toolkit::Path none;
  return picture ? picture->path : none;
}

bool Chip(toolkit::Context& c, const char* key, const char* text, bool selected) {
  c.Key(key);
  return ui::chipText(c, text, selected);
}

}  // namespace

toolkit::Theme Theme() { return ui::panelTheme(); }

void Build(toolkit::Context& c, State& s) {
  c.Root().Padding(14);
  c.Key("panel");
  c.BeginColumn()
      .Width(360)
      .Padding(toolkit::Edges::Symmetric(0, 14))
      .Radius(24)
      .Gradient(155, Color::Hex(0x273948ff), Color::Hex(0x131f2fff))
      .Border(0.9f, Color::Hex(0xeafbff47))
      .Clip()
      .Shadow({0, 8, 24, 0, Color::Hex(0x00000080)})
      .TextColor(kText)
      .FontSize(12);

  // Header: badge, name block, chip.
  c.BeginRow().Gap(8).Padding({16, 0, 14, 0});
  c.BeginBox().Size(34, 34).Center().Radius(12).Background(Color::Hex(0xffffff12)).TextColor(Color::Hex(0xdffffdff));
  c.Icon(Icon("display")).FontSize(16);
  c.End();
  c.BeginColumn().Gap(4).Grow().MinWidth(0).Tooltip("DELL U2720Q").Label("当前显示器");
  c.Text("DELL U2720Q 显示器 ▾").FontSize(15).FontWeight(600).LetterSpacing(-0.2f).SingleLine();
  c.Text("DisplayPort · 2560 × 1440 · 144 Hz").FontSize(10).FontWeight(500).TextColor(kMuted);
  c.End();
  Chip(c, "advanced", "高级", true);
  c.End();

  c.BeginColumn().Gap(12).Padding({0, 0, 4, 0});

  // The primary slider card.
  ui::sliderCard{.key = "backlight",
                 .title = "亮度",
                 .caption = "硬件背光",
                 .icon = "sun",
                 .value = s.brightness,
                 .format = ui::percent,
                 .primary = true,
                 .footer = [](toolkit::Context& c) {
                   c.BeginRow().Gap(6).MinHeight(20);
                   c.Spinner().Size(10, 10).TextColor(kMuted);
                   c.Text("滚轮调节 · 每次 5%").FontSize(10).TextColor(kMuted).Grow();
                   c.End();
                 }}
      .show(c);

  // Tabular figures: the two rows line up digit for digit.
  ui::beginCard(c);
  c.BeginRow().Gap(6);
  c.Icon(Icon("chart")).FontSize(13);
  c.Text("等宽数字 tnum").FontWeight(600).Grow();
  c.BeginRow().Gap(6).TextColor(kAccent).FontSize(13);
  for (const char* name : {"sun", "book", "film", "moon", "clock", "gauge"}) c.Icon(Icon(name));
  c.End();
  c.End();
  c.BeginRow().Gap(16).Tabular().FontSize(20).FontWeight(600);
  c.BeginColumn();
  c.Text("111.1");
  c.Text("888.8");
  c.End();
  c.BeginColumn().Tabular(false).TextColor(kMuted);
  c.Text("111.1");
  c.Text("888.8");
  c.End();
  c.End();
  c.End();

  // Scenes as chips in a grid.
  c.BeginGrid(4).Gap(6);
  const char* scenes[] = {"日间", "阅读", "观影", "夜间"};
  for (int i = 0; i < 4; i++) {
    if (Chip(c, scenes[i], scenes[i], s.chip == i)) s.chip = i;
  }
  c.End();

  // Controls.
  ui::beginCard(c);
  c.BeginRow().Gap(8);
  c.Text("自动切换").FontWeight(600).Grow();
  c.Key("auto");
  c.Switch(s.autoSwitch).Label("启用自动切换");
  c.End();
  c.BeginRow().Gap(8);
  c.Text("白天").FontSize(11).Width(56);
  c.Key("day-time");
  c.TimeInput(s.dayStart).Label("白天开始");
  c.Spacer();
  static const std::string names[] = {"日间", "阅读", "观影", "夜间"};
  c.Key("day-scene");
  c.Select(s.scene, names).Width(96).Label("白天场景");
  c.End();
  c.Key("network-host");
  c.TextInput(s.host).Label("显示器 IP 地址");
  c.Text("默认关闭；仅连接手动输入的 IP，不扫描网络。这一行足够长，会在卡片的宽度处换行。").FontSize(10).TextColor(kMuted);
  c.End();

  // Rounded clipping, drop shadow and hairlines.
  c.BeginRow().Gap(10).Align(toolkit::Align::Stretch);
  c.BeginBox().Grow().Height(72).Radius(16).Clip().Background(Color::Hex(0x0e2a34ff));
  c.BeginBox().Left(-20).Top(-20).Size(90, 90).Gradient(135, kAccent, Color::Hex(0x4b5bcdff));
  c.End();
  c.Text("圆角裁剪").Left(76).Top(28);
  c.End();
  c.BeginBox().Grow().Height(72).Radius(16).Background(Color::Hex(0x22354aff)).Shadow({0, 4, 12, 0, Color::Hex(0x000000b0)})
      .Padding(10)
      .Paint([](toolkit::Painter& p, toolkit::Rect r) {
        for (int i = 0; i < 4; i++) {
          float y = r.y + 36 + i * 8.f;
          p.Line({r.x + 10, y}, {r.right() - 10, y}, 0.3f + 0.2f * i, Color::Hex(0xffffffcc));
        }
      });
  c.Text("阴影 · 发丝线").FontSize(11);
  c.End();
  c.End();

  c.End();  // content
  c.End();  // panel
}

base::Error Render(toolkit::Canvas& canvas, State& state) {
  toolkit::Context ctx(canvas.Measurer());
  ctx.SetTheme(Theme());
  for (int frame = 0; frame < 2; frame++) {
    ctx.BeginFrame({kWidth, kHeight, 0.25});
    Build(ctx, state);
    base::Error err = ctx.EndFrame();
    if (err) return err;
  }
  canvas.Draw(ctx.commands());
  return {};
}

}  // namespace demo

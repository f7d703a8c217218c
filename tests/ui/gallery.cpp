#include "gallery.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "base/strings.h"
#include "ui/icons.h"
#include "ui/palette.h"
#include "ui/widgets.h"

namespace gallery {

namespace {

using toolkit::Context;
using toolkit::DrawCommand;
using toolkit::InputEvent;
using Role = toolkit::AccessibleNode::Role;

toolkit::Point CenterOf(const toolkit::Rect& r) { return {r.x + r.w / 2, r.y + r.h / 2}; }

// A group's top that puts it a gap below everything drawn before it.
constexpr float kBelow = -1;
constexpr float kGroupGap = 16;

// Off the page when missing, so the poke hovers nothing.
constexpr toolkit::Point kNowhere{-100, -100};

toolkit::Point TextCenter(const Context& ctx, std::string_view text) {
  for (const DrawCommand& c : ctx.commands()) {
    if (c.kind == DrawCommand::Kind::Text && c.text == text) return CenterOf(c.rect);
  }
  return kNowhere;
}

// The centre of the last accessible node with this label and role.
toolkit::Point LabelCenter(const Context& ctx, std::string_view label, Role role) {
  toolkit::Point p = kNowhere;
  for (const toolkit::AccessibleNode& a : ctx.accessibility()) {
    if (a.label == label && a.role == role) p = CenterOf(a.bounds);
  }
  return p;
}

void MoveTo(Context& ctx, toolkit::Point p) { ctx.Feed(InputEvent::Move(p.x, p.y)); }

ui::sliderCard Brightness(double& v) {
  return {.key = "backlight",
          .title = "亮度",
          .caption = "硬件背光 · DDC/CI",
          .icon = "sun",
          .value = v,
          .format = ui::percent,
          .onWheel = [&v](double n) { v = n; },
          .primary = true,
          .footer = [](Context& c) {
            c.BeginRow().Gap(6).MinHeight(20);
            c.Spinner().Size(10, 10).TextColor(ui::mutedColor);
            c.Text("滚轮调节 · 每次 5%").FontSize(10).TextColor(ui::mutedColor).Grow();
            c.End();
          }};
}

// Every icon of the table with its name under it.
void IconGrid(Context& c) {
  const auto& entries = ui::icons().entries();
  ui::card(c, [&] {
    ui::cardTitle(c, "图标", "layers", std::to_string(entries.size()));
    c.BeginGrid(5).Gap(8);
    for (const ui::IconTable::Entry& e : entries) {
      c.Key(e.name);
      c.BeginColumn().Gap(4).Align(toolkit::Align::Center).Padding(6, 0);
      ui::icon(c, e.name).FontSize(20).TextColor(ui::textColor);
      c.Text(e.name).FontSize(9).SingleLine().TextColor(ui::mutedColor);
      c.End();
    }
    c.End();
  });
}

}  // namespace

struct Page::Group {
  Group(Part p, toolkit::TextMeasure m) : part(p), ctx(std::move(m)) {}
  Part part;
  Context ctx;
  float x = 0, y = 0, w = 0;
  std::function<void(Context&)> content;
  std::function<void(Context&)> poke;
};

Page::Page(toolkit::TextMeasure measure) : measure_(std::move(measure)) {
  // Scenes: one selected, one hovered, the others idle.
  Add(Part::Scenes, kMargin, 16, kColumn, [](Context& c) {
    ui::sectionTitle(c, "场景");
    c.BeginGrid(4).Gap(6);
    const char* names[] = {"日间", "阅读", "观影", "夜间"};
    for (int i = 0; i < 4; i++) {
      c.Key(names[i]);
      ui::chipText(c, names[i], i == 0);
    }
    c.End();
  }, [](Context& c) { MoveTo(c, TextCenter(c, "观影")); });

  // Chip looks side by side: pressed, and selected under the pointer.
  Add(Part::Other, kMargin, 80, 80, [](Context& c) { ui::chipText(c, "按下", false); },
      [](Context& c) {
        toolkit::Point p = TextCenter(c, "按下");
        MoveTo(c, p);
        c.Feed(InputEvent::Down(p.x, p.y));
      });
  Add(Part::Other, kMargin + 90, 80, 100, [](Context& c) { ui::chipText(c, "选中 · 悬停", true); },
      [](Context& c) { MoveTo(c, TextCenter(c, "选中 · 悬停")); });
  // Step buttons: bare (primary) and chip, at rest and hovered.
  Add(Part::Other, kMargin + 200, 81, 160, [](Context& c) {
    c.BeginRow().Gap(8);
    (void)ui::stepButton(c, "minus", true);
    (void)ui::stepButton(c, "plus", true);
    (void)ui::stepButton(c, "minus", false);
    (void)ui::stepButton(c, "plus", false);
    c.End();
  }, [](Context& c) { MoveTo(c, LabelCenter(c, "增大", Role::Group)); });

  // The primary slider card with a footer, the pointer on its plus button.
  Add(Part::Primary, kMargin, kBelow, kColumn, [this](Context& c) { Brightness(brightness_).show(c); },
      [](Context& c) { MoveTo(c, LabelCenter(c, "增大", Role::Group)); });

  // Two plain slider cards: one with its knob under the pointer, one focused
  // from the keyboard.
  Add(Part::Other, kMargin, kBelow, kColumn, [this](Context& c) {
    ui::sliderCard{.key = "contrast", .title = "对比度", .caption = "硬件", .icon = "contrast", .value = contrast_}.show(c);
  }, [](Context& c) { MoveTo(c, CenterOf(KnobOf(c.commands()))); });
  Add(Part::Other, kMargin, kBelow, kColumn, [this](Context& c) {
    ui::sliderCard{.key = "warmth",
                   .title = "色温",
                   .caption = "软件调光 · 暖色",
                   .icon = "thermometer",
                   .value = warmth_,
                   .lo = 2700,
                   .hi = 6500,
                   .step = 100,
                   .format = [](double k) { return base::Sprintf("%.0fK", k); }}
        .show(c);
  }, [](Context& c) { c.Feed(InputEvent::KeyPress(toolkit::Key::Tab)); });

  // A card with titles and a grid of chips.
  Add(Part::Inputs, kMargin, kBelow, kColumn, [](Context& c) {
    ui::card(c, [&] {
      ui::cardTitle(c, "输入源", "plug", "DDC/CI 60");
      c.BeginGrid(3).Gap(6);
      const char* names[] = {"HDMI 1", "HDMI 2", "DisplayPort"};
      for (int i = 0; i < 3; i++) {
        c.Key(names[i]);
        ui::chipText(c, names[i], i == 2);
      }
      c.End();
      ui::cardTitle(c, "快捷键", "keyboard", "");
    });
  });

  Add(Part::Icons, kMargin, kBelow, kColumn, IconGrid);
}

Page::~Page() = default;

void Page::Add(Part part, float x, float y, float w, std::function<void(Context&)> content,
               std::function<void(Context&)> poke) {
  auto g = std::make_unique<Group>(part, measure_);
  g->ctx.SetTheme(ui::panelTheme());
  g->x = x;
  g->y = y;
  g->w = w;
  g->content = std::move(content);
  g->poke = std::move(poke);
  groups_.push_back(std::move(g));
}

base::Error Page::Frame(Group& g) {
  g.ctx.BeginFrame({kWidth, kHeight, time_});
  g.ctx.Root().Padding({g.y, 0, 0, g.x});
  g.ctx.BeginColumn().Width(g.w).Gap(8).FontSize(12);
  g.content(g.ctx);
  g.ctx.End();
  return g.ctx.EndFrame();
}

base::Error Page::Settle() {
  float bottom = 0;
  for (auto& g : groups_) {
    if (g->y == kBelow) g->y = bottom + kGroupGap;
    TRY_ERR(Frame(*g));
    TRY_ERR(Frame(*g));
    if (g->poke) {
      g->poke(g->ctx);
      TRY_ERR(Frame(*g));
    }
    for (const DrawCommand& c : g->ctx.commands()) {
      if (c.kind != DrawCommand::Kind::Shadow) bottom = std::max(bottom, c.rect.bottom());
    }
  }
  return {};
}

base::Error Page::Build() {
  time_ += 1.0 / 60;
  for (auto& g : groups_) TRY_ERR(Frame(*g));
  return {};
}

void Page::Draw(toolkit::Canvas& canvas) const {
  DrawCommand backdrop{DrawCommand::Kind::Fill, {0, 0, kWidth, kHeight}};
  backdrop.hasGradient = true;
  backdrop.gradient = {180, ui::backdropTop, ui::backdropBottom};
  // One list, drawn in one go as a window's frame is: backends keep their
  // text layouts and shadows cached from one Draw to the next only.
  toolkit::DrawList all{backdrop};
  for (const auto& g : groups_) all.insert(all.end(), g->ctx.commands().begin(), g->ctx.commands().end());
  canvas.Draw(all);
}

const toolkit::DrawList& Page::commands(Part part) const {
  for (const auto& g : groups_) {
    if (g->part == part) return g->ctx.commands();
  }
  static const toolkit::DrawList none;
  return none;
}

toolkit::Rect KnobOf(const toolkit::DrawList& list) {
  for (const DrawCommand& c : list) {
    if (c.kind == DrawCommand::Kind::Fill && c.radius == 8 && c.rect.w == 16) return c.rect;
  }
  return {};
}

}  // namespace gallery

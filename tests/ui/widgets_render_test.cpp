// Renders a page of every widget in its states through Cairo into the build
// directory (widgets_cairo.png, twice the DIP size) and probes a few pixels;
// the picture is for people too. Each group is built in a context of its own
// so that each can have its own pointer (hovered, pressed, keyboard focus).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/strings.h"
#include "platform/canvas_cairo.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace {

using ui::Color;
using ui::Context;
using ui::DrawCommand;
using ui::InputEvent;

constexpr float kWidth = 400, kHeight = 720, kScale = 2;

std::string OutPath(const char* name) { return std::string(VEXO_UI_TEST_OUTPUT) + "/" + name; }

const DrawCommand* FindText(const Context& ctx, std::string_view text) {
  for (const DrawCommand& c : ctx.commands()) {
    if (c.kind == DrawCommand::Kind::Text && c.text == text) return &c;
  }
  return nullptr;
}

ui::Point CenterOf(const ui::Rect& r) { return {r.x + r.w / 2, r.y + r.h / 2}; }

ui::Point TextCenter(const Context& ctx, std::string_view text) {
  const DrawCommand* c = FindText(ctx, text);
  return c ? CenterOf(c->rect) : ui::Point{-100, -100};
}

ui::Point LabelCenter(const Context& ctx, std::string_view label, ui::AccessibleNode::Role role) {
  for (const ui::AccessibleNode& a : ctx.accessibility()) {
    if (a.label == label && a.role == role) return CenterOf(a.bounds);
  }
  return {-100, -100};
}

// The knob of the slider whose fill ends at its centre: 16 x 16, radius 8.
ui::Rect KnobOf(const ui::DrawList& list, float minY) {
  for (const DrawCommand& c : list) {
    if (c.kind == DrawCommand::Kind::Fill && c.radius == 8 && c.rect.w == 16 && c.rect.y >= minY) return c.rect;
  }
  return {};
}

struct Page {
  platform::CairoCanvas canvas{int(kWidth * kScale), int(kHeight * kScale), kScale};
  // Values the groups edit, kept for the whole page.
  double brightness = 57, contrast = 40, warmth = 6500, volume = 30;

  Page() {
    canvas.Clear(ui::backdropBottom);
    DrawCommand backdrop{DrawCommand::Kind::Fill, {0, 0, kWidth, kHeight}};
    backdrop.hasGradient = true;
    backdrop.gradient = {180, ui::backdropTop, ui::backdropBottom};
    canvas.Draw(std::span(&backdrop, 1));
  }

  // Builds `content` in a column `w` wide at (x, y), lets it settle, feeds
  // `poke` (which may look at the latest layout), builds once more and draws.
  // Returns the drawn commands.
  ui::DrawList Group(float x, float y, float w, const std::function<void(Context&)>& content,
                 const std::function<void(Context&)>& poke = nullptr) {
    Context ctx(canvas.Measurer());
    ctx.SetTheme(ui::panelTheme());
    auto frame = [&] {
      ctx.BeginFrame({kWidth, kHeight, 0.25});
      ctx.Root().Padding({y, 0, 0, x});
      ctx.BeginColumn().Width(w).Gap(8).FontSize(12);
      content(ctx);
      ctx.End();
      base::Error err = ctx.EndFrame();
      EXPECT_FALSE(err) << err.message();
    };
    frame();
    frame();
    if (poke) {
      poke(ctx);
      frame();
    }
    canvas.Draw(ctx.commands());
    return ctx.commands();
  }
};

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

TEST(WidgetsRender, PageOfEveryWidget) {
  Page page;
  using Role = ui::AccessibleNode::Role;

  // Scenes: one selected, one hovered, the others idle.
  ui::DrawList scenes = page.Group(20, 16, 360, [](Context& c) {
    ui::sectionTitle(c, "场景");
    c.BeginGrid(4).Gap(6);
    const char* names[] = {"日间", "阅读", "观影", "夜间"};
    for (int i = 0; i < 4; i++) {
      c.Key(names[i]);
      ui::chipText(c, names[i], i == 0);
    }
    c.End();
  }, [](Context& c) { c.Feed(InputEvent::Move(TextCenter(c, "观影").x, TextCenter(c, "观影").y)); });

  // Chip looks side by side: pressed, and selected under the pointer.
  page.Group(20, 80, 80, [](Context& c) { ui::chipText(c, "按下", false); },
             [](Context& c) {
               ui::Point p = TextCenter(c, "按下");
               c.Feed(InputEvent::Move(p.x, p.y));
               c.Feed(InputEvent::Down(p.x, p.y));
             });
  page.Group(110, 80, 100, [](Context& c) { ui::chipText(c, "选中 · 悬停", true); },
             [](Context& c) { c.Feed(InputEvent::Move(TextCenter(c, "选中 · 悬停").x, TextCenter(c, "选中 · 悬停").y)); });
  // Step buttons: bare (primary) and chip, at rest and hovered.
  page.Group(220, 81, 160, [](Context& c) {
    c.BeginRow().Gap(8);
    (void)ui::stepButton(c, "minus", true);
    (void)ui::stepButton(c, "plus", true);
    (void)ui::stepButton(c, "minus", false);
    c.Key("hot");
    (void)ui::stepButton(c, "plus", false);
    c.End();
  }, [](Context& c) {
    // The last "增大" is the chip one.
    ui::Point p{-100, -100};
    for (const ui::AccessibleNode& a : c.accessibility()) {
      if (a.label == "增大") p = CenterOf(a.bounds);
    }
    c.Feed(InputEvent::Move(p.x, p.y));
  });

  // The primary slider card with a footer, the pointer on its plus button.
  ui::DrawList primary = page.Group(20, 124, 360, [&](Context& c) { Brightness(page.brightness).show(c); },
                                [](Context& c) {
                                  ui::Point p = LabelCenter(c, "增大", Role::Group);
                                  c.Feed(InputEvent::Move(p.x, p.y));
                                });

  // Two plain slider cards: one with its knob under the pointer, one focused
  // from the keyboard.
  page.Group(20, 290, 360, [&](Context& c) {
    ui::sliderCard{.key = "contrast", .title = "对比度", .caption = "硬件", .icon = "contrast", .value = page.contrast}.show(c);
  }, [](Context& c) {
    ui::Rect k = KnobOf(c.commands(), 0);
    c.Feed(InputEvent::Move(k.x + 8, k.y + 8));
  });
  page.Group(20, 422, 360, [&](Context& c) {
    ui::sliderCard{.key = "warmth",
                   .title = "色温",
                   .caption = "软件调光 · 暖色",
                   .icon = "thermometer",
                   .value = page.warmth,
                   .lo = 2700,
                   .hi = 6500,
                   .step = 100,
                   .format = [](double k) { return base::Sprintf("%.0fK", k); }}
        .show(c);
  }, [](Context& c) { c.Feed(InputEvent::KeyPress(ui::Key::Tab)); });

  // A card with titles and a grid of chips.
  ui::DrawList inputs = page.Group(20, 554, 360, [](Context& c) {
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

  base::Error png = page.canvas.WritePng(OutPath("widgets_cairo.png"));
  ASSERT_FALSE(png) << png.message();

  auto pixel = [&](float x, float y) { return page.canvas.PixelAt(int(x * kScale), int(y * kScale)); };
  // Accent fills the track left of the primary card's knob; the right side
  // shows only the faint track.
  const ui::Rect knob = KnobOf(primary, 0);
  ASSERT_FALSE(knob.empty());
  const float cy = knob.y + knob.h / 2;
  EXPECT_EQ(pixel(knob.x - 6, cy).hex(), ui::accent.hex());
  const Color right = pixel(knob.right() + 6, cy);
  EXPECT_LT(right.g, 150) << std::hex << right.hex();
  // The knob itself is the light grey (or white) disc.
  EXPECT_GT(pixel(knob.x + 8, cy).r, 0xd0);

  // The selected chip's border is accent-coloured, the idle one's is not.
  const DrawCommand* day = nullptr;
  const DrawCommand* night = nullptr;
  for (const DrawCommand& c : scenes) {
    if (c.kind != DrawCommand::Kind::Border || c.radius != 12) continue;
    if (!day) {
      day = &c;
    } else {
      night = &c;  // the last chip
    }
  }
  ASSERT_TRUE(day && night);
  const Color selectedEdge = page.canvas.PixelAt(int(day->rect.x * kScale), int((day->rect.y + day->rect.h / 2) * kScale));
  const Color idleEdge = page.canvas.PixelAt(int(night->rect.x * kScale), int((night->rect.y + night->rect.h / 2) * kScale));
  EXPECT_GT(selectedEdge.g - selectedEdge.r, 50) << std::hex << selectedEdge.hex();
  EXPECT_LT(idleEdge.g - idleEdge.r, 25) << std::hex << idleEdge.hex();
  EXPECT_FALSE(inputs.empty());
}

}  // namespace

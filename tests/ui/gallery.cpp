/*
 * Builds a page of widget groups, each in its own toolkit context, and strings their draw commands
 * into one list. The constructor only registers groups, with a callback that builds the content
 * and often a second one that feeds input. settle() then lays them out in order, fixes the tops
 * that depend on earlier groups, and puts each into its shown state, so it has to run before
 * draw(), commands() or layout() have anything useful to return. build() repeats the frames later
 * with the same input state. All groups share one clock and the slider values held by the page.
 */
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

toolkit::Point centerOf(const toolkit::Rect& r) { return {r.x + r.w / 2, r.y + r.h / 2}; }

// A group's top that puts it a gap below everything drawn before it.
constexpr float kBelow = -1;
// Added by settle() to the lowest edge so far when it replaces kBelow, so a bottom of 112 gives
// the next top at 128.
constexpr float kGroupGap = 16;

// Off the page when missing, so the poke hovers nothing.
constexpr toolkit::Point kNowhere{-100, -100};

// Reads the commands of the last built frame, so a frame must exist before a poke calls this. The
// match is exact and the first one wins.
toolkit::Point textCenter(const Context& ctx, std::string_view text) {
  for (const DrawCommand& c : ctx.commands()) {
    if (c.kind == DrawCommand::Kind::kText && c.text == text) return centerOf(c.rect);
  }
  return kNowhere;
}

// The centre of the last accessible node with this label and role.
toolkit::Point labelCenter(const Context& ctx, std::string_view label, Role role) {
  // No early return: later matches overwrite earlier ones. Where a bare and a chip button share a
  // label, the pointer lands on the chip, which is built last.
  toolkit::Point p = kNowhere;
  for (const toolkit::AccessibleNode& a : ctx.accessibility()) {
    if (a.label == label && a.role == role) p = centerOf(a.bounds);
  }
  return p;
}

void moveTo(Context& ctx, toolkit::Point p) { ctx.feed(InputEvent::move(p.x, p.y)); }

// The wheel callback keeps a reference to v, so v must outlive the card; the page passes its own
// member. The card itself gets the value as it is now, and a wheel change shows at the next build.
ui::SliderCard brightness(double& v) {
  return {.key = "backlight",
          .title = "亮度",
          .caption = "硬件背光 · DDC/CI",
          .icon = "sun",
          .value = v,
          .format = ui::percent,
          .onWheel = [&v](double n) { v = n; },
          .primary = true,
          .footer =
              [](Context& c) {
                c.beginRow().gap(6).minHeight(20);
                c.spinner().size(10, 10).textColor(ui::kMutedColor);
                c.text("滚轮调节 · 每次 5%").fontSize(10).textColor(ui::kMutedColor).grow();
                c.end();
              }};
}

// Every icon of the table with its name under it.
void iconGrid(Context& c) {
  const auto& entries = ui::icons().entries();
  ui::card(c, [&] {
    ui::cardTitle(c, "图标", "layers", std::to_string(entries.size()));
    c.beginGrid(5).gap(8);
    for (const ui::IconTable::Entry& e : entries) {
      // Icon names serve as keys, which tells the otherwise identical cells apart.
      c.key(e.name);
      c.beginColumn().gap(4).align(toolkit::Align::kCenter).padding(6, 0);
      ui::icon(c, e.name).fontSize(20).textColor(ui::kTextColor);
      c.text(e.name).fontSize(9).singleLine().textColor(ui::kMutedColor);
      c.end();
    }
    c.end();
  });
}

}  // namespace

// A context with its place on the page. y may hold kBelow until settle() resolves it, and poke may
// be empty for a group that is shown at rest.
struct Page::Group {
  Group(Part p, toolkit::TextMeasure m) : part(p), ctx(std::move(m)) {}
  Part part;
  Context ctx;
  float x = 0, y = 0, w = 0;
  std::function<void(Context&)> content;
  std::function<void(Context&)> poke;
};

// The order of the add() calls matters: it is the drawing order, and a kBelow group is placed
// under those added before it. Some callbacks capture this, which ties them to the page's address.
Page::Page(toolkit::TextMeasure measure) : measure_(std::move(measure)) {
  // Scenes: one selected, one hovered, the others idle.
  add(
      Part::kScenes, kMargin, 16, kColumn,
      [](Context& c) {
        ui::sectionTitle(c, "场景");
        c.beginGrid(4).gap(6);
        const char* names[] = {"日间", "阅读", "观影", "夜间"};
        for (int i = 0; i < 4; i++) {
          c.key(names[i]);
          ui::chipText(c, names[i], i == 0);
        }
        c.end();
      },
      [](Context& c) { moveTo(c, textCenter(c, "观影")); });

  // Chip looks side by side: pressed, and selected under the pointer.
  add(
      Part::kOther, kMargin, 80, 80, [](Context& c) { ui::chipText(c, "按下", false); },
      [](Context& c) {
        // The press is never followed by a release, so the chip is still held down in the frames
        // built afterwards.
        toolkit::Point p = textCenter(c, "按下");
        moveTo(c, p);
        c.feed(InputEvent::down(p.x, p.y));
      });
  // These groups share a row by fixed offsets: the chip before starts at 20 and is 80 wide, so 20
  // + 90 leaves a gap of 10.
  add(
      Part::kOther, kMargin + 90, 80, 100, [](Context& c) { ui::chipText(c, "选中 · 悬停", true); },
      [](Context& c) { moveTo(c, textCenter(c, "选中 · 悬停")); });
  // Step buttons: bare (primary) and chip, at rest and hovered.
  add(
      Part::kOther, kMargin + 200, 81, 160,
      [](Context& c) {
        c.beginRow().gap(8);
        (void)ui::stepButton(c, "minus", true);
        (void)ui::stepButton(c, "plus", true);
        (void)ui::stepButton(c, "minus", false);
        (void)ui::stepButton(c, "plus", false);
        c.end();
      },
      [](Context& c) { moveTo(c, labelCenter(c, "增大", Role::kGroup)); });

  // The primary slider card with a footer, the pointer on its plus button.
  add(
      Part::kPrimary, kMargin, kBelow, kColumn, [this](Context& c) { brightness(brightness_).show(c); },
      [](Context& c) { moveTo(c, labelCenter(c, "增大", Role::kGroup)); });

  // Two plain slider cards: one with its knob under the pointer, one focused
  // from the keyboard.
  add(
      Part::kOther, kMargin, kBelow, kColumn,
      [this](Context& c) {
        ui::SliderCard{.key = "contrast", .title = "对比度", .caption = "硬件", .icon = "contrast", .value = contrast_}
            .show(c);
      },
      [](Context& c) { moveTo(c, centerOf(knobOf(c.commands()))); });
  add(
      Part::kOther, kMargin, kBelow, kColumn,
      [this](Context& c) {
        // The value starts at 6500, equal to hi, so the knob is drawn at the end of its range.
        ui::SliderCard{.key = "warmth",
                       .title = "色温",
                       .caption = "软件调光 · 暖色",
                       .icon = "thermometer",
                       .value = warmth_,
                       .lo = 2700,
                       .hi = 6500,
                       .step = 100,
                       .format = [](double k) { return base::sprintf("%.0fK", k); }}
            .show(c);
      },
      [](Context& c) { c.feed(InputEvent::keyPress(toolkit::Key::kTab)); });

  // A card with titles and a grid of chips.
  add(Part::kInputs, kMargin, kBelow, kColumn, [](Context& c) {
    ui::card(c, [&] {
      ui::cardTitle(c, "输入源", "plug", "DDC/CI 60");
      c.beginGrid(3).gap(6);
      const char* names[] = {"HDMI 1", "HDMI 2", "DisplayPort"};
      for (int i = 0; i < 3; i++) {
        c.key(names[i]);
        ui::chipText(c, names[i], i == 2);
      }
      c.end();
      ui::cardTitle(c, "快捷键", "keyboard", "");
    });
  });

  add(Part::kIcons, kMargin, kBelow, kColumn, iconGrid);
}

Page::~Page() = default;

void Page::add(Part part, float x, float y, float w, std::function<void(Context&)> content,
               std::function<void(Context&)> poke) {
  // Each context gets its own copy of the measurer, and the theme is set before any frame is
  // built.
  auto g = std::make_unique<Group>(part, measure_);
  g->ctx.setTheme(ui::panelTheme());
  g->x = x;
  g->y = y;
  g->w = w;
  g->content = std::move(content);
  g->poke = std::move(poke);
  groups_.push_back(std::move(g));
}

// The group's position becomes the root's top and left padding, so its commands come out in page
// coordinates and draw() can join the lists without shifting them.
base::Error Page::frame(Group& g) {
  g.ctx.beginFrame({kWidth, kHeight, time_});
  g.ctx.root().padding({g.y, 0, 0, g.x});
  g.ctx.beginColumn().width(g.w).gap(8).fontSize(12);
  g.content(g.ctx);
  g.ctx.end();
  return g.ctx.endFrame();
}

// Two frames let measurements settle before the poke looks up its target in the result; the third
// shows the effect. An error stops at once, leaving later groups unbuilt. The clock stands still
// throughout.
base::Error Page::settle() {
  float bottom = 0;
  for (auto& g : groups_) {
    // The resolved top replaces the marker for good, so later builds keep the same place.
    if (g->y == kBelow) g->y = bottom + kGroupGap;
    TRY_ERR(frame(*g));
    TRY_ERR(frame(*g));
    if (g->poke) {
      g->poke(g->ctx);
      TRY_ERR(frame(*g));
    }
    for (const DrawCommand& c : g->ctx.commands()) {
      // Shadows spread past the element that casts them and would push the next group too far
      // down.
      if (c.kind != DrawCommand::Kind::kShadow) bottom = std::max(bottom, c.rect.bottom());
    }
  }
  return {};
}

base::Error Page::build() {
  // One frame at 60 Hz, so animated widgets move on between builds. Pokes are not repeated.
  time_ += 1.0 / 60;
  for (auto& g : groups_) TRY_ERR(frame(*g));
  return {};
}

void Page::draw(toolkit::Canvas& canvas) const {
  DrawCommand backdrop{DrawCommand::Kind::kFill, {0, 0, kWidth, kHeight}};
  backdrop.hasGradient = true;
  backdrop.gradient = {180, ui::kBackdropTop, ui::kBackdropBottom};
  // One list, drawn in one go as a window's frame is: backends keep their
  // text layouts and shadows cached from one Draw to the next only.
  toolkit::DrawList all{backdrop};
  for (const auto& g : groups_) all.insert(all.end(), g->ctx.commands().begin(), g->ctx.commands().end());
  canvas.draw(all);
}

// Several groups are kOther, and for that part this gives the first one added. The result refers
// to the group's own list, not to a copy.
const toolkit::DrawList& Page::commands(Part part) const {
  for (const auto& g : groups_) {
    if (g->part == part) return g->ctx.commands();
  }
  static const toolkit::DrawList kNone;
  return kNone;
}

std::string Page::layout() const {
  std::string out;
  for (const auto& g : groups_) {
    for (const toolkit::AccessibleNode& a : g->ctx.accessibility())
      if (!a.label.empty()) out += "layout " + toolkit::layoutLine(a) + "\n";
  }
  return out;
}

// The sizes are compared exactly, and the first match wins. A list without a knob gives a default
// rectangle.
toolkit::Rect knobOf(const toolkit::DrawList& list) {
  for (const DrawCommand& c : list) {
    if (c.kind == DrawCommand::Kind::kFill && c.radius == 8 && c.rect.w == 16) return c.rect;
  }
  return {};
}

}  // namespace gallery

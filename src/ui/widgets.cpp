#include "ui/widgets.h"

#include <algorithm>
#include <cmath>

#include "base/strings.h"
#include "ui/icons.h"
#include "ui/palette.h"

namespace ui {

using toolkit::Color;
using toolkit::Context;
using toolkit::Cursor;
using toolkit::Edges;
using toolkit::El;
using toolkit::InputEvent;
using toolkit::Painter;
using toolkit::Rect;
using toolkit::Shadow;

namespace {

constexpr float kDefaultSpacing = 4;

// Slider: sizes in spacing units.
constexpr float kSliderHeightUnits = 5;
constexpr float kSliderMinWidthUnits = 20;
constexpr float kKnobUnits = 4;
constexpr float kTrackUnits = 1.5f;
constexpr Color kKnob = Color::Hex(0xe0e1e1ff);
constexpr Shadow kKnobShadow{0, 1, 3, 0, Color::Hex(0x00000029)};

// Card.
constexpr float kCardRadius = 18;
constexpr Color kCardTop = Color::Hex(0xeffbff1f);
constexpr Color kCardBottom = Color::Hex(0xd4edff09);
constexpr Color kCardHighlight = Color::Hex(0xffffff33);

// Chip: every look but the selected one keeps the faint border.
constexpr float kChipRadius = 12;
constexpr Color kChipBorder = hairline.scaled(0.6f);
constexpr Color kChipPressed = Color::Hex(0xffffff2e);
constexpr Color kChipHoverFrom = Color::Hex(0xffffff30);
constexpr Color kChipHoverTo = Color::Hex(0xffffff14);
constexpr Color kChipIdleFrom = Color::Hex(0xeefaff1a);
constexpr Color kChipIdleTo = Color::Hex(0xd8ebff09);
constexpr Shadow kChipSelectedHighlight{0, 1, 0, 0, Color::Hex(0xffffff40), true};

// The value a wheel notch moves when the card names none.
constexpr double kDefaultWheelStep = 5;

std::string wholeNumber(double v) {
  // Half away from zero; adding 0 turns a rounded -0 into 0.
  return base::Sprintf("%.0f", std::round(v) + 0.0);
}

}  // namespace

float widgetSpacing(const Context& ctx) {
  const float s = ctx.theme().spacing;
  return s > 0 ? s : kDefaultSpacing;
}

// ---------------------------------------------------------------------------
// roundSlider
// ---------------------------------------------------------------------------

El roundSlider(Context& ctx, double& value, double lo, double hi) {
  const float unit = widgetSpacing(ctx);
  const float knob = kKnobUnits * unit, track = kTrackUnits * unit;
  El s = ctx.Slider(value, lo, hi);
  s.Height(kSliderHeightUnits * unit)
      .MinWidth(kSliderMinWidthUnits * unit)
      .Padding(Edges::Symmetric(0, knob / 2))
      .FocusRing(false);  // the painter rings the knob instead of the box
  // The value as the slider left it after this build's input.
  const float f = hi > lo ? float(std::clamp((value - lo) / (hi - lo), 0.0, 1.0)) : 0.f;
  const bool hot = s.Hovered() || s.Pressed();
  const bool ring = s.FocusVisible();
  const Color trackColor = ctx.theme().border;
  s.Paint([=](Painter& p, Rect r) {
    const float c = r.y + r.h / 2;
    const float knobX = r.x + knob / 2 + f * std::max(r.w - knob, 0.f);
    p.Fill({r.x, c - track / 2, r.w, track}, track / 2, trackColor);
    p.Fill({r.x, c - track / 2, knobX - r.x, track}, track / 2, accent);
    const Rect circle{knobX - knob / 2, c - knob / 2, knob, knob};
    p.Shadow(circle, knob / 2, kKnobShadow);
    p.Fill(circle, knob / 2, hot ? textColor : kKnob);
    if (ring) p.FocusRing(circle, knob / 2);
  });
  return s;
}

// ---------------------------------------------------------------------------
// card
// ---------------------------------------------------------------------------

El beginCard(Context& ctx) {
  return ctx.BeginColumn()
      .Padding(14)
      .Gap(11)
      .Radius(kCardRadius)
      .Gradient(145, kCardTop, kCardBottom)
      .Border(0.7f, hairline)
      .Paint([](Painter& p, Rect r) {
        // A highlight along the top edge, stopping short of the corners.
        p.Line({r.x + kCardRadius, r.y + 1}, {r.right() - kCardRadius, r.y + 1}, 0.6f, kCardHighlight);
      });
}

// ---------------------------------------------------------------------------
// chips
// ---------------------------------------------------------------------------

El chip(Context& ctx, bool selected) {
  El c = ctx.BeginBox().Radius(kChipRadius).Center().Cursor(Cursor::Hand).Border(0.7f, kChipBorder);
  if (selected) {
    c.Gradient(140, accent.scaled(0.25f), accentDeep.scaled(0.09f))
        .Border(0.9f, accent.scaled(0.6f))
        .TextColor(accent)
        .Shadow(kChipSelectedHighlight);
  } else if (c.Pressed()) {
    c.Background(kChipPressed).TextColor(textColor);
  } else if (c.Hovered()) {
    c.Gradient(140, kChipHoverFrom, kChipHoverTo).TextColor(textColor);
  } else {
    c.Gradient(140, kChipIdleFrom, kChipIdleTo).TextColor(textColor);
  }
  return c;
}

bool chipText(Context& ctx, std::string_view text, bool selected) {
  El c = chip(ctx, selected).Height(30).Padding(0, 9);
  ctx.Text(text).FontSize(11).FontWeight(500).SingleLine();
  ctx.End();
  return c.Clicked();
}

// ---------------------------------------------------------------------------
// titles
// ---------------------------------------------------------------------------

void cardTitle(Context& ctx, std::string_view title, std::string_view iconName, std::string_view note) {
  ctx.BeginRow().Gap(6);
  icon(ctx, iconName).FontSize(13);
  ctx.Text(title).FontSize(12).FontWeight(600).Grow();
  if (!note.empty()) ctx.Text(note).FontSize(10).TextColor(mutedColor);
  ctx.End();
}

void sectionTitle(Context& ctx, std::string_view text) {
  ctx.Text(text).FontSize(11).FontWeight(700).LetterSpacing(0.8f).TextColor(mutedColor).Padding(0, 1);
}

// ---------------------------------------------------------------------------
// stepButton, percent
// ---------------------------------------------------------------------------

bool stepButton(Context& ctx, std::string_view iconName, bool primary) {
  El b;
  if (primary) {
    b = ctx.BeginBox().Center().Cursor(Cursor::Hand);
    b.TextColor(b.Hovered() || b.Pressed() ? accent : textColor);
  } else {
    b = chip(ctx, false);
  }
  b.Size(30, 28).Label(iconName == "minus" ? "减小" : "增大");
  icon(ctx, iconName).FontSize(11);
  ctx.End();
  return b.Clicked();
}

std::string percent(double v) { return base::Sprintf("%.0f%%", v); }

// ---------------------------------------------------------------------------
// sliderCard
// ---------------------------------------------------------------------------

bool sliderCard::show(Context& ctx) const {
  bool changed = false;
  El c = beginCard(ctx);

  ctx.BeginRow().Gap(8);
  ui::icon(ctx, icon).FontSize(14).TextColor(mutedColor).Width(18);
  ctx.BeginColumn().Gap(2).Grow();
  ctx.Text(title).FontSize(12).FontWeight(600);
  ctx.Text(caption).FontSize(10).TextColor(mutedColor);
  ctx.End();
  // Shown before the buttons act: a click shows in the follow-up frame.
  ctx.Text(format ? format(value) : wholeNumber(value)).FontSize(primary ? 30 : 20).FontWeight(600).Tabular();
  ctx.End();

  ctx.BeginRow().Gap(8);
  if (stepButton(ctx, "minus", primary)) {
    value = std::max(value - step, lo);
    changed = true;
  }
  ctx.Key(key);
  if (roundSlider(ctx, value, lo, hi).Label(title).Grow().Changed()) changed = true;
  if (stepButton(ctx, "plus", primary)) {
    value = std::min(value + step, hi);
    changed = true;
  }
  ctx.End();

  if (footer) footer(ctx);

  if (onWheel) {
    const double s = wheelStep > 0 ? wheelStep : kDefaultWheelStep;
    const double low = std::min(lo, hi), high = std::max(lo, hi);
    double* v = &value;
    c.OnInput([v, s, low, high, wheel = onWheel](const InputEvent& e) {
      if (e.kind != InputEvent::Kind::Wheel || e.wheelY == 0) return false;
      // Positive is towards the user: down. One step per event, whatever its size.
      wheel(std::clamp(e.wheelY > 0 ? *v - s : *v + s, low, high));
      return true;
    });
  }
  ctx.End();
  return changed;
}

}  // namespace ui

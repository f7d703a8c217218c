/*
 * Builds the panel's widgets out of toolkit elements while a frame is being built, and reports
 * clicks and changes through return values or the returned element. Beginning an element opens it
 * and ctx.end() closes the innermost open one, so beginCard and chip leave a box open that their
 * caller has to fill and end. SliderCard::show combines the others: step buttons and roundSlider
 * edit the same caller-owned number in turn, while the wheel only proposes a new number to a
 * callback. Paint and input callbacks outlive the function that installs them, so they hold copies
 * or a pointer to the caller's number, not references to locals.
 */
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
constexpr Color kKnob = Color::hex(0xe0e1e1ff);
constexpr Shadow kKnobShadow{0, 1, 3, 0, Color::hex(0x00000029)};

// Card.
constexpr float kCardRadius = 18;
constexpr Color kCardTop = Color::hex(0xeffbff1f);
constexpr Color kCardBottom = Color::hex(0xd4edff09);
constexpr Color kCardHighlight = Color::hex(0xffffff33);

// Chip: every look but the selected one keeps the faint border.
constexpr float kChipRadius = 12;
constexpr Color kChipBorder = kHairline.scaled(0.6f);
constexpr Color kChipPressed = Color::hex(0xffffff2e);
constexpr Color kChipHoverFrom = Color::hex(0xffffff30);
constexpr Color kChipHoverTo = Color::hex(0xffffff14);
constexpr Color kChipIdleFrom = Color::hex(0xeefaff1a);
constexpr Color kChipIdleTo = Color::hex(0xd8ebff09);
constexpr Shadow kChipSelectedHighlight{0, 1, 0, 0, Color::hex(0xffffff40), true};

// The value a wheel notch moves when the card names none.
constexpr double kDefaultWheelStep = 5;

// Rounds before formatting because "%.0f" alone sends ties to even: 2.5 gives "3" here, where the
// format alone would give "2". An input of -0.4 gives "0", not "-0".
std::string wholeNumber(double v) {
  // Half away from zero; adding 0 turns a rounded -0 into 0.
  return base::sprintf("%.0f", std::round(v) + 0.0);
}

}  // namespace

float widgetSpacing(const Context& ctx) {
  const float s = ctx.theme().spacing;
  return s > 0 ? s : kDefaultSpacing;
}

// ---------------------------------------------------------------------------
// roundSlider
// ---------------------------------------------------------------------------

El roundSlider(Context& ctx, double& value, double lo, double hi, double keyStep) {
  const float unit = widgetSpacing(ctx);
  // With a unit of 4 the knob is 16 across and the track 6 thick, in a slider 20 high and at least
  // 80 wide.
  const float knob = kKnobUnits * unit, track = kTrackUnits * unit;
  El s = ctx.slider(value, lo, hi, 0, keyStep);
  // Half a knob of padding at each side matches the inset within which the painter moves the
  // knob's centre.
  s.height(kSliderHeightUnits * unit)
      .minWidth(kSliderMinWidthUnits * unit)
      .padding(Edges::symmetric(0, knob / 2))
      .focusRing(false);  // the painter rings the knob instead of the box
  // The value as the slider left it after this build's input.
  const float f = hi > lo ? float(std::clamp((value - lo) / (hi - lo), 0.0, 1.0)) : 0.f;
  const bool hot = s.hovered() || s.pressed();
  const bool ring = s.focusVisible();
  const Color trackColor = ctx.theme().border;
  // Captures by copy, since the painter runs after this function has returned. It draws the
  // fraction computed in this build, so a later change to value shows only once the slider is
  // built again.
  s.paint([=](Painter& p, Rect r) {
    const float c = r.y + r.h / 2;
    // The centre travels from half a knob inside the left edge to half a knob inside the right
    // one. In a box 100 wide with a knob of 16, f = 0.5 gives 8 + 0.5 * 84 = 50. The max keeps the
    // travel from turning negative in a box narrower than the knob.
    const float knobX = r.x + knob / 2 + f * std::max(r.w - knob, 0.f);
    p.fill({r.x, c - track / 2, r.w, track}, track / 2, trackColor);
    // The accent ends at the knob's centre, so its rounded end is hidden under the knob, which is
    // drawn afterwards.
    p.fill({r.x, c - track / 2, knobX - r.x, track}, track / 2, kAccent);
    const Rect circle{knobX - knob / 2, c - knob / 2, knob, knob};
    p.shadow(circle, knob / 2, kKnobShadow);
    p.fill(circle, knob / 2, hot ? kTextColor : kKnob);
    if (ring) p.focusRing(circle, knob / 2);
  });
  return s;
}

// A range of 0 to 255 gives 2.55, rounded to 3; 0 to 30 gives 0.3, which rounds to 0 and is raised
// to 1. The absolute value makes reversed bounds give the same step.
double wholeNumberKeyStep(double lo, double hi) { return std::max(1.0, std::round(std::abs(hi - lo) / 100)); }

// ---------------------------------------------------------------------------
// card
// ---------------------------------------------------------------------------

El beginCard(Context& ctx) {
  return ctx.beginColumn()
      .padding(14)
      .gap(11)
      .radius(kCardRadius)
      .gradient(145, kCardTop, kCardBottom)
      .border(0.7f, kHairline)
      .paint([](Painter& p, Rect r) {
        // A highlight along the top edge, stopping short of the corners.
        p.line({r.x + kCardRadius, r.y + 1}, {r.right() - kCardRadius, r.y + 1}, 0.6f, kCardHighlight);
      });
}

// ---------------------------------------------------------------------------
// chips
// ---------------------------------------------------------------------------

El chip(Context& ctx, bool selected) {
  // The box has to be begun before its pressed and hovered states can be asked for. The border set
  // here is the common one; the selected look replaces it below.
  El c = ctx.beginBox().radius(kChipRadius).center().cursor(Cursor::kHand).border(0.7f, kChipBorder);
  if (selected) {
    c.gradient(140, kAccent.scaled(0.25f), kAccentDeep.scaled(0.09f))
        .border(0.9f, kAccent.scaled(0.6f))
        .textColor(kAccent)
        .shadow(kChipSelectedHighlight);
  } else if (c.pressed()) {
    c.background(kChipPressed).textColor(kTextColor);
  } else if (c.hovered()) {
    c.gradient(140, kChipHoverFrom, kChipHoverTo).textColor(kTextColor);
  } else {
    c.gradient(140, kChipIdleFrom, kChipIdleTo).textColor(kTextColor);
  }
  return c;
}

namespace {

bool textChip(Context& ctx, std::string_view text, bool selected, bool choice) {
  // Chains onto the box chip() left open; the ctx.end() below closes it after the text is added.
  El c = chip(ctx, selected).height(30).padding(0, 9).label(std::string(text)).button();
  if (choice) c.selectable(selected);
  ctx.text(text).fontSize(11).fontWeight(500).singleLine();
  ctx.end();
  return c.clicked();
}

}  // namespace

bool chipText(Context& ctx, std::string_view text, bool selected) { return textChip(ctx, text, selected, false); }
bool choiceChip(Context& ctx, std::string_view text, bool selected) { return textChip(ctx, text, selected, true); }

// ---------------------------------------------------------------------------
// titles
// ---------------------------------------------------------------------------

void cardTitle(Context& ctx, std::string_view title, std::string_view iconName, std::string_view note) {
  ctx.beginRow().gap(6);
  icon(ctx, iconName).fontSize(13);
  // Growing takes up the row's spare width, which pushes the note to the far end.
  ctx.text(title).fontSize(12).fontWeight(600).grow();
  if (!note.empty()) ctx.text(note).fontSize(10).textColor(kMutedColor);
  ctx.end();
}

void sectionTitle(Context& ctx, std::string_view text) {
  ctx.text(text).fontSize(11).fontWeight(700).letterSpacing(0.8f).textColor(kMutedColor).padding(0, 1);
}

// ---------------------------------------------------------------------------
// statTile, legend
// ---------------------------------------------------------------------------

void statTile(Context& ctx, std::string_view label, std::string_view value, std::string_view iconName) {
  beginCard(ctx).grow();
  // The colour is set on the row because neither the icon nor the label sets one of its own.
  ctx.beginRow().gap(4).textColor(kMutedColor);
  icon(ctx, iconName).fontSize(10);
  ctx.text(label).fontSize(10).fontWeight(500);
  ctx.end();
  ctx.text(value).fontSize(22).fontWeight(600).tabular();
  ctx.end();
}

void legend(Context& ctx, std::string_view label, Color color) {
  ctx.beginRow().gap(4);
  ctx.beginBox().size(8, 8).radius(2).background(color);
  ctx.end();
  ctx.text(label).fontSize(9).textColor(kMutedColor);
  ctx.end();
}

// ---------------------------------------------------------------------------
// stepButton, percent
// ---------------------------------------------------------------------------

bool stepButton(Context& ctx, std::string_view iconName, bool primary) {
  El b;
  if (primary) {
    b = ctx.beginBox().center().cursor(Cursor::kHand);
    // A separate statement, because the colour depends on the state of the element that b must
    // already hold.
    b.textColor(b.hovered() || b.pressed() ? kAccent : kTextColor);
  } else {
    b = chip(ctx, false);
  }
  // A button, so that Tab reaches it and Enter or Space presses it.
  b.size(30, 28).label(iconName == "minus" ? "减小" : "增大").button();
  icon(ctx, iconName).fontSize(11);
  ctx.end();
  return b.clicked();
}

// Unlike wholeNumber, leaves ties to the format, so the two can differ on a half.
std::string percent(double v) { return base::sprintf("%.0f%%", v); }

// ---------------------------------------------------------------------------
// sliderCard
// ---------------------------------------------------------------------------

bool SliderCard::show(Context& ctx) const {
  // The method can be const and still write value, because that member is a reference to the
  // caller's number.
  bool changed = false;
  El c = beginCard(ctx);

  ctx.beginRow().gap(8);
  ui::icon(ctx, icon).fontSize(14).textColor(kMutedColor).width(18);
  ctx.beginColumn().gap(2).grow();
  ctx.text(title).fontSize(12).fontWeight(600);
  ctx.text(caption).fontSize(10).textColor(kMutedColor);
  ctx.end();
  // Shown before the buttons act: a click shows in the follow-up frame.
  ctx.text(format ? format(value) : wholeNumber(value)).fontSize(primary ? 30 : 20).fontWeight(600).tabular();
  ctx.end();

  ctx.beginRow().gap(8);
  if (stepButton(ctx, "minus", primary)) {
    value = std::max(value - step, lo);
    changed = true;
  }
  ctx.key(key);
  // Runs between the two buttons: a minus click has already moved value when the slider is built,
  // whereas a plus click comes after its fraction was taken and moves the knob in the next build.
  if (roundSlider(ctx, value, lo, hi, keyStep).label(label.empty() ? title : label).grow().changed()) changed = true;
  if (stepButton(ctx, "plus", primary)) {
    value = std::min(value + step, hi);
    changed = true;
  }
  ctx.end();

  // The row is closed but the card is still open, so whatever the footer adds lands in the card's
  // column.
  if (footer) footer(ctx);

  if (onWheel) {
    const double s = wheelStep > 0 ? wheelStep : kDefaultWheelStep;
    // Sorted because std::clamp requires its lower bound not to exceed the upper one.
    const double low = std::min(lo, hi), high = std::max(lo, hi);
    // The handler keeps the number's address and a copy of the callback instead of this, as the
    // card is described afresh for each frame. The number must therefore outlive the handler,
    // which reads it when the event arrives: at 3 with a step of 5 and bounds 0 to 100, a notch
    // down passes 0 to the callback.
    double* v = &value;
    c.onInput([v, s, low, high, wheel = onWheel](const InputEvent& e) {
      if (e.kind != InputEvent::Kind::kWheel || e.wheelY == 0) return false;
      // Positive is towards the user: down. One step per event, whatever its size.
      wheel(std::clamp(e.wheelY > 0 ? *v - s : *v + s, low, high));
      return true;
    });
  }
  ctx.end();
  return changed;
}

}  // namespace ui

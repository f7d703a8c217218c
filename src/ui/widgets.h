// The panel's own widgets, made of the toolkit's generic elements. Plain
// functions called during a frame's build: they keep no state beyond what the
// toolkit keeps per element identity and report what the user did through
// their results. They take values and callbacks, never the store.
//
// Sizes derive from the theme's spacing unit (4 in the panel theme); colours
// are the palette's (ui/palette.h).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "ui/toolkit/context.h"

namespace ui {

// The spacing unit the widgets measure with: the theme's, or 4 when the
// theme gives none.
float widgetSpacing(const toolkit::Context& ctx);

// A slider bound to `value` over lo..hi with a round knob, a track in the
// theme's border colour and an accent fill up to the knob. Continuous; the
// keyboard moves it by keyStep, or by a hundredth of the range when that is 0.
// changed() in the build in which the user moved it.
toolkit::El roundSlider(toolkit::Context& ctx, double& value, double lo, double hi, double keyStep = 0);
// The key step of a slider whose owner keeps its value a whole number (a
// device value, a setting in whole units): a hundredth of the range in whole
// units, at least 1, so that a key never moves less than the owner's
// rounding takes back.
double wholeNumberKeyStep(double lo, double hi);

// A translucent card: a column whose children `children()` adds.
toolkit::El beginCard(toolkit::Context& ctx);  // ... then the children, then ctx.end()
template <class F>
toolkit::El card(toolkit::Context& ctx, F&& children) {
  toolkit::El e = beginCard(ctx);
  children();
  ctx.end();
  return e;
}

// A pill-shaped box in one of four looks (selected, pressed, hovered, idle,
// in that order of precedence), content centred, without size or content.
// The box is left open: add its content and call ctx.end().
toolkit::El chip(toolkit::Context& ctx, bool selected);

// A chip 30 high holding one line of text; a button named by its text.
// Returns whether it was clicked.
bool chipText(toolkit::Context& ctx, std::string_view text, bool selected);
// A chipText that is one of a set of choices (an input, a rate): announced
// as selectable, and as selected when it is.
bool choiceChip(toolkit::Context& ctx, std::string_view text, bool selected);

// A card's title row: icon, title taking the free width and, when not
// empty, a muted note.
void cardTitle(toolkit::Context& ctx, std::string_view title, std::string_view iconName, std::string_view note);

// A small bold muted heading above a group of cards.
void sectionTitle(toolkit::Context& ctx, std::string_view text);

// A 30 x 28 button showing the "minus" or "plus" icon: bare when primary,
// otherwise an unselected chip. Returns whether it was clicked.
bool stepButton(toolkit::Context& ctx, std::string_view iconName, bool primary);

// A card that grows, holding a muted line of icon and label over a big value.
void statTile(toolkit::Context& ctx, std::string_view label, std::string_view value, std::string_view iconName);

// An 8 x 8 swatch of `color` and its small muted label.
void legend(toolkit::Context& ctx, std::string_view label, toolkit::Color color);

// "%.0f%%": 57.4 gives "57%", ties go to even (0.5 gives "0%").
std::string percent(double v);

// One slider card, described afresh for each frame.
struct SliderCard {
  std::string key;    // identity of the card's slider across frames
  std::string title;  // also the slider's accessible label, unless `label` says another
  std::string label;
  std::string caption;
  std::string icon;  // icon name
  double& value;     // read and written in place
  double lo = 0;
  double hi = 100;
  double step = 1;                                // one click of a step button
  double keyStep = 0;                             // one arrow key; 0: a hundredth of the range
  std::function<std::string(double)> format;      // the big value; none: a whole number
  double wheelStep = 0;                           // one wheel notch; 0 or less means 5
  std::function<void(double)> onWheel;            // the new value of a notch; none: the wheel is ignored
  bool primary = false;                           // larger value, bare step buttons
  std::function<void(toolkit::Context&)> footer;  // rows appended at the bottom

  // Adds the card. Returns whether the step buttons or the slider changed
  // the value in this build; a wheel notch goes to onWheel instead and does
  // not count.
  bool show(toolkit::Context& ctx) const;
};

}  // namespace ui

// The widget gallery: every panel widget in its states (idle, hovered,
// pressed, selected, keyboard-focused) and every icon of the table, drawn
// through the toolkit::Canvas interface so that each backend renders the very
// same page. Used by the Cairo render test, gallery_cairo (native PNG),
// tests/win32/gallery (Direct2D PNG under Wine) and the benchmark.
//
// Each group is built in a context of its own so that each can have its own
// pointer state; the groups are placed on one page, the wide ones one under
// another.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "ui/toolkit/canvas.h"
#include "ui/toolkit/context.h"

namespace gallery {

inline constexpr float kColumn = 360;  // the panel's width
inline constexpr float kMargin = 20;
inline constexpr float kWidth = kColumn + 2 * kMargin;
inline constexpr float kHeight = 960;

// The groups tests look into.
enum class Part { kScenes, kPrimary, kInputs, kIcons, kOther };

class Page {
 public:
  explicit Page(toolkit::TextMeasure measure);
  ~Page();
  Page(const Page&) = delete;
  Page& operator=(const Page&) = delete;

  // Builds every group until its measurements settle, then puts each in its
  // state (pointer moves, a press, a Tab) and builds it once more.
  [[nodiscard]] base::Error settle();
  // One more build and layout of every group, as the next frame would do.
  [[nodiscard]] base::Error build();
  // The backdrop, then every group's latest commands.
  void draw(toolkit::Canvas& canvas) const;

  // The latest commands of the first group of `part`.
  const toolkit::DrawList& commands(Part part) const;
  // Every group's labelled elements, a "layout <role> <x> <y> <width>
  // <height> <label>" line each in page DIPs, as the flyout writes its own
  // with VEXO_DEBUG_LAYOUT=1: where a test outside the program can look.
  std::string layout() const;

 private:
  struct Group;
  void add(Part part, float x, float y, float w, std::function<void(toolkit::Context&)> content,
           std::function<void(toolkit::Context&)> poke = nullptr);
  [[nodiscard]] base::Error frame(Group& g);

  toolkit::TextMeasure measure_;
  double time_ = 0.25;
  // Values the groups edit, kept for the whole page.
  double brightness_ = 57, contrast_ = 40, warmth_ = 6500;
  std::vector<std::unique_ptr<Group>> groups_;
};

// The knob of a slider among `list`: the 16 x 16 disc of radius 8.
toolkit::Rect knobOf(const toolkit::DrawList& list);

}  // namespace gallery

// Draw commands: what layout produces and every canvas executes, in order.
// A frame is one flat list; clips nest through PushClip/PopClip pairs.
#pragma once

#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "ui/toolkit/color.h"
#include "ui/toolkit/geometry.h"
#include "ui/toolkit/path.h"

namespace toolkit {

// Linear gradient at a CSS angle (0 degrees upwards, 90 to the right, 180
// downwards); the gradient line spans the box's extent in that direction and
// `from` sits at its start.
struct Gradient {
  float angle = 180;
  Color from;
  Color to;
  friend bool operator==(const Gradient&, const Gradient&) = default;
};

// A box shadow as CSS describes it: offset, blur radius (twice the Gaussian
// sigma), spread; `inset` draws it inside the shape instead of outside.
struct Shadow {
  float dx = 0;
  float dy = 0;
  float blur = 0;
  float spread = 0;
  Color color;
  bool inset = false;
  friend bool operator==(const Shadow&, const Shadow&) = default;
};

// Resolved text attributes of one run.
struct TextStyle {
  float size = 14;
  int weight = 400;         // 100..900, 400 regular, 700 bold
  float letterSpacing = 0;  // extra advance after each character, pixels
  bool tabular = false;     // digits of equal width (font feature "tnum")
  bool singleLine = false;  // never wrap; ellipsize when too narrow
  std::string family;       // empty: the platform's user-interface font
  friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

struct DrawCommand {
  enum class Kind : uint8_t {
    kFill,      // rounded rect `rect`/`radius` with `color`, or `gradient` when hasGradient
    kBorder,    // stroke of `width` lying inside the rounded rect, in `color`
    kShadow,    // `shadow` of the rounded rect; drop shadows stay outside it, inset ones inside
    kLine,      // segment from..to of `width` in `color`, round caps
    kText,      // `text` in `style` and `color`, top-left at rect; wraps at rect.w unless single line
    kPath,      // `path` (24 x 24 user space) scaled into `rect`, stroked `width` pixels, round caps/joins
    kPushClip,  // intersect the clip with the rounded rect
    kPopClip,   // restore the clip before the matching PushClip
  };
  Kind kind = Kind::kFill;
  Rect rect;
  float radius = 0;
  Color color;
  bool hasGradient = false;
  Gradient gradient;
  float width = 0;
  Point from, to;
  toolkit::Shadow shadow;
  TextStyle style;
  std::string text;
  const toolkit::Path* path = nullptr;  // owned by the caller; must outlive the frame's drawing
};

using DrawList = std::vector<DrawCommand>;

// Equal for two lists exactly when they draw the same, paths compared by
// their points: backends keep a finished frame under it.
std::string drawListKey(std::span<const DrawCommand> commands);
// One command's part of drawListKey.
void appendCommandKey(std::string& out, const DrawCommand& c);

// The end points of a CSS-angle gradient across `r`, for backends.
struct GradientLine {
  Point start, end;
};
inline GradientLine gradientLineFor(const Rect& r, float angleDegrees) {
  // The line runs through the centre at the angle (0 = up, clockwise) and is
  // as long as the box's extent in that direction, so the corners get exactly
  // the end colours.
  const float a = angleDegrees * 3.14159265f / 180.f;
  const float dx = std::sin(a), dy = -std::cos(a);
  const float half = (std::fabs(r.w * dx) + std::fabs(r.h * dy)) / 2;
  const Point c{r.x + r.w / 2, r.y + r.h / 2};
  return {{c.x - dx * half, c.y - dy * half}, {c.x + dx * half, c.y + dy * half}};
}

}  // namespace toolkit

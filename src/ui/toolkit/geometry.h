// Sizes and rectangles in device-independent pixels (96 per inch).
#pragma once

#include <algorithm>

#include "ui/toolkit/path.h"

namespace toolkit {

struct Size {
  float w = 0;
  float h = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
  float x = 0;
  float y = 0;
  float w = 0;
  float h = 0;

  float right() const { return x + w; }
  float bottom() const { return y + h; }
  // Left and top edges are inside, right and bottom edges outside, so a point on the edge shared
  // by two adjacent rectangles belongs to just one of them.
  bool contains(Point p) const { return p.x >= x && p.x < x + w && p.y >= y && p.y < y + h; }
  bool empty() const { return w <= 0 || h <= 0; }
  // The size stops at zero but the origin still moves by the full `d`: a width of 10 inset by 6
  // gives x + 6 and width 0.
  Rect inset(float d) const { return {x + d, y + d, std::max(0.f, w - 2 * d), std::max(0.f, h - 2 * d)}; }
  // Rectangles that do not overlap give a zero width or height, never a negative one, so empty()
  // holds for the result.
  Rect intersect(const Rect& o) const {
    float l = std::max(x, o.x), t = std::max(y, o.y);
    float r = std::min(right(), o.right()), b = std::min(bottom(), o.bottom());
    return {l, t, std::max(0.f, r - l), std::max(0.f, b - t)};
  }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// Per-side lengths for padding and margins.
struct Edges {
  float top = 0;
  float right = 0;
  float bottom = 0;
  float left = 0;

  static constexpr Edges all(float v) { return {v, v, v, v}; }
  // Follows the field order top, right, bottom, left.
  static constexpr Edges symmetric(float vertical, float horizontal) {
    return {vertical, horizontal, vertical, horizontal};
  }
  float horizontal() const { return left + right; }
  float vertical() const { return top + bottom; }
  friend bool operator==(const Edges&, const Edges&) = default;
};

}  // namespace toolkit

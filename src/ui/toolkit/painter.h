// What a painter layer draws with: it appends draw commands to the frame's
// list at the element's place in paint order. Painter functions run during
// layout, after the build has returned, so they must capture by value.
#pragma once

#include <functional>
#include <string_view>

#include "ui/toolkit/draw.h"
#include "ui/toolkit/theme.h"

namespace toolkit {

class Painter {
 public:
  Painter(DrawList& out, const Theme& theme, float opacity, Color text)
      : out_(out), theme_(theme), opacity_(opacity), text_(text) {}

  void fill(Rect r, float radius, Color c);
  void fill(Rect r, float radius, const Gradient& g);
  // A border of `width` lying inside the rounded rect.
  void stroke(Rect r, float radius, float width, Color c);
  void line(Point from, Point to, float width, Color c);
  void shadow(Rect r, float radius, const toolkit::Shadow& s);
  void text(Rect r, std::string_view text, const TextStyle& style, Color c);
  // `path` in 24 x 24 user space, scaled into r; strokeWidth in pixels.
  void path(const toolkit::Path& path, Rect r, float strokeWidth, Color c);
  void pushClip(Rect r, float radius);
  void popClip();
  // The toolkit's focus ring around a rounded rect, in the theme's colour.
  void focusRing(Rect r, float radius);

  const Theme& theme() const { return theme_; }
  // The element's (inherited) text colour.
  Color textColor() const { return text_; }

 private:
  Color fade(Color c) const { return opacity_ >= 1 ? c : c.scaled(opacity_); }
  DrawList& out_;
  const Theme& theme_;
  float opacity_;
  Color text_;
};

// A painter layer: called with the element's box (padding included).
using PaintFn = std::function<void(Painter&, Rect box)>;

}  // namespace toolkit

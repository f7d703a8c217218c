/*
 * Records each drawing call as a DrawCommand appended to the frame's list, so call order is paint
 * order and nothing is rasterised here. Colours pass through fade() on the way in, so the
 * element's opacity is already part of what gets recorded.
 */
#include "ui/toolkit/painter.h"

namespace toolkit {

// Width of the toolkit's focus ring and its distance outside the element.
constexpr float kFocusRingWidth = 2;
constexpr float kFocusRingGap = 2;

void Painter::fill(Rect r, float radius, Color c) { out_.push_back({DrawCommand::Kind::kFill, r, radius, fade(c)}); }

void Painter::fill(Rect r, float radius, const Gradient& g) {
  DrawCommand c{DrawCommand::Kind::kFill, r, radius, fade(g.from)};
  c.hasGradient = true;
  c.gradient = {g.angle, fade(g.from), fade(g.to)};
  out_.push_back(std::move(c));
}

void Painter::stroke(Rect r, float radius, float width, Color c) {
  DrawCommand d{DrawCommand::Kind::kBorder, r, radius, fade(c)};
  d.width = width;
  out_.push_back(std::move(d));
}

void Painter::line(Point from, Point to, float width, Color c) {
  DrawCommand d{DrawCommand::Kind::kLine, {}, 0, fade(c)};
  d.from = from;
  d.to = to;
  d.width = width;
  out_.push_back(std::move(d));
}

void Painter::shadow(Rect r, float radius, const toolkit::Shadow& s) {
  DrawCommand d{DrawCommand::Kind::kShadow, r, radius};
  d.shadow = s;
  d.shadow.color = fade(s.color);
  out_.push_back(std::move(d));
}

void Painter::text(Rect r, std::string_view text, const TextStyle& style, Color c) {
  DrawCommand d{DrawCommand::Kind::kText, r, 0, fade(c)};
  d.style = style;
  d.text.assign(text);
  out_.push_back(std::move(d));
}

void Painter::path(const toolkit::Path& path, Rect r, float strokeWidth, Color c) {
  DrawCommand d{DrawCommand::Kind::kPath, r, 0, fade(c)};
  // Only the address is kept, so the path must stay alive and in place until the draw list has
  // been used.
  d.path = &path;
  d.width = strokeWidth;
  out_.push_back(std::move(d));
}

void Painter::pushClip(Rect r, float radius) { out_.push_back({DrawCommand::Kind::kPushClip, r, radius}); }
void Painter::popClip() { out_.push_back({DrawCommand::Kind::kPopClip}); }

void Painter::focusRing(Rect r, float radius) {
  // stroke() draws inside its rect, so growing by gap plus width, 4 per side, leaves a clear gap
  // of 2. A radius of 6 becomes 10; square corners stay square.
  float d = kFocusRingGap + kFocusRingWidth;
  stroke({r.x - d, r.y - d, r.w + 2 * d, r.h + 2 * d}, radius > 0 ? radius + d : 0, kFocusRingWidth, theme_.focusRing);
}

}  // namespace toolkit

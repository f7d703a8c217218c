#include "ui/toolkit/painter.h"

namespace toolkit {

// Width of the toolkit's focus ring and its distance outside the element.
constexpr float kFocusRingWidth = 2;
constexpr float kFocusRingGap = 2;

void Painter::Fill(Rect r, float radius, Color c) { out_.push_back({DrawCommand::Kind::Fill, r, radius, Fade(c)}); }

void Painter::Fill(Rect r, float radius, const Gradient& g) {
  DrawCommand c{DrawCommand::Kind::Fill, r, radius, Fade(g.from)};
  c.hasGradient = true;
  c.gradient = {g.angle, Fade(g.from), Fade(g.to)};
  out_.push_back(std::move(c));
}

void Painter::Stroke(Rect r, float radius, float width, Color c) {
  DrawCommand d{DrawCommand::Kind::Border, r, radius, Fade(c)};
  d.width = width;
  out_.push_back(std::move(d));
}

void Painter::Line(Point from, Point to, float width, Color c) {
  DrawCommand d{DrawCommand::Kind::Line, {}, 0, Fade(c)};
  d.from = from;
  d.to = to;
  d.width = width;
  out_.push_back(std::move(d));
}

void Painter::Shadow(Rect r, float radius, const toolkit::Shadow& s) {
  DrawCommand d{DrawCommand::Kind::Shadow, r, radius};
  d.shadow = s;
  d.shadow.color = Fade(s.color);
  out_.push_back(std::move(d));
}

void Painter::Text(Rect r, std::string_view text, const TextStyle& style, Color c) {
  DrawCommand d{DrawCommand::Kind::Text, r, 0, Fade(c)};
  d.style = style;
  d.text.assign(text);
  out_.push_back(std::move(d));
}

void Painter::Path(const toolkit::Path& path, Rect r, float strokeWidth, Color c) {
  DrawCommand d{DrawCommand::Kind::Path, r, 0, Fade(c)};
  d.path = &path;
  d.width = strokeWidth;
  out_.push_back(std::move(d));
}

void Painter::PushClip(Rect r, float radius) { out_.push_back({DrawCommand::Kind::PushClip, r, radius}); }
void Painter::PopClip() { out_.push_back({DrawCommand::Kind::PopClip}); }

void Painter::FocusRing(Rect r, float radius) {
  float d = kFocusRingGap + kFocusRingWidth;
  Stroke({r.x - d, r.y - d, r.w + 2 * d, r.h + 2 * d}, radius > 0 ? radius + d : 0, kFocusRingWidth, theme_.focusRing);
}

}  // namespace toolkit

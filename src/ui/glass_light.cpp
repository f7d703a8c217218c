/*
 * Layers two fading gradients and two thin edge lines over a card, all inside one rounded clip
 * that is popped at the end.
 */
#include "ui/glass_light.h"

#include <algorithm>

namespace ui {

void drawGlassLight(toolkit::Painter& painter, toolkit::Rect r) {
  constexpr float kRadius = kCardRadius;
  constexpr toolkit::Color kNone = toolkit::Color::hex(0x00000000);
  painter.pushClip(r, kRadius);
  painter.fill({r.x, r.y, r.w, std::min(r.h, 150.f)}, kRadius,
               toolkit::Gradient{180, toolkit::Color{221, 247, 255, 26}, kNone});
  painter.fill(r, kRadius, toolkit::Gradient{120, toolkit::Color{114, 215, 235, 11}, kNone});
  painter.line({r.x + 29, r.y + 1.6f}, {r.x + r.w - 70, r.y + 1.6f}, 0.7f, toolkit::Color{255, 255, 255, 97});
  // Stops 30 above the bottom on shorter cards: with r.h = 100 the line runs from r.y + 31 to r.y
  // + 70.
  painter.line({r.x + 1.5f, r.y + 31}, {r.x + 1.5f, r.y + std::min(r.h - 30, 140.f)}, 0.6f,
               toolkit::Color{223, 249, 255, 54});
  painter.popClip();
}

}  // namespace ui

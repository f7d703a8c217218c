// The faint light painted along the top and left edges of the panel's card,
// the same over the translucent and the opaque look.
#pragma once

#include "ui/toolkit/painter.h"

namespace ui {

// The card's corner radius, which the light and the flyout window's rounded
// region follow.
inline constexpr int kCardRadius = 24;

// The light along the top and left edges of a card at `r`.
void drawGlassLight(toolkit::Painter& painter, toolkit::Rect r);

}  // namespace ui

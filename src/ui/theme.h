// The panel's look: the palette its widgets paint with and the theme record
// the toolkit's own controls are styled by. Both are fixed at start.
#pragma once

#include <string>

#include "ui/color.h"

namespace ui {

// ---- Palette -----------------------------------------------------------------

// Selected states, slider fill, active text, icons of selected items.
inline constexpr Color accent = Color::Hex(0x8ee9e1ff);
// Far end of the selected chip's gradient; pressed accent.
inline constexpr Color accentDeep = Color::Hex(0x4baecdff);
// Primary text, hovered slider knob.
inline constexpr Color textColor = Color::Hex(0xf3f9ffff);
// Secondary text, captions, notes.
inline constexpr Color mutedColor = Color::Hex(0xcddfebff);
// Fill of scene chips that are not active.
inline constexpr Color washColor = Color::Hex(0xe5f4ffff).scaled(0.09f);
// 0.7-pixel borders of cards, chips and the tab bar; slider track.
inline constexpr Color hairline = Color::Hex(0xe8f9ffff).scaled(0.2f);
// The two ends of the panel's opaque background gradient, top to bottom.
inline constexpr Color backdropTop = Color::Hex(0x273948ff);
inline constexpr Color backdropBottom = Color::Hex(0x131f2fff);

// ---- Theme record --------------------------------------------------------------

struct Theme {
  bool dark = false;
  Color background;
  Color surface;
  Color surfaceHovered;
  Color surfacePressed;
  Color border;
  Color text;
  Color mutedText;
  Color accent;
  Color accentHovered;
  Color accentPressed;
  Color textOnAccent;
  Color danger;
  Color warning;
  Color success;
  Color selection;
  Color focusRing;
  Color scrollbar;
  float radius = 0;
  float spacing = 0;  // the unit that paddings and gaps are multiples of
  float fontSize = 0;
  std::string fontFamily;  // empty: the platform's user-interface font
};

// The toolkit's stock dark theme.
Theme darkTheme();

// darkTheme with the panel's surfaces, border, text and accent colours, focus
// ring and radius. Built on first use and never changed afterwards.
const Theme& panelTheme();

}  // namespace ui

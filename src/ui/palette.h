// Vexo's palette: the colours the panel's widgets paint with, and the panel
// theme built from them that the toolkit's own controls are styled by. Both
// are fixed at start.
#pragma once

#include <string>

#include "ui/toolkit/color.h"
#include "ui/toolkit/theme.h"

namespace ui {

// ---- Palette -----------------------------------------------------------------

// Selected states, slider fill, active text, icons of selected items.
inline constexpr toolkit::Color accent = toolkit::Color::Hex(0x8ee9e1ff);
// Far end of the selected chip's gradient; pressed accent.
inline constexpr toolkit::Color accentDeep = toolkit::Color::Hex(0x4baecdff);
// Primary text, hovered slider knob.
inline constexpr toolkit::Color textColor = toolkit::Color::Hex(0xf3f9ffff);
// Secondary text, captions, notes.
inline constexpr toolkit::Color mutedColor = toolkit::Color::Hex(0xcddfebff);
// Fill of scene chips that are not active.
inline constexpr toolkit::Color washColor = toolkit::Color::Hex(0xe5f4ffff).scaled(0.09f);
// 0.7-pixel borders of cards, chips and the tab bar; slider track.
inline constexpr toolkit::Color hairline = toolkit::Color::Hex(0xe8f9ffff).scaled(0.2f);
// The two ends of the panel's opaque background gradient, top to bottom.
inline constexpr toolkit::Color backdropTop = toolkit::Color::Hex(0x273948ff);
inline constexpr toolkit::Color backdropBottom = toolkit::Color::Hex(0x131f2fff);

// ---- Theme record --------------------------------------------------------------
// The record itself and darkTheme are the toolkit's (ui/toolkit/theme.h).

// darkTheme with the panel's surfaces, border, text and accent colours, focus
// ring and radius. Built on first use and never changed afterwards.
const toolkit::Theme& panelTheme();

}  // namespace ui

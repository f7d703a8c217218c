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
inline constexpr toolkit::Color kAccent = toolkit::Color::hex(0x8ee9e1ff);
// Far end of the selected chip's gradient; pressed accent.
inline constexpr toolkit::Color kAccentDeep = toolkit::Color::hex(0x4baecdff);
// Primary text, hovered slider knob.
inline constexpr toolkit::Color kTextColor = toolkit::Color::hex(0xf3f9ffff);
// Secondary text, captions, notes.
inline constexpr toolkit::Color kMutedColor = toolkit::Color::hex(0xcddfebff);
// Fill of scene chips that are not active.
inline constexpr toolkit::Color kWashColor = toolkit::Color::hex(0xe5f4ffff).scaled(0.09f);
// 0.7-pixel borders of cards, chips and the tab bar; slider track.
inline constexpr toolkit::Color kHairline = toolkit::Color::hex(0xe8f9ffff).scaled(0.2f);
// The two ends of the panel's opaque background gradient, top to bottom.
inline constexpr toolkit::Color kBackdropTop = toolkit::Color::hex(0x273948ff);
inline constexpr toolkit::Color kBackdropBottom = toolkit::Color::hex(0x131f2fff);

// ---- Theme record --------------------------------------------------------------
// The record itself and darkTheme are the toolkit's (ui/toolkit/theme.h).

// darkTheme with the panel's surfaces, border, text and accent colours, focus
// ring and radius. Built on first use and never changed afterwards.
const toolkit::Theme& panelTheme();

}  // namespace ui

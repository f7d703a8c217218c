#include "ui/palette.h"

namespace ui {

using toolkit::Color;
using toolkit::Theme;
using toolkit::darkTheme;

namespace {

Theme buildPanelTheme() {
  Theme t = darkTheme();
  t.surface = Color::Hex(0xe4f6ff14);
  t.surfaceHovered = Color::Hex(0xe4f6ff29);
  t.surfacePressed = Color::Hex(0xe4f6ff33);
  t.border = hairline;
  t.text = textColor;
  t.mutedText = mutedColor;
  t.accent = accent;
  t.accentHovered = accent;  // hovering does not change the accent
  t.accentPressed = accentDeep;
  t.textOnAccent = Color::Hex(0x0e2a34ff);
  t.focusRing = accent.scaled(0.8f);
  t.radius = 10;
  return t;
}

}  // namespace

const Theme& panelTheme() {
  static const Theme theme = buildPanelTheme();
  return theme;
}

}  // namespace ui

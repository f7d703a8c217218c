/*
 * Builds the panel's theme by taking the toolkit's dark theme and overwriting the fields assigned
 * here, so the others keep darkTheme's values; the result is a function-local static, built on the
 * first call and shared by reference.
 */
#include "ui/palette.h"

namespace ui {

using toolkit::Color;
using toolkit::darkTheme;
using toolkit::Theme;

namespace {

Theme buildPanelTheme() {
  Theme t = darkTheme();
  t.surface = Color::hex(0xe4f6ff14);
  t.surfaceHovered = Color::hex(0xe4f6ff29);
  t.surfacePressed = Color::hex(0xe4f6ff33);
  t.border = kHairline;
  t.text = kTextColor;
  t.mutedText = kMutedColor;
  t.accent = kAccent;
  t.accentHovered = kAccent;  // hovering does not change the accent
  t.accentPressed = kAccentDeep;
  t.textOnAccent = Color::hex(0x0e2a34ff);
  t.focusRing = kAccent.scaled(0.8f);
  t.radius = 10;
  return t;
}

}  // namespace

const Theme& panelTheme() {
  static const Theme kTheme = buildPanelTheme();
  return kTheme;
}

}  // namespace ui

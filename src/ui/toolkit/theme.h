// The toolkit's theme: colours by role plus a few metrics. The toolkit's own
// controls (switch, select, text and time inputs, spinner, focus rings,
// tooltips, scroll bars) paint with it; applications start from DarkTheme()
// and replace what they need.
#pragma once

#include <string>

#include "ui/toolkit/color.h"

namespace ui {

struct Theme {
  bool dark = true;
  Color background;      // window background behind the root
  Color surface;         // resting fill of controls
  Color surfaceHover;
  Color surfacePressed;
  Color border;          // control outlines
  Color text;            // default text colour of the root
  Color mutedText;       // placeholders, secondary labels
  Color accent;          // "on" states, selection marks
  Color accentHover;
  Color accentPressed;
  Color onAccent;        // content drawn over an accent fill
  Color danger;
  Color warning;
  Color success;
  Color selection;       // selected text background
  Color focusRing;       // keyboard-focus outline
  Color scrollbar;       // scroll bar thumb
  float radius = 6;      // corner radius of controls
  float spacing = 4;     // spacing unit; control sizes are multiples of it
  float fontSize = 14;   // root font size
  std::string fontFamily;  // empty: the platform's user-interface font
};

// The toolkit's dark theme.
inline Theme DarkTheme() {
  Theme t;
  t.dark = true;
  t.background = Color::Hex(0x18181bff);
  t.surface = Color::Hex(0x27272aff);
  t.surfaceHover = Color::Hex(0x3f3f46ff);
  t.surfacePressed = Color::Hex(0x52525bff);
  t.border = Color::Hex(0x3f3f46ff);
  t.text = Color::Hex(0xfafafaff);
  t.mutedText = Color::Hex(0xa1a1aaff);
  t.accent = Color::Hex(0x3b82f6ff);
  t.accentHover = Color::Hex(0x60a5faff);
  t.accentPressed = Color::Hex(0x2563ebff);
  t.onAccent = Color::Hex(0xffffffff);
  t.danger = Color::Hex(0xef4444ff);
  t.warning = Color::Hex(0xf59e0bff);
  t.success = Color::Hex(0x22c55eff);
  t.selection = Color::Hex(0x3b82f666);
  t.focusRing = Color::Hex(0x3b82f6cc);
  t.scrollbar = Color::Hex(0xffffff59);
  t.radius = 6;
  t.spacing = 4;
  t.fontSize = 14;
  return t;
}

}  // namespace ui

#include "ui/toolkit/theme.h"

namespace toolkit {

Theme darkTheme() {
  Theme t;
  t.dark = true;
  t.background = Color::Hex(0x18181bff);
  t.surface = Color::Hex(0x27272aff);
  t.surfaceHovered = Color::Hex(0x3f3f46ff);
  t.surfacePressed = Color::Hex(0x52525bff);
  t.border = Color::Hex(0x3f3f46ff);
  t.text = Color::Hex(0xfafafaff);
  t.mutedText = Color::Hex(0xa1a1aaff);
  t.accent = Color::Hex(0x3b82f6ff);
  t.accentHovered = Color::Hex(0x60a5faff);
  t.accentPressed = Color::Hex(0x2563ebff);
  t.textOnAccent = Color::Hex(0xffffffff);
  t.danger = Color::Hex(0xef4444ff);
  t.warning = Color::Hex(0xf59e0bff);
  t.success = Color::Hex(0x22c55eff);
  t.selection = Color::Hex(0x3b82f666);
  t.focusRing = Color::Hex(0x3b82f6ff);
  t.scrollbar = Color::Hex(0xffffff59);
  t.radius = 6;
  t.spacing = 4;
  t.fontSize = 14;
  return t;
}

}  // namespace toolkit

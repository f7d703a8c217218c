/*
 * Fills a Theme value with fixed dark colours and metrics that callers may then adjust; fontFamily
 * is left empty, which selects the platform's font.
 */
#include "ui/toolkit/theme.h"

namespace toolkit {

Theme darkTheme() {
  Theme t;
  t.dark = true;
  t.background = Color::hex(0x18181bff);
  t.surface = Color::hex(0x27272aff);
  t.surfaceHovered = Color::hex(0x3f3f46ff);
  t.surfacePressed = Color::hex(0x52525bff);
  t.border = Color::hex(0x3f3f46ff);
  t.text = Color::hex(0xfafafaff);
  t.mutedText = Color::hex(0xa1a1aaff);
  t.accent = Color::hex(0x3b82f6ff);
  t.accentHovered = Color::hex(0x60a5faff);
  t.accentPressed = Color::hex(0x2563ebff);
  t.textOnAccent = Color::hex(0xffffffff);
  t.danger = Color::hex(0xef4444ff);
  t.warning = Color::hex(0xf59e0bff);
  t.success = Color::hex(0x22c55eff);
  // The accent colour with alpha 0x66, 102 of 255 or 40%, so the background shows through.
  t.selection = Color::hex(0x3b82f666);
  t.focusRing = Color::hex(0x3b82f6ff);
  t.scrollbar = Color::hex(0xffffff59);
  t.radius = 6;
  t.spacing = 4;
  t.fontSize = 14;
  return t;
}

}  // namespace toolkit

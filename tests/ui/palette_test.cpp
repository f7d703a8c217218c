/*
 * Pins the panel's colours and theme to literal values, so that a change to either has to be made
 * here as well. Colours are compared as text through one formatting helper, which makes a failure
 * readable as red, green, blue and alpha. The scaling test comes first because translucent shades
 * such as the focus ring are an accent with its alpha scaled.
 */
#include "ui/palette.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "base/strings.h"

namespace ui {
namespace {

using toolkit::Color;
using toolkit::darkTheme;
using toolkit::Theme;

// Alpha is the last byte. The padding to eight digits keeps the leading zero of a colour such as
// #0e2a34ff.
std::string hex(Color c) { return base::sprintf("#%08x", c.hex()); }

TEST(Color, ScaledRoundsTheAlphaInSinglePrecision) {
  struct Case {
    const char* name;
    Color color;
    float factor;
    const char* want;
  } cases[] = {
      {"accent by 0.2", kAccent, 0.2f, "#8ee9e133"},
      {"accent by 0.8", kAccent, 0.8f, "#8ee9e1cc"},
      {"hairline by 0.6", kHairline, 0.6f, "#e8f9ff1f"},
      {"a half rounds up", kAccent, 0.5f, "#8ee9e180"},
      {"by 1 keeps the alpha", kHairline, 1, "#e8f9ff33"},
      {"by 0", kAccent, 0, "#8ee9e100"},
      {"negative", kAccent, -0.5f, "#8ee9e100"},
      {"beyond 1 clamps", kHairline, 10, "#e8f9ffff"},
      {"not a number", kAccent, NAN, "#8ee9e100"},
      {"transparent stays so", Color::hex(0x12345600), 0.7f, "#12345600"},
  };
  for (const Case& c : cases) EXPECT_EQ(hex(c.color.scaled(c.factor)), c.want) << c.name;
}

TEST(Theme, PaletteAsPublished) {
  struct Case {
    const char* name;
    Color color;
    const char* want;
  } cases[] = {
      {"accent", kAccent, "#8ee9e1ff"},           {"accentDeep", kAccentDeep, "#4baecdff"},
      {"textColor", kTextColor, "#f3f9ffff"},     {"mutedColor", kMutedColor, "#cddfebff"},
      {"washColor", kWashColor, "#e5f4ff17"},     {"hairline", kHairline, "#e8f9ff33"},
      {"backdropTop", kBackdropTop, "#273948ff"}, {"backdropBottom", kBackdropBottom, "#131f2fff"},
  };
  for (const Case& c : cases) EXPECT_EQ(hex(c.color), c.want) << c.name;
}

TEST(Theme, PanelThemeReplacesTheDarkThemesSurfacesAndAccents) {
  const Theme& t = panelTheme();
  struct Case {
    const char* role;
    Color color;
    const char* want;
  } cases[] = {
      {"background", t.background, "#18181bff"},
      {"surface", t.surface, "#e4f6ff14"},
      {"surface hovered", t.surfaceHovered, "#e4f6ff29"},
      {"surface pressed", t.surfacePressed, "#e4f6ff33"},
      {"border", t.border, "#e8f9ff33"},
      {"text", t.text, "#f3f9ffff"},
      {"muted text", t.mutedText, "#cddfebff"},
      {"accent", t.accent, "#8ee9e1ff"},
      {"accent hovered", t.accentHovered, "#8ee9e1ff"},
      {"accent pressed", t.accentPressed, "#4baecdff"},
      {"text on accent", t.textOnAccent, "#0e2a34ff"},
      {"danger", t.danger, "#ef4444ff"},
      {"warning", t.warning, "#f59e0bff"},
      {"success", t.success, "#22c55eff"},
      {"selection", t.selection, "#3b82f666"},
      {"focus ring", t.focusRing, "#8ee9e1cc"},
      {"scrollbar", t.scrollbar, "#ffffff59"},
  };
  for (const Case& c : cases) EXPECT_EQ(hex(c.color), c.want) << c.role;
  EXPECT_TRUE(t.dark);
  EXPECT_EQ(t.radius, 10);
  EXPECT_EQ(t.spacing, 4);
  EXPECT_EQ(t.fontSize, 14);
  EXPECT_EQ(t.fontFamily, "");
  // The shared dark theme keeps its own radius: the panel's 10 must not leak into it.
  EXPECT_EQ(darkTheme().radius, 6);
  // Repeated calls return the same object, so a reference to the theme may be kept.
  EXPECT_EQ(&panelTheme(), &t);
}

}  // namespace
}  // namespace ui

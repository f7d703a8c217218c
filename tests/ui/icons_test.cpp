#include "ui/icons.h"

#include <gtest/gtest.h>

#include "path_text.h"

namespace ui {
namespace {

TEST(Icons, EveryIconParsesAsA24UnitRoundCappedOutline) {
  const char* names[] = {"display", "sliders",  "aspect",   "chart",       "sun",   "book",
                         "film",    "moon",     "ellipsis", "volume",      "plug",  "gauge",
                         "clock",   "calendar", "keyboard", "thermometer", "minus", "plus",
                         "check",   "contrast", "zoom",     "layers"};
  const IconTable& table = icons();
  ASSERT_EQ(table.entries().size(), std::size(names));
  for (const char* name : names) {
    const SvgImage* icon = table.find(name);
    ASSERT_NE(icon, nullptr) << name;
    EXPECT_FALSE(icon->path.empty()) << name;
    EXPECT_EQ(icon->viewBox.x, 0) << name;
    EXPECT_EQ(icon->viewBox.y, 0) << name;
    EXPECT_EQ(icon->viewBox.width, kIconGrid) << name;
    EXPECT_EQ(icon->viewBox.height, kIconGrid) << name;
    EXPECT_TRUE(icon->stroke.currentColor) << name;
    EXPECT_EQ(icon->stroke.width, 2) << name;
    EXPECT_EQ(icon->stroke.cap, LineCap::Round) << name;
    EXPECT_EQ(icon->stroke.join, LineJoin::Round) << name;

    // The outline keeps half a stroke clear of the edges, so nothing of the
    // drawing is cut off by the box.
    Bounds b = pathBounds(icon->path);
    const float half = icon->stroke.width / 2;
    EXPECT_GE(b.left - half, -0.01) << name;
    EXPECT_GE(b.top - half, -0.01) << name;
    EXPECT_LE(b.right + half, kIconGrid + 0.01) << name;
    EXPECT_LE(b.bottom + half, kIconGrid + 0.01) << name;
  }
}

TEST(Icons, UnknownNameFindsNothing) {
  EXPECT_EQ(icons().find("Display"), nullptr);
  EXPECT_EQ(icons().find(""), nullptr);
}

TEST(Icons, ABrokenDrawingNamesTheIcon) {
  const IconSource sources[] = {{"fine", R"(<path d="M1 1h2"/>)"}, {"broken", R"(<path d="M1 1h"/>)"}};
  auto table = IconTable::Build(sources);
  ASSERT_FALSE(table);
  EXPECT_EQ(table.error().message(), "icons: \"broken\": svg: path data: expected a number at offset 5");
}

}  // namespace
}  // namespace ui

/*
 * Checks the table of built-in icons and the element that draws one. The table tests cover the
 * parsed outlines, lookups that find nothing and the error for a drawing that does not parse. The
 * last test builds a row of icons in the harness and reads back the path commands it produced.
 */
#include "ui/icons.h"

#include <gtest/gtest.h>

#include "toolkit/harness.h"
#include "toolkit/path_text.h"
#include "ui/palette.h"

namespace ui {
namespace {

using toolkit::Bounds;
using toolkit::Context;
using toolkit::DrawCommand;
using toolkit::LineCap;
using toolkit::LineJoin;
using toolkit::SvgImage;

TEST(Icons, EveryIconParsesAsA24UnitRoundCappedOutline) {
  const char* names[] = {"display",  "sliders", "aspect", "chart",    "sun",   "book",     "film",     "moon",
                         "ellipsis", "volume",  "plug",   "gauge",    "clock", "calendar", "keyboard", "thermometer",
                         "minus",    "plus",    "check",  "contrast", "zoom",  "layers"};
  const IconTable& table = icons();
  // With 22 different names, the equal count and the lookups below pin the whole set: an icon
  // added to the table fails here until it is listed.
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
    EXPECT_EQ(icon->stroke.cap, LineCap::kRound) << name;
    EXPECT_EQ(icon->stroke.join, LineJoin::kRound) << name;

    // The outline keeps half a stroke clear of the edges, so nothing of the
    // drawing is cut off by the box.
    Bounds b = pathBounds(icon->path);
    // A stroke is centred on its path, so a width of 2 reaches 1 beyond it: in a 24-unit box the
    // outline must stay between 1 and 23, give or take 0.01.
    const float half = icon->stroke.width / 2;
    EXPECT_GE(b.left - half, -0.01) << name;
    EXPECT_GE(b.top - half, -0.01) << name;
    EXPECT_LE(b.right + half, kIconGrid + 0.01) << name;
    EXPECT_LE(b.bottom + half, kIconGrid + 0.01) << name;
  }
}

TEST(Icons, UnknownNameFindsNothing) {
  // Lookup minds the case: the table has "display".
  EXPECT_EQ(icons().find("Display"), nullptr);
  EXPECT_EQ(icons().find(""), nullptr);
}

TEST(Icons, ABrokenDrawingNamesTheIcon) {
  const IconSource sources[] = {{"fine", R"(<path d="M1 1h2"/>)"}, {"broken", R"(<path d="M1 1h"/>)"}};
  // "M1 1h" is five characters long, so offset 5 is its end, where h still wants a number. One bad
  // drawing fails the whole table.
  auto table = IconTable::build(sources);
  ASSERT_FALSE(table);
  EXPECT_EQ(table.error().message(), "icons: \"broken\": svg: path data: expected a number at offset 5");
}

TEST(Icons, IconElementIsASquareOfItsFontSizeInItsTextColour) {
  uitest::Harness h;
  h.build([](Context& c) {
    c.beginRow().textColor(kAccent);
    icon(c, "sun").fontSize(16);
    icon(c, "sun").fontSize(16).textColor(kMutedColor);
    icon(c, "no such icon").fontSize(16);
    c.end();
  });
  std::vector<const DrawCommand*> paths;
  for (const DrawCommand& c : h.ctx.commands()) {
    if (c.kind == DrawCommand::Kind::kPath) paths.push_back(&c);
  }
  ASSERT_EQ(paths.size(), 3u) << h.dump();
  EXPECT_EQ(uitest::str(paths[0]->rect), "(0,0 16x16)");
  // The command points at the outline held by the table, so the table must outlive the commands.
  EXPECT_EQ(paths[0]->path, &icons().find("sun")->path);
  // 2 * 16 / 24 is about 1.33: the stroke shrinks along with the icon.
  EXPECT_FLOAT_EQ(paths[0]->width, 2 * 16 / kIconGrid) << "two grid units";
  EXPECT_EQ(paths[0]->color.hex(), 0x8ee9e1ffu);
  EXPECT_EQ(paths[1]->color.hex(), 0xcddfebffu);
  EXPECT_EQ(uitest::str(paths[2]->rect), "(32,0 16x16)") << "an unknown name keeps its room";
  EXPECT_TRUE(paths[2]->path->empty()) << "and draws nothing";
}

}  // namespace
}  // namespace ui

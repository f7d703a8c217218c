// Draws the widget gallery (tests/ui/gallery.h) through Cairo at twice the
// DIP size and probes a few of its pixels; gallery_cairo writes the same
// page to a PNG for people to look at.
#include <gtest/gtest.h>

#include "gallery.h"
#include "platform/canvas_cairo.h"
#include "ui/icons.h"
#include "ui/palette.h"

namespace {

using toolkit::Color;
using toolkit::DrawCommand;

constexpr float kScale = 2;

class WidgetsRender : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(settled_.ok()) << settled_.message();
    canvas_.clear(ui::kBackdropBottom);
    page_.draw(canvas_);
  }
  Color pixel(float x, float y) const { return canvas_.pixelAt(int(x * kScale), int(y * kScale)); }

  platform::CairoCanvas canvas_{int(gallery::kWidth * kScale), int(gallery::kHeight* kScale), kScale};
  gallery::Page page_{canvas_.measurer()};
  base::Error settled_ = page_.settle();
};

TEST_F(WidgetsRender, SliderFillsWithAccentLeftOfTheKnob) {
  const toolkit::Rect knob = gallery::knobOf(page_.commands(gallery::Part::kPrimary));
  ASSERT_FALSE(knob.empty());
  const float cy = knob.y + knob.h / 2;
  EXPECT_EQ(pixel(knob.x - 6, cy).hex(), ui::kAccent.hex());
  // Right of the knob only the faint track shows.
  const Color right = pixel(knob.right() + 6, cy);
  EXPECT_LT(right.g, 150) << std::hex << right.hex();
  // The knob itself is the light grey (or white) disc.
  EXPECT_GT(pixel(knob.x + 8, cy).r, 0xd0);
}

TEST_F(WidgetsRender, SelectedChipHasAnAccentBorder) {
  const DrawCommand* day = nullptr;
  const DrawCommand* night = nullptr;
  for (const DrawCommand& c : page_.commands(gallery::Part::kScenes)) {
    if (c.kind != DrawCommand::Kind::kBorder || c.radius != 12) continue;
    (day ? night : day) = &c;  // the first chip, then the last one
  }
  ASSERT_TRUE(day && night);
  const Color selectedEdge = pixel(day->rect.x, day->rect.y + day->rect.h / 2);
  const Color idleEdge = pixel(night->rect.x, night->rect.y + night->rect.h / 2);
  EXPECT_GT(selectedEdge.g - selectedEdge.r, 50) << std::hex << selectedEdge.hex();
  EXPECT_LT(idleEdge.g - idleEdge.r, 25) << std::hex << idleEdge.hex();
}

// Each icon of the table is drawn once, inside the page, and an unknown name
// (which draws nothing) would leave a gap in the count.
TEST_F(WidgetsRender, IconGridShowsEveryIconOnThePage) {
  size_t paths = 0;
  for (const DrawCommand& c : page_.commands(gallery::Part::kIcons)) {
    if (c.kind != DrawCommand::Kind::kPath || c.rect.w != 20) continue;
    paths++;
    EXPECT_LE(c.rect.right(), gallery::kWidth) << paths;
    EXPECT_LE(c.rect.bottom(), gallery::kHeight) << paths;
  }
  EXPECT_EQ(paths, ui::icons().entries().size());
}

}  // namespace

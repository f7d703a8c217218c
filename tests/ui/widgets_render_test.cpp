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
    ASSERT_FALSE(settled) << settled.message();
    canvas.Clear(ui::backdropBottom);
    page.Draw(canvas);
  }
  Color Pixel(float x, float y) const { return canvas.PixelAt(int(x * kScale), int(y * kScale)); }

  platform::CairoCanvas canvas{int(gallery::kWidth * kScale), int(gallery::kHeight * kScale), kScale};
  gallery::Page page{canvas.Measurer()};
  base::Error settled = page.Settle();
};

TEST_F(WidgetsRender, SliderFillsWithAccentLeftOfTheKnob) {
  const toolkit::Rect knob = gallery::KnobOf(page.commands(gallery::Part::Primary));
  ASSERT_FALSE(knob.empty());
  const float cy = knob.y + knob.h / 2;
  EXPECT_EQ(Pixel(knob.x - 6, cy).hex(), ui::accent.hex());
  // Right of the knob only the faint track shows.
  const Color right = Pixel(knob.right() + 6, cy);
  EXPECT_LT(right.g, 150) << std::hex << right.hex();
  // The knob itself is the light grey (or white) disc.
  EXPECT_GT(Pixel(knob.x + 8, cy).r, 0xd0);
}

TEST_F(WidgetsRender, SelectedChipHasAnAccentBorder) {
  const DrawCommand* day = nullptr;
  const DrawCommand* night = nullptr;
  for (const DrawCommand& c : page.commands(gallery::Part::Scenes)) {
    if (c.kind != DrawCommand::Kind::Border || c.radius != 12) continue;
    (day ? night : day) = &c;  // the first chip, then the last one
  }
  ASSERT_TRUE(day && night);
  const Color selectedEdge = Pixel(day->rect.x, day->rect.y + day->rect.h / 2);
  const Color idleEdge = Pixel(night->rect.x, night->rect.y + night->rect.h / 2);
  EXPECT_GT(selectedEdge.g - selectedEdge.r, 50) << std::hex << selectedEdge.hex();
  EXPECT_LT(idleEdge.g - idleEdge.r, 25) << std::hex << idleEdge.hex();
}

// Each icon of the table is drawn once, inside the page, and an unknown name
// (which draws nothing) would leave a gap in the count.
TEST_F(WidgetsRender, IconGridShowsEveryIconOnThePage) {
  size_t paths = 0;
  for (const DrawCommand& c : page.commands(gallery::Part::Icons)) {
    if (c.kind != DrawCommand::Kind::Path || c.rect.w != 20) continue;
    paths++;
    EXPECT_LE(c.rect.right(), gallery::kWidth) << paths;
    EXPECT_LE(c.rect.bottom(), gallery::kHeight) << paths;
  }
  EXPECT_EQ(paths, ui::icons().entries().size());
}

}  // namespace

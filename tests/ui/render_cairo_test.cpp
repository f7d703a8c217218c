// Renders the demo page through Cairo into the build directory
// (demo_cairo.png) and probes a few pixels; the picture is for people too.
#include <gtest/gtest.h>

#include <string>

#include "demo_tree.h"
#include "platform/canvas_cairo.h"

namespace {

// The directory comes from the build as a string macro; the slash is added here.
std::string outPath(const char* name) { return std::string(VEXO_UI_TEST_OUTPUT) + "/" + name; }

// Plain mean of the three channels, rounded down; alpha is ignored. It serves for comparing
// shades, not for exact values.
int brightness(toolkit::Color c) { return (c.r + c.g + c.b) / 3; }

TEST(CairoCanvas, RendersTheDemoPage) {
  platform::CairoCanvas canvas{int(demo::kWidth), int(demo::kHeight)};
  canvas.clear(demo::kBackdrop);
  demo::State state;
  base::Error err = demo::render(canvas, state);
  ASSERT_TRUE(err.ok()) << err.message();
  // Written before the probes, so the picture is there to look at even when a pixel check below
  // fails.
  base::Error png = canvas.writePng(outPath("demo_cairo.png"));
  ASSERT_TRUE(png.ok()) << png.message();

  // Outside the panel's rounded corner only the backdrop shows.
  EXPECT_EQ(canvas.pixelAt(1, 1), demo::kBackdrop);
  // The panel's gradient runs from the lighter top-left to the darker bottom-right.
  toolkit::Color top = canvas.pixelAt(60, 18), bottom = canvas.pixelAt(360, 650);
  EXPECT_GT(brightness(top), brightness(bottom)) << "top " << std::hex << top.hex() << " bottom " << bottom.hex();
}

TEST(CairoCanvas, HairlinesStayVisible) {
  platform::CairoCanvas canvas(40, 20);
  canvas.clear(toolkit::Color::hex(0x000000ff));
  toolkit::DrawList list;
  toolkit::DrawCommand line{toolkit::DrawCommand::Kind::kLine};
  line.from = {2, 10.3f};
  line.to = {38, 10.3f};
  line.width = 0.3f;
  line.color = toolkit::Color::hex(0xffffffff);
  list.push_back(line);
  canvas.draw(list);
  // One whole device pixel, full strength, rather than a faint smear.
  EXPECT_EQ(canvas.pixelAt(20, 10), toolkit::Color::hex(0xffffffff));
  EXPECT_EQ(canvas.pixelAt(20, 9), toolkit::Color::hex(0x000000ff));
  EXPECT_EQ(canvas.pixelAt(20, 11), toolkit::Color::hex(0x000000ff));

  // A 0.7 border on a box is one crisp pixel inside its edge.
  platform::CairoCanvas box(40, 40);
  box.clear(toolkit::Color::hex(0x000000ff));
  toolkit::DrawCommand border{toolkit::DrawCommand::Kind::kBorder, {5, 5, 30, 30}, 0, toolkit::Color::hex(0xffffffff)};
  border.width = 0.7f;
  box.draw(std::span(&border, 1));
  // The box spans 5 to 35, so its outermost columns are 5 and 34. Both must be lit, and column 6
  // must stay black, or the border was drawn two pixels wide or across the edge.
  EXPECT_EQ(box.pixelAt(5, 20), toolkit::Color::hex(0xffffffff));
  EXPECT_EQ(box.pixelAt(34, 20), toolkit::Color::hex(0xffffffff));
  EXPECT_EQ(box.pixelAt(6, 20), toolkit::Color::hex(0x000000ff));
}

TEST(CairoCanvas, TabularFiguresHaveEqualWidths) {
  platform::CairoCanvas canvas(10, 10);
  toolkit::TextStyle st;
  st.size = 20;
  st.tabular = true;
  // In proportional figures a 1 is often narrower than an 8, so equal widths show that the tabular
  // setting reached the font.
  float ones = canvas.measureText("1111", st, 0).width, eights = canvas.measureText("8888", st, 0).width;
  EXPECT_NEAR(ones, eights, 0.01f);
  // Without this, two widths of zero would pass as equal.
  EXPECT_GT(ones, 0);
}

TEST(CairoCanvas, ChineseTextHasGlyphs) {
  platform::CairoCanvas canvas(80, 30);
  canvas.clear(toolkit::Color::hex(0x000000ff));
  toolkit::TextStyle st;
  st.size = 20;
  toolkit::TextMetrics m = canvas.measureText("亮度", st, 0);
  // A full-width character is as wide as the font size, so two at size 20 take about 40; the
  // margin of 4 allows for differences between fonts.
  EXPECT_NEAR(m.width, 40, 4) << "two full-width characters";
  toolkit::DrawCommand text{toolkit::DrawCommand::Kind::kText, {0, 0, 80, 30}, 0, toolkit::Color::hex(0xffffffff)};
  text.style = st;
  text.text = "亮度";
  canvas.draw(std::span(&text, 1));
  // White text on black is grey at its edges, so the red channel alone tells how strongly a pixel
  // is covered; above 128 counts as lit.
  int lit = 0;
  for (int y = 0; y < 30; y++) {
    for (int x = 0; x < 80; x++) lit += canvas.pixelAt(x, y).r > 128;
  }
  EXPECT_GT(lit, 60) << "no tofu boxes or blanks: strokes of real glyphs";
}

TEST(CairoCanvas, ShadowsFallOutsideTheBoxAndInsetOnesInside) {
  platform::CairoCanvas canvas(60, 60);
  canvas.clear(toolkit::Color::hex(0xffffffff));
  toolkit::DrawCommand drop{toolkit::DrawCommand::Kind::kShadow, {20, 20, 20, 20}, 4};
  drop.shadow = {0, 4, 6, 0, toolkit::Color::hex(0x000000ff)};
  canvas.draw(std::span(&drop, 1));
  EXPECT_EQ(canvas.pixelAt(30, 30), toolkit::Color::hex(0xffffffff)) << "not under the box";
  // The shadow is moved 4 down, so its shape covers rows 24 to 43 while the box ends at row 39.
  // Row 42 is therefore inside the shadow and clear of the box, whereas row 16 lies 8 above the
  // shadow's top edge.
  EXPECT_LT(brightness(canvas.pixelAt(30, 42)), 200) << "below it, offset down";
  EXPECT_GT(brightness(canvas.pixelAt(30, 16)), brightness(canvas.pixelAt(30, 42))) << "fainter above";

  platform::CairoCanvas inset(60, 60);
  inset.clear(toolkit::Color::hex(0x000000ff));
  toolkit::DrawCommand in{toolkit::DrawCommand::Kind::kShadow, {10, 10, 40, 30}, 12};
  in.shadow = {0, 1, 0, 0, toolkit::Color::hex(0xffffffff), true};
  inset.draw(std::span(&in, 1));
  // Moved down by 1 without softening, the inset shadow leaves a single row along the top edge. x
  // = 30 is midway along it, away from the corners of radius 12.
  EXPECT_EQ(inset.pixelAt(30, 10), toolkit::Color::hex(0xffffffff)) << "the top inner row lights up";
  EXPECT_EQ(inset.pixelAt(30, 12), toolkit::Color::hex(0x000000ff));
  EXPECT_EQ(inset.pixelAt(30, 9), toolkit::Color::hex(0x000000ff)) << "nothing outside";
}

}  // namespace

namespace {

TEST(CairoCanvas, DeviceScaleMapsDipsToPixels) {
  platform::CairoCanvas canvas(20, 20, 2);
  canvas.clear(toolkit::Color::hex(0x000000ff));
  toolkit::DrawCommand fill{toolkit::DrawCommand::Kind::kFill, {2, 2, 3, 3}, 0, toolkit::Color::hex(0xff0000ff)};
  toolkit::DrawCommand hair{toolkit::DrawCommand::Kind::kLine};
  hair.from = {0, 8.2f};
  hair.to = {10, 8.2f};
  hair.width = 0.3f;  // 0.6 device pixels: drawn as one
  hair.color = toolkit::Color::hex(0xffffffff);
  toolkit::DrawCommand both[] = {fill, hair};
  canvas.draw(both);
  // At scale 2 the fill from 2 to 5 becomes device pixels 4 to 9, which is why 3 and 10 are still
  // black. Probes are in device pixels, drawing coordinates are not.
  EXPECT_EQ(canvas.pixelAt(4, 4), toolkit::Color::hex(0xff0000ff));
  EXPECT_EQ(canvas.pixelAt(9, 9), toolkit::Color::hex(0xff0000ff));
  EXPECT_EQ(canvas.pixelAt(10, 10), toolkit::Color::hex(0x000000ff));
  EXPECT_EQ(canvas.pixelAt(3, 3), toolkit::Color::hex(0x000000ff));
  // 8.2 * 2 = 16.4 falls in device row 16.
  EXPECT_EQ(canvas.pixelAt(10, 16), toolkit::Color::hex(0xffffffff));
  // Text measures the same whatever the device scale.
  platform::CairoCanvas one(10, 10, 1);
  toolkit::TextStyle st;
  st.size = 13;
  EXPECT_FLOAT_EQ(canvas.measureText("显示器 DELL", st, 0).width, one.measureText("显示器 DELL", st, 0).width);
}

}  // namespace

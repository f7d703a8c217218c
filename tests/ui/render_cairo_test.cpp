// Renders the demo page through Cairo into the build directory
// (demo_cairo.png) and probes a few pixels; the picture is for people too.
#include <gtest/gtest.h>

#include <string>

#include "demo_tree.h"
#include "platform/canvas_cairo.h"

namespace {

std::string OutPath(const char* name) { return std::string(VEXO_UI_TEST_OUTPUT) + "/" + name; }

int Brightness(toolkit::Color c) { return (c.r + c.g + c.b) / 3; }

TEST(CairoCanvas, RendersTheDemoPage) {
  platform::CairoCanvas canvas(int(demo::kWidth), int(demo::kHeight));
  canvas.Clear(demo::kBackdrop);
  demo::State state;
  base::Error err = demo::Render(canvas, state);
  ASSERT_FALSE(err) << err.message();
  base::Error png = canvas.WritePng(OutPath("demo_cairo.png"));
  ASSERT_FALSE(png) << png.message();

  // Outside the panel's rounded corner only the backdrop shows.
  EXPECT_EQ(canvas.PixelAt(1, 1), demo::kBackdrop);
  // The panel's gradient runs from the lighter top-left to the darker bottom-right.
  toolkit::Color top = canvas.PixelAt(60, 18), bottom = canvas.PixelAt(360, 650);
  EXPECT_GT(Brightness(top), Brightness(bottom)) << "top " << std::hex << top.hex() << " bottom " << bottom.hex();
}

TEST(CairoCanvas, HairlinesStayVisible) {
  platform::CairoCanvas canvas(40, 20);
  canvas.Clear(toolkit::Color::Hex(0x000000ff));
  toolkit::DrawList list;
  toolkit::DrawCommand line{toolkit::DrawCommand::Kind::Line};
  line.from = {2, 10.3f};
  line.to = {38, 10.3f};
  line.width = 0.3f;
  line.color = toolkit::Color::Hex(0xffffffff);
  list.push_back(line);
  canvas.Draw(list);
  // One whole device pixel, full strength, rather than a faint smear.
  EXPECT_EQ(canvas.PixelAt(20, 10), toolkit::Color::Hex(0xffffffff));
  EXPECT_EQ(canvas.PixelAt(20, 9), toolkit::Color::Hex(0x000000ff));
  EXPECT_EQ(canvas.PixelAt(20, 11), toolkit::Color::Hex(0x000000ff));

  // A 0.7 border on a box is one crisp pixel inside its edge.
  platform::CairoCanvas box(40, 40);
  box.Clear(toolkit::Color::Hex(0x000000ff));
  toolkit::DrawCommand border{toolkit::DrawCommand::Kind::Border, {5, 5, 30, 30}, 0, toolkit::Color::Hex(0xffffffff)};
  border.width = 0.7f;
  box.Draw(std::span(&border, 1));
  EXPECT_EQ(box.PixelAt(5, 20), toolkit::Color::Hex(0xffffffff));
  EXPECT_EQ(box.PixelAt(34, 20), toolkit::Color::Hex(0xffffffff));
  EXPECT_EQ(box.PixelAt(6, 20), toolkit::Color::Hex(0x000000ff));
}

TEST(CairoCanvas, TabularFiguresHaveEqualWidths) {
  platform::CairoCanvas canvas(10, 10);
  toolkit::TextStyle st;
  st.size = 20;
  st.tabular = true;
  float ones = canvas.MeasureText("1111", st, 0).width, eights = canvas.MeasureText("8888", st, 0).width;
  EXPECT_NEAR(ones, eights, 0.01f);
  EXPECT_GT(ones, 0);
}

TEST(CairoCanvas, ChineseTextHasGlyphs) {
  platform::CairoCanvas canvas(80, 30);
  canvas.Clear(toolkit::Color::Hex(0x000000ff));
  toolkit::TextStyle st;
  st.size = 20;
  toolkit::TextMetrics m = canvas.MeasureText("亮度", st, 0);
  EXPECT_NEAR(m.width, 40, 4) << "two full-width characters";
  toolkit::DrawCommand text{toolkit::DrawCommand::Kind::Text, {0, 0, 80, 30}, 0, toolkit::Color::Hex(0xffffffff)};
  text.style = st;
  text.text = "亮度";
  canvas.Draw(std::span(&text, 1));
  int lit = 0;
  for (int y = 0; y < 30; y++) {
    for (int x = 0; x < 80; x++) lit += canvas.PixelAt(x, y).r > 128;
  }
  EXPECT_GT(lit, 60) << "no tofu boxes or blanks: strokes of real glyphs";
}

TEST(CairoCanvas, ShadowsFallOutsideTheBoxAndInsetOnesInside) {
  platform::CairoCanvas canvas(60, 60);
  canvas.Clear(toolkit::Color::Hex(0xffffffff));
  toolkit::DrawCommand drop{toolkit::DrawCommand::Kind::Shadow, {20, 20, 20, 20}, 4};
  drop.shadow = {0, 4, 6, 0, toolkit::Color::Hex(0x000000ff)};
  canvas.Draw(std::span(&drop, 1));
  EXPECT_EQ(canvas.PixelAt(30, 30), toolkit::Color::Hex(0xffffffff)) << "not under the box";
  EXPECT_LT(Brightness(canvas.PixelAt(30, 42)), 200) << "below it, offset down";
  EXPECT_GT(Brightness(canvas.PixelAt(30, 16)), Brightness(canvas.PixelAt(30, 42))) << "fainter above";

  platform::CairoCanvas inset(60, 60);
  inset.Clear(toolkit::Color::Hex(0x000000ff));
  toolkit::DrawCommand in{toolkit::DrawCommand::Kind::Shadow, {10, 10, 40, 30}, 12};
  in.shadow = {0, 1, 0, 0, toolkit::Color::Hex(0xffffffff), true};
  inset.Draw(std::span(&in, 1));
  EXPECT_EQ(inset.PixelAt(30, 10), toolkit::Color::Hex(0xffffffff)) << "the top inner row lights up";
  EXPECT_EQ(inset.PixelAt(30, 12), toolkit::Color::Hex(0x000000ff));
  EXPECT_EQ(inset.PixelAt(30, 9), toolkit::Color::Hex(0x000000ff)) << "nothing outside";
}

}  // namespace

namespace {

TEST(CairoCanvas, DeviceScaleMapsDipsToPixels) {
  platform::CairoCanvas canvas(20, 20, 2);
  canvas.Clear(toolkit::Color::Hex(0x000000ff));
  toolkit::DrawCommand fill{toolkit::DrawCommand::Kind::Fill, {2, 2, 3, 3}, 0, toolkit::Color::Hex(0xff0000ff)};
  toolkit::DrawCommand hair{toolkit::DrawCommand::Kind::Line};
  hair.from = {0, 8.2f};
  hair.to = {10, 8.2f};
  hair.width = 0.3f;  // 0.6 device pixels: drawn as one
  hair.color = toolkit::Color::Hex(0xffffffff);
  toolkit::DrawCommand both[] = {fill, hair};
  canvas.Draw(both);
  EXPECT_EQ(canvas.PixelAt(4, 4), toolkit::Color::Hex(0xff0000ff));
  EXPECT_EQ(canvas.PixelAt(9, 9), toolkit::Color::Hex(0xff0000ff));
  EXPECT_EQ(canvas.PixelAt(10, 10), toolkit::Color::Hex(0x000000ff));
  EXPECT_EQ(canvas.PixelAt(3, 3), toolkit::Color::Hex(0x000000ff));
  EXPECT_EQ(canvas.PixelAt(10, 16), toolkit::Color::Hex(0xffffffff));
  // Text measures the same whatever the device scale.
  platform::CairoCanvas one(10, 10, 1);
  toolkit::TextStyle st;
  st.size = 13;
  EXPECT_FLOAT_EQ(canvas.MeasureText("显示器 DELL", st, 0).width, one.MeasureText("显示器 DELL", st, 0).width);
}

}  // namespace

// The light painted on the panel's card, drawn by the recording canvas.
#include "ui/glass_light.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/toolkit/canvas_recording.h"
#include "ui/toolkit/context.h"

namespace ui {
namespace {

// A card at (10, 20) with the light as its painter layer.
std::vector<std::string> lightOf(float height) {
  toolkit::Context ctx(toolkit::fixedMetrics);
  ctx.beginFrame({400, 900, 0});
  ctx.beginColumn().padding(toolkit::Edges{20, 0, 0, 10});
  ctx.beginBox().size(360, height).paint([](toolkit::Painter& p, toolkit::Rect r) { drawGlassLight(p, r); });
  ctx.end();
  ctx.end();
  EXPECT_TRUE(ctx.endFrame().ok());
  toolkit::RecordingCanvas canvas;
  canvas.draw(ctx.commands());
  std::vector<std::string> out;
  for (const toolkit::DrawCommand& c : canvas.recorded()) out.push_back(toolkit::describe(c));
  return out;
}

TEST(GlassLight, TwoGradientsAndTwoHairlinesInsideTheRoundedCard) {
  struct Case {
    float height;
    std::vector<std::string> commands;
  } cases[] = {
      {400,
       {"clip 10,20 360x400 r24", "fill 10,20 360x150 r24 gradient 180 #ddf7ff1a #00000000",
        "fill 10,20 360x400 r24 gradient 120 #72d7eb0b #00000000", "line 39,21.6-300,21.6 w0.7 #ffffff61",
        "line 11.5,51-11.5,160 w0.6 #dff9ff36", "unclip"}},
      // The top gradient covers all of it; the left hairline ends at y + 90.
      {120,
       {"clip 10,20 360x120 r24", "fill 10,20 360x120 r24 gradient 180 #ddf7ff1a #00000000",
        "fill 10,20 360x120 r24 gradient 120 #72d7eb0b #00000000", "line 39,21.6-300,21.6 w0.7 #ffffff61",
        "line 11.5,51-11.5,110 w0.6 #dff9ff36", "unclip"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    EXPECT_EQ(lightOf(c.height), c.commands);
  }
}

}  // namespace
}  // namespace ui

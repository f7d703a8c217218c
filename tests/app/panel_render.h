// The whole panel as the store shows it, through Cairo at twice the DIP size,
// written into the test output directory for review.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "app/panel/panel.h"
#include "app/store/store.h"
#include "platform/canvas_cairo.h"

namespace app {

// Frames until the panel settles (at most ten), then one PNG of `height`
// DIPs; `maxContent` above 0 replaces the panel's own limit. The panel's
// settled height, or 0 after a failure.
inline int renderPanel(Store& s, const std::string& file, float height = 720, float maxContent = 0) {
  constexpr float kW = 380, kScale = 2;
  platform::CairoCanvas canvas(int(kW * kScale), int(height * kScale), kScale);
  toolkit::Context ctx(canvas.measurer());
  Panel view(s);
  if (maxContent > 0) view.maxContent = maxContent;
  for (int i = 0; i < 10; i++) {
    ctx.beginFrame({kW, height, 0.3 + i * 0.016});
    ctx.root().padding(toolkit::Edges{10, 10, 10, 10});
    view.view(ctx);
    if (base::Error err = ctx.endFrame(); err.failed()) {
      ADD_FAILURE() << err.message();
      return 0;
    }
    if (!ctx.wantsFrame()) break;
  }
  canvas.clear(toolkit::Color::hex(0x5a6470ff));
  canvas.draw(ctx.commands());
  if (base::Error png = canvas.writePng(std::string(VEXO_APP_TEST_OUTPUT) + "/" + file); png.failed()) {
    ADD_FAILURE() << png.message();
    return 0;
  }
  return view.height;
}

}  // namespace app

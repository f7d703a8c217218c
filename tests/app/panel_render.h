// The whole panel as the store shows it, through Cairo at twice the DIP size,
// written into the test output directory for review, and kept for probing:
// where its labelled elements landed and what its pixels are.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/panel/panel.h"
#include "app/store/store.h"
#include "platform/canvas_cairo.h"

namespace app {

inline constexpr float kRenderWidth = 380, kRenderScale = 2;
// What the picture shows around the panel.
inline constexpr toolkit::Color kRenderBackdrop = toolkit::Color::hex(0x5a6470ff);
// The padding around the panel's card.
inline constexpr float kRenderMargin = 10;

struct PanelRender {
  int height = 0;                              // the panel's settled height in DIPs, 0 after a failure
  bool settled = false;                        // the last frame asked for no other
  std::vector<toolkit::AccessibleNode> nodes;  // of the frame drawn
  std::unique_ptr<platform::CairoCanvas> canvas;

  // The last element with this label and role, or nullptr.
  const toolkit::AccessibleNode* node(std::string_view label, toolkit::AccessibleNode::Role role) const {
    const toolkit::AccessibleNode* found = nullptr;
    for (const toolkit::AccessibleNode& a : nodes)
      if (a.label == label && a.role == role) found = &a;
    return found;
  }
  // The pixel under a point given in DIPs.
  toolkit::Color pixel(float x, float y) const { return canvas->pixelAt(int(x * kRenderScale), int(y * kRenderScale)); }
};

// Frames until the panel settles (at most ten), then one PNG of `height`
// DIPs; `maxContent` above 0 replaces the panel's own limit.
inline PanelRender renderPanel(Store& s, const std::string& file, float height = 720, float maxContent = 0) {
  PanelRender out;
  out.canvas = std::make_unique<platform::CairoCanvas>(int(kRenderWidth * kRenderScale), int(height * kRenderScale),
                                                       kRenderScale);
  toolkit::Context ctx(out.canvas->measurer());
  Panel view(s);
  if (maxContent > 0) view.maxContent = maxContent;
  for (int i = 0; i < 10; i++) {
    ctx.beginFrame({kRenderWidth, height, 0.3 + i * 0.016});
    ctx.root().padding(toolkit::Edges{kRenderMargin, kRenderMargin, kRenderMargin, kRenderMargin});
    view.view(ctx);
    if (base::Error err = ctx.endFrame(); err.failed()) {
      ADD_FAILURE() << err.message();
      return out;
    }
    if (!ctx.wantsFrame()) break;
  }
  out.settled = !ctx.wantsFrame();
  out.nodes.assign(ctx.accessibility().begin(), ctx.accessibility().end());
  out.canvas->clear(kRenderBackdrop);
  out.canvas->draw(ctx.commands());
  if (base::Error png = out.canvas->writePng(std::string(VEXO_APP_TEST_OUTPUT) + "/" + file); png.failed()) {
    ADD_FAILURE() << png.message();
    return out;
  }
  out.height = view.height;
  return out;
}

}  // namespace app

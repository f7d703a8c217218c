// Drives a toolkit context with fixed text metrics: a font-size-10 root makes
// ASCII characters 5 pixels wide and lines 12.5 pixels high.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "ui/toolkit/canvas_recording.h"
#include "ui/toolkit/context.h"

namespace uitest {

inline toolkit::Theme testTheme() {
  toolkit::Theme t = toolkit::darkTheme();
  t.fontSize = 10;
  return t;
}

struct Harness {
  toolkit::Context ctx{toolkit::fixedMetrics};
  double time = 0;
  float width = 200, height = 200;

  Harness() { ctx.setTheme(testTheme()); }

  template <class F>
  base::Error frame(F&& build) {
    ctx.beginFrame({width, height, time});
    build(ctx);
    return ctx.endFrame();
  }
  // A frame that must be free of misuse.
  template <class F>
  void build(F&& build) {
    base::Error err = frame(build);
    ASSERT_TRUE(err.ok()) << err.message();
  }
  void click(float x, float y) {
    ctx.feed(toolkit::InputEvent::move(x, y));
    ctx.feed(toolkit::InputEvent::down(x, y));
    ctx.feed(toolkit::InputEvent::up(x, y));
  }
  std::string dump() const {
    std::string out;
    for (const toolkit::DrawCommand& c : ctx.commands()) out += toolkit::describe(c) + "\n";
    return out;
  }
};

inline std::string str(const toolkit::Rect& r) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "(%g,%g %gx%g)", r.x, r.y, r.w, r.h);
  return buf;
}

}  // namespace uitest

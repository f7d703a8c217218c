// Drives a toolkit context with fixed text metrics: a font-size-10 root makes
// ASCII characters 5 pixels wide and lines 12.5 pixels high.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "ui/toolkit/canvas_recording.h"
#include "ui/toolkit/context.h"

namespace uitest {

inline toolkit::Theme TestTheme() {
  toolkit::Theme t = toolkit::darkTheme();
  t.fontSize = 10;
  return t;
}

struct Harness {
  toolkit::Context ctx{toolkit::FixedMetrics};
  double time = 0;
  float width = 200, height = 200;

  Harness() { ctx.SetTheme(TestTheme()); }

  template <class F>
  base::Error Frame(F&& build) {
    ctx.BeginFrame({width, height, time});
    build(ctx);
    return ctx.EndFrame();
  }
  // A frame that must be free of misuse.
  template <class F>
  void Build(F&& build) {
    base::Error err = Frame(build);
    ASSERT_FALSE(err) << err.message();
  }
  void Click(float x, float y) {
    ctx.Feed(toolkit::InputEvent::Move(x, y));
    ctx.Feed(toolkit::InputEvent::Down(x, y));
    ctx.Feed(toolkit::InputEvent::Up(x, y));
  }
  std::string Dump() const {
    std::string out;
    for (const toolkit::DrawCommand& c : ctx.commands()) out += toolkit::Describe(c) + "\n";
    return out;
  }
};

inline std::string Str(const toolkit::Rect& r) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "(%g,%g %gx%g)", r.x, r.y, r.w, r.h);
  return buf;
}

}  // namespace uitest

// A panel-sized demo page exercising what the canvases must draw: CJK text,
// tabular digits, gradients, shadows, rounded clipping, hairlines, icons and
// every control. Shared by the Cairo render test, the Direct2D test program
// and the benchmark.
#pragma once

#include <string>

#include "base/error.h"
#include "ui/toolkit/canvas.h"
#include "ui/toolkit/context.h"

namespace demo {

inline constexpr float kWidth = 388;  // the 360-wide panel with a margin
inline constexpr float kHeight = 720;
inline constexpr toolkit::Color kBackdrop = toolkit::Color::hex(0x0b0f14ff);

struct State {
  double brightness = 57;
  bool autoSwitch = true;
  bool network = false;
  std::string host = "192.168.1.20";
  int dayStart = 7 * 60 + 30;
  int scene = 1;
  int chip = 0;
};

toolkit::Theme theme();
// One frame's build of the page.
void build(toolkit::Context& ctx, State& state);
// Builds two frames (so measurements settle) and draws the second on the canvas.
[[nodiscard]] base::Error render(toolkit::Canvas& canvas, State& state);

}  // namespace demo

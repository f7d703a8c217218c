// Frame costs of the toolkit on the panel-sized demo page and on the widget
// gallery (both 360 wide): build + layout, and drawing the commands with the
// Cairo canvas. Goals: under 1 ms for build + layout, under 8 ms to draw, on
// one core.
#include <benchmark/benchmark.h>

#include "demo_tree.h"
#include "gallery.h"
#include "platform/canvas_cairo.h"
#include "ui/toolkit/canvas_recording.h"

namespace {

void frame(toolkit::Context& ctx, demo::State& state, double time) {
  ctx.beginFrame({demo::kWidth, demo::kHeight, time});
  demo::build(ctx, state);
  base::Error err = ctx.endFrame();
  if (err.failed()) std::abort();
}

// Text measured with fixed metrics: the toolkit's own cost.
void BM_BuildLayoutFixedMetrics(benchmark::State& st) {
  toolkit::Context ctx(toolkit::fixedMetrics);
  ctx.setTheme(demo::theme());
  demo::State state;
  double t = 0;
  for (auto _ : st) {
    frame(ctx, state, t += 0.016);
    benchmark::DoNotOptimize(ctx.commands().data());
  }
  st.counters["commands"] = double(ctx.commands().size());
}
BENCHMARK(BM_BuildLayoutFixedMetrics)->Unit(benchmark::kMicrosecond);

// Text measured by Pango, as natively rendered frames do (cached across frames).
void BM_BuildLayoutPango(benchmark::State& st) {
  platform::CairoCanvas canvas{int(demo::kWidth), int(demo::kHeight)};
  toolkit::Context ctx(canvas.measurer());
  ctx.setTheme(demo::theme());
  demo::State state;
  double t = 0;
  for (auto _ : st) {
    frame(ctx, state, t += 0.016);
    benchmark::DoNotOptimize(ctx.commands().data());
  }
}
BENCHMARK(BM_BuildLayoutPango)->Unit(benchmark::kMicrosecond);

void BM_RenderCairo(benchmark::State& st) {
  platform::CairoCanvas canvas{int(demo::kWidth), int(demo::kHeight)};
  toolkit::Context ctx(canvas.measurer());
  ctx.setTheme(demo::theme());
  demo::State state;
  frame(ctx, state, 0);
  frame(ctx, state, 0.016);
  canvas.draw(ctx.commands());  // steady state: text layouts, gradients and shadows cached
  for (auto _ : st) {
    canvas.clear(demo::kBackdrop);
    canvas.draw(ctx.commands());
  }
}
BENCHMARK(BM_RenderCairo)->Unit(benchmark::kMillisecond);

// The first frame: every text laid out, every gradient and shadow rendered.
void BM_RenderCairoCold(benchmark::State& st) {
  demo::State state;
  for (auto _ : st) {
    platform::CairoCanvas canvas{int(demo::kWidth), int(demo::kHeight)};
    toolkit::Context ctx(canvas.measurer());
    ctx.setTheme(demo::theme());
    frame(ctx, state, 0);
    canvas.draw(ctx.commands());
  }
}
BENCHMARK(BM_RenderCairoCold)->Unit(benchmark::kMillisecond);

// The gallery: every widget in its states and every icon, each group in a
// context of its own, text measured by Pango.
void BM_GalleryBuildLayout(benchmark::State& st) {
  platform::CairoCanvas canvas{int(gallery::kWidth), int(gallery::kHeight)};
  gallery::Page page(canvas.measurer());
  if (page.settle().failed()) std::abort();
  for (auto _ : st) {
    if (page.build().failed()) std::abort();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_GalleryBuildLayout)->Unit(benchmark::kMicrosecond);

void BM_GalleryRenderCairo(benchmark::State& st) {
  platform::CairoCanvas canvas{int(gallery::kWidth), int(gallery::kHeight)};
  gallery::Page page(canvas.measurer());
  if (page.settle().failed()) std::abort();
  page.draw(canvas);  // steady state, as above
  for (auto _ : st) page.draw(canvas);
}
BENCHMARK(BM_GalleryRenderCairo)->Unit(benchmark::kMillisecond);

}  // namespace

// Frame costs of the toolkit on the panel-sized demo page, on the widget
// gallery and on the real panel showing the overview of a full DDC/CI
// monitor, the overview with 1, 3 and 6 monitors listed, and the picture tab
// (all 360 wide): build + layout, and drawing the commands with the Cairo
// canvas. Goals: under 1 ms for build + layout, under 8 ms to draw, on one
// core.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/panel/panel.h"
#include "app/store/store.h"
#include "demo_tree.h"
#include "gallery.h"
#include "platform/canvas_cairo.h"
#include "support/fake_transport.h"
#include "support/test_main_loop.h"
#include "ui/palette.h"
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

// The panel on the overview: a store without displays, filled as after the
// probe of a monitor answering brightness, contrast (pinned), volume and
// three inputs. Nothing is sent: no input reaches the controls.
// One frame of the whole panel in the flyout's size.
constexpr float kPanelWidth = 360, kPanelHeight = 720;
void panelFrame(toolkit::Context& ctx, app::Panel& panel, double time) {
  ctx.beginFrame({kPanelWidth, kPanelHeight, time});
  ctx.root().padding(toolkit::Edges{10, 10, 10, 10});
  panel.view(ctx);
  if (ctx.endFrame().failed()) std::abort();
}

class Overview {
 public:
  explicit Overview(toolkit::TextMeasure measure) : ctx(std::move(measure)) {
    char pattern[] = "/tmp/vexo-bench-XXXXXX";
    dir_ = mkdtemp(pattern);
    app::StoreEnv env;
    env.dataDir = dir_;
    env.enumerate = [] { return std::vector<display::Monitor>(); };
    env.openAtLogin = [] { return false; };
    env.setOpenAtLogin = [](bool) { return base::Error(); };
    env.openDDC = [](const display::Monitor&) -> base::Result<std::shared_ptr<display::DDC>> {
      return base::Error::make("display: no physical monitor");
    };
    store_ = app::makeStore(loop_, std::move(env));
    app::Store& s = *store_;
    s.shown().hasBrightness = true;
    s.shown().brightness = 72;
    s.shown().controls = {{.code = app::kContrast, .name = "对比度", .value = 37, .max = 50}};
    s.shown().maxima = {{app::kBrightness, 100}, {app::kContrast, 50}, {app::kVolume, 100}};
    s.shown().ddcVolume = true;
    s.shown().volume = 30;
    s.shown().ddcInputs = {{0x0F, "DP"}, {0x11, "HDMI 1"}, {0x12, "HDMI 2"}};
    s.shown().input = 0x11;
    s.prefs.pinContrast = true;
    s.prefs.tab = std::string(app::labelOf(app::Tab::kOverview));
    panel_ = std::make_unique<app::Panel>(s);
    ctx.setTheme(ui::panelTheme());
  }
  ~Overview() {
    panel_.reset();
    store_->shutdown();
    loop_.runPending();
    store_.reset();
    std::filesystem::remove_all(dir_);
  }

  void frame(double time) { panelFrame(ctx, *panel_, time); }

  toolkit::Context ctx;

 private:
  std::string dir_;
  support::TestMainLoop loop_;
  std::unique_ptr<app::Store> store_;
  std::unique_ptr<app::Panel> panel_;
};

void BM_OverviewBuildLayout(benchmark::State& st) {
  platform::CairoCanvas canvas{int(kPanelWidth), int(kPanelHeight)};
  Overview o(canvas.measurer());
  double t = 0;
  for (int i = 0; i < 3; i++) o.frame(t += 0.016);  // the panel settles its height
  for (auto _ : st) {
    o.frame(t += 0.016);
    benchmark::DoNotOptimize(o.ctx.commands().data());
  }
  st.counters["commands"] = double(o.ctx.commands().size());
}
BENCHMARK(BM_OverviewBuildLayout)->Unit(benchmark::kMicrosecond);

void BM_OverviewRenderCairo(benchmark::State& st) {
  platform::CairoCanvas canvas{int(kPanelWidth), int(kPanelHeight)};
  Overview o(canvas.measurer());
  for (int i = 0; i < 3; i++) o.frame(0.016 * i);
  canvas.draw(o.ctx.commands());  // steady state, as above
  for (auto _ : st) {
    canvas.clear(ui::kBackdropBottom);
    canvas.draw(o.ctx.commands());
  }
}
BENCHMARK(BM_OverviewRenderCairo)->Unit(benchmark::kMillisecond);

// ---- the overview with several monitors listed ----------------------------

// A store as a run with `count` monitors attached builds it: listed, the
// first selected, every one probed over a fake DDC/CI transport answering
// brightness, contrast, volume and inputs; with more than one monitor, the
// last has no DDC/CI. The panel draws whatever the overview shows of them.
class Monitors {
 public:
  Monitors(toolkit::TextMeasure measure, int count) : ctx(std::move(measure)) {
    char pattern[] = "/tmp/vexo-bench-XXXXXX";
    dir_ = mkdtemp(pattern);
    std::vector<display::Monitor> list;
    for (int i = 1; i <= count; i++) {
      std::string n = std::to_string(i);
      list.push_back(
          {.name = "DELL U2720Q " + n,
           .connection = "DisplayPort",
           .nativeWidth = 2560,
           .nativeHeight = 1440,
           .identity = "device:\\\\?\\DISPLAY#DELA0F3#5&1&0&UID" + n + "#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7}",
           .handle = "\\\\.\\DISPLAY" + n});
    }
    std::string silent = count > 1 ? list.back().id() : std::string();
    app::StoreEnv env;
    env.dataDir = dir_;
    env.background = background_;
    env.enumerate = [list] { return list; };
    env.openAtLogin = [] { return false; };
    env.setOpenAtLogin = [](bool) { return base::Error(); };
    env.openDDC = [silent](const display::Monitor& m) -> base::Result<std::shared_ptr<display::DDC>> {
      if (m.id() == silent) return base::Error::make("display: no DDC/CI answer");
      auto answers = support::FakeTransport::allCodes(60, 100);
      answers->answers[0x60] = {.current = 0x11, .maximum = 0x12, .ok = true};
      answers->capabilities = "(prot(monitor)type(LCD)vcp(10 12 60(0F 11 12) 62))";
      return display::DDC::openDDC(std::make_unique<support::FakeTransport>(answers), m.id());
    };
    store_ = app::makeStore(loop_, std::move(env));
    if (!settle([&] {
          for (const auto& [id, control] : store_->attached)
            if (!control->probed) return false;
          return store_->attached.size() == size_t(count);
        }))
      std::abort();
    if (!store_->shown().hasBrightness) std::abort();  // the probe reached the fake monitor
    store_->prefs.tab = std::string(app::labelOf(app::Tab::kOverview));
    panel_ = std::make_unique<app::Panel>(*store_);
    ctx.setTheme(ui::panelTheme());
  }
  ~Monitors() {
    panel_.reset();
    store_->shutdown();
    settle([&] { return background_.idle(); });  // the channels close in the background
    store_->stopTasks();
    loop_.runPending();
    store_.reset();
    std::filesystem::remove_all(dir_);
  }

  void frame(double time) { panelFrame(ctx, *panel_, time); }

  toolkit::Context ctx;

 private:
  // Runs the store's posted results until `done` holds (10 s at most).
  template <class Pred>
  bool settle(Pred done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      loop_.runPending();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }

  std::string dir_;
  support::TestMainLoop loop_;
  app::Tasks background_;
  std::unique_ptr<app::Store> store_;
  std::unique_ptr<app::Panel> panel_;
};

void BM_OverviewMonitorsBuildLayout(benchmark::State& st) {
  platform::CairoCanvas canvas{int(kPanelWidth), int(kPanelHeight)};
  Monitors m(canvas.measurer(), int(st.range(0)));
  double t = 0;
  for (int i = 0; i < 3; i++) m.frame(t += 0.016);  // the panel settles its height
  for (auto _ : st) {
    m.frame(t += 0.016);
    benchmark::DoNotOptimize(m.ctx.commands().data());
  }
  st.counters["commands"] = double(m.ctx.commands().size());
}
BENCHMARK(BM_OverviewMonitorsBuildLayout)->ArgName("monitors")->Arg(1)->Arg(3)->Arg(6)->Unit(benchmark::kMicrosecond);

// ---- the panel on its picture tab ----------------------------------------

// The store's work runs in place: the tab never waits on it.
class InlineDispatcher : public platform::Dispatcher {
 public:
  bool runOnMain(std::function<void()> fn) override {
    fn();
    return true;
  }
  bool post(std::function<void()> fn) override {
    fn();
    return true;
  }
  bool onMainThread() const override { return true; }
};

// Every block of the tab on show: five picture controls, dimming, automatic
// switching and the remote switched on.
struct PictureRig {
  InlineDispatcher dispatch;
  app::Store store{dispatch, app::StoreEnv{.openAtLogin = [] { return false; }}};
  app::Panel panel{store};
  PictureRig() {
    store.now = store.env.now;  // as makeStore hands it on
    store.redraw = [] {};
    store.advanced = true;
    store.prefs.tab = std::string(app::labelOf(app::Tab::kPicture));
    for (const app::PictureControl& c : app::kPictureControls)
      store.shown().controls.push_back({.code = c.code, .name = std::string(c.name), .value = 40, .max = 100});
    store.shown().software.enabled = true;
    store.prefs.autoSwitch = true;
    store.prefs.networkEnabled = true;
    store.prefs.networkHost = "192.168.1.20";
    store.schedule.dayStart = {7, 0};
    store.schedule.nightStart = {19, 0};
    panel.maxContent = 2000;
  }
  void frame(toolkit::Context& ctx, double time) {
    ctx.beginFrame({380, 2400, time});
    panel.view(ctx);
    if (ctx.endFrame().failed()) std::abort();
  }
};

void BM_PictureTabBuildLayout(benchmark::State& st) {
  platform::CairoCanvas canvas{380, 2400};
  toolkit::Context ctx(canvas.measurer());
  PictureRig rig;
  double t = 0;
  for (int i = 0; i < 6; i++) rig.frame(ctx, t += 0.016);  // the content height settles
  for (auto _ : st) {
    rig.frame(ctx, t += 0.016);
    benchmark::DoNotOptimize(ctx.commands().data());
  }
  st.counters["commands"] = double(ctx.commands().size());
}
BENCHMARK(BM_PictureTabBuildLayout)->Unit(benchmark::kMicrosecond);

void BM_PictureTabRenderCairo(benchmark::State& st) {
  platform::CairoCanvas canvas{380, 2400};
  toolkit::Context ctx(canvas.measurer());
  PictureRig rig;
  for (int i = 0; i < 6; i++) rig.frame(ctx, i * 0.016);
  canvas.draw(ctx.commands());  // steady state, as above
  for (auto _ : st) {
    canvas.clear(demo::kBackdrop);
    canvas.draw(ctx.commands());
  }
}
BENCHMARK(BM_PictureTabRenderCairo)->Unit(benchmark::kMillisecond);

}  // namespace

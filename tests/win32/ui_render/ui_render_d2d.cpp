// Renders the toolkit's demo page with the Direct2D canvas: into a PNG
// through WIC (checking a few pixels and text metrics), and once into a
// window through an HWND render target. Exit status 0 on success; messages
// go to standard error.
#include <objbase.h>
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "base/strings.h"
#include "demo_tree.h"
#include "platform/win32/canvas_d2d.h"

namespace {

// Returns 1, so a caller can either return the result at once when going on makes no sense, or
// keep it in its status and carry on with the remaining checks.
int fail(const std::string& message) {
  std::fprintf(stderr, "ui_render_d2d: %s\n", message.c_str());
  return 1;
}

// Errors in creating, drawing or saving end the function at once. The pixel and text checks come
// after the PNG is written and only set the status, so the image is there to look at even when one
// of them fails.
int renderImage(const std::string& out) {
  auto canvas = platform::D2DCanvas::forImage(int(demo::kWidth), int(demo::kHeight), 1);
  if (!canvas) return fail(canvas.error().message());
  platform::D2DCanvas& c = **canvas;
  std::fprintf(stderr, "ui_render_d2d: default family %ls\n", c.defaultFamily().c_str());
  std::fprintf(stderr, "ui_render_d2d: workarounds: %s\n", c.workarounds().empty() ? "none" : c.workarounds().c_str());
  c.clear(demo::kBackdrop);
  demo::State state;
  if (base::Error err = demo::render(c, state); err.failed()) return fail(err.message());
  if (base::Error err = c.status(); err.failed()) return fail(err.message());
  if (base::Error err = c.writePng(out); err.failed()) return fail(err.message());
  int status = 0;
  if (c.pixelAt(1, 1) != demo::kBackdrop) status = fail("the corner outside the panel is not the backdrop");
  toolkit::TextStyle tab;
  tab.size = 20;
  tab.tabular = true;
  float ones = c.measureText("1111", tab, 0).width, eights = c.measureText("8888", tab, 0).width;
  // The test for a positive width matters: if nothing were measured, both widths would be 0 and
  // would pass as equal.
  if (ones <= 0 || std::fabs(ones - eights) > 0.01f) status = fail("tabular digits differ in width");
  toolkit::TextStyle cjk;
  cjk.size = 20;
  // Ideographs are normally as wide as the font size, so two of them at size 20 should take about
  // 40; 30 leaves room for differences between fonts.
  if (c.measureText("亮度", cjk, 0).width < 30) status = fail("Chinese text measures too narrow: no CJK font?");
  if (status == 0) std::fprintf(stderr, "ui_render_d2d: wrote %s\n", out.c_str());
  return status;
}

// Strokes end in round caps (Wine's Direct2D draws them flat, the canvas
// adds them): on black, white strokes 4 wide, and a pixel that only a cap
// beyond a stroke's end covers.
int renderCaps() {
  toolkit::Path dot, curve;
  dot.moveTo({12, 12});
  // The segment is only 0.01 long, so its body covers practically nothing and whatever shows at
  // pixel (11, 11) has to come from the caps. That pixel's centre, (11.5, 11.5), is about 0.7 from
  // the start, well within the cap radius of 2.
  dot.lineTo({12.01f, 12});
  curve.moveTo({4, 12});
  // All four control points lie on y = 12, so the curve arrives horizontally at x = 16. A flat end
  // would stop there, while pixel (16, 11) lies just beyond it.
  curve.cubicTo({8, 12}, {12, 12}, {16, 12});
  toolkit::DrawCommand line{toolkit::DrawCommand::Kind::kLine};
  line.from = {8, 12};
  line.to = {16, 12};
  toolkit::DrawCommand dotPath{toolkit::DrawCommand::Kind::kPath, {0, 0, 24, 24}};
  // The command holds a pointer to the path, and the copies in the table below share it, so both
  // paths have to outlive the drawing.
  dotPath.path = &dot;
  toolkit::DrawCommand curvePath = dotPath;
  curvePath.path = &curve;
  const struct {
    const char* name;
    toolkit::DrawCommand command;
    int x, y;
  } cases[] = {
      {"a line's start", line, 7, 12},
      {"a dot of a path", dotPath, 11, 11},
      {"a curve's end", curvePath, 16, 11},
  };
  int status = 0;
  for (const auto& c : cases) {
    // Each case needs a fresh canvas: the line also ends at (16, 12), so its cap would cover the
    // very pixel that the curve's case looks at.
    auto canvas = platform::D2DCanvas::forImage(24, 24, 1);
    if (!canvas) return fail(canvas.error().message());
    toolkit::DrawCommand cmd = c.command;
    cmd.color = toolkit::Color::hex(0xffffffff);
    cmd.width = 4;
    (*canvas)->clear(toolkit::Color::hex(0x000000ff));
    (*canvas)->draw(std::span(&cmd, 1));
    if (base::Error err = (*canvas)->status(); err.failed()) return fail(err.message());
    if ((*canvas)->pixelAt(c.x, c.y).r < 128) status = fail(std::string("no round cap at ") + c.name);
  }
  if (status == 0) std::fprintf(stderr, "ui_render_d2d: round caps drawn\n");
  return status;
}

// A hairline thinner than a pixel covers one whole row (or column) and
// nothing beside it, along its whole length: white on black, 0.6 wide.
int renderHairlines() {
  // Drawn as plain geometry, these would fail: the horizontal line spans y 10.0 to 10.6 and would
  // light row 10 to about 60 percent, 153 of 255, below the 200 asked for. The vertical one spans
  // x 5.9 to 6.5 and would light column 6 only by half.
  const struct {
    const char* name;
    toolkit::Point from, to;
    int onX, onY, offX, offY;  // a pixel it covers, one beside it
  } cases[] = {
      {"a horizontal hairline", {2, 10.3f}, {22, 10.3f}, 12, 10, 12, 11},
      {"its far end", {2, 10.3f}, {22, 10.3f}, 21, 10, 21, 9},
      {"a vertical hairline", {6.2f, 2}, {6.2f, 22}, 6, 12, 7, 12},
  };
  int status = 0;
  for (const auto& c : cases) {
    auto canvas = platform::D2DCanvas::forImage(24, 24, 1);
    if (!canvas) return fail(canvas.error().message());
    toolkit::DrawCommand cmd{toolkit::DrawCommand::Kind::kLine};
    cmd.from = c.from;
    cmd.to = c.to;
    cmd.width = 0.6f;
    cmd.color = toolkit::Color::hex(0xffffffff);
    (*canvas)->clear(toolkit::Color::hex(0x000000ff));
    (*canvas)->draw(std::span(&cmd, 1));
    if (base::Error err = (*canvas)->status(); err.failed()) return fail(err.message());
    const int on = (*canvas)->pixelAt(c.onX, c.onY).r, off = (*canvas)->pixelAt(c.offX, c.offY).r;
    if (on < 200 || off > 40) {
      status = fail(std::string(c.name) + ": covered " + std::to_string(on) + ", beside " + std::to_string(off));
    }
  }
  if (status == 0) std::fprintf(stderr, "ui_render_d2d: hairlines drawn\n");
  return status;
}

// A text taller than its clip: the lines inside the clip are drawn, those
// above and below it are not, whichever part of the text is left out.
int renderClippedText() {
  int status = 0;
  // The clip is 20 high, so it covers rows 4 to 24, 30 to 50 or 56 to 76 of the 80: near the top,
  // in the middle and near the bottom of the text's box.
  for (float clipTop : {4.f, 30.f, 56.f}) {
    auto canvas = platform::D2DCanvas::forImage(40, 80, 1);
    if (!canvas) return fail(canvas.error().message());
    toolkit::DrawCommand clip{toolkit::DrawCommand::Kind::kPushClip, {0, clipTop, 40, 20}, 4};
    toolkit::DrawCommand text{toolkit::DrawCommand::Kind::kText, {2, 0, 36, 80}, 0, toolkit::Color::hex(0xffffffff)};
    text.style.size = 12;
    // Full blocks leave hardly a dark gap in a line of text, so a row inside the clip should be
    // bright whatever the font; the spaces give the text places to wrap in its 36 wide box.
    for (int i = 0; i < 8; i++) text.text += "\u2588\u2588\u2588 ";
    toolkit::DrawCommand pop{toolkit::DrawCommand::Kind::kPopClip};
    const toolkit::DrawCommand list[] = {clip, text, pop};
    (*canvas)->clear(toolkit::Color::hex(0x000000ff));
    (*canvas)->draw(list);
    if (base::Error err = (*canvas)->status(); err.failed()) return fail(err.message());
    // Takes the maximum over the row, so it doesn't matter where in the row the glyphs fall, and a
    // single lit pixel outside the clip is enough to fail.
    auto brightest = [&](int y) {
      int most = 0;
      for (int x = 0; x < 40; x++) most = std::max(most, int((*canvas)->pixelAt(x, y).r));
      return most;
    };
    // The inner row is the middle of the clip. The outer one is row 78 for the clip at 4, which
    // has hardly any room above it, and row 2 for the clips at 30 and 56.
    const int inside = brightest(int(clipTop) + 10), outside = brightest(int(clipTop) > 10 ? 2 : 78);
    if (inside < 128 || outside > 0) {
      status = fail("a text clipped at " + std::to_string(int(clipTop)) + ": inside " + std::to_string(inside) +
                    ", outside " + std::to_string(outside));
    }
  }
  if (status == 0) std::fprintf(stderr, "ui_render_d2d: clipped text drawn\n");
  return status;
}

// Gradients along their CSS angle: at points along the line, the colour
// the stops blend to there (premultiplied, as Cairo blends them; the
// translucent case has one alpha, where every way of blending agrees), over
// black, within a few levels.
int renderGradients() {
  const toolkit::Color blue = toolkit::Color::hex(0x2040e0ff), orange = toolkit::Color::hex(0xe08020ff);
  const toolkit::Color white = toolkit::Color::hex(0xffffffff), black = toolkit::Color::hex(0x000000ff);
  const struct {
    const char* name;
    float angle;
    toolkit::Color from, to;
    int x, y;
  } cases[] = {
      {"top to bottom, at the top", 180, blue, orange, 20, 0},
      {"top to bottom, half way", 180, blue, orange, 20, 20},
      {"top to bottom, at the bottom", 180, blue, orange, 20, 39},
      {"left to right, a quarter in", 90, white, black, 10, 5},
      {"right to left, a quarter in", 270, white, black, 10, 5},
      {"diagonal, near its start", 145, blue, orange, 3, 2},
      {"diagonal, a third in", 145, blue, orange, 14, 12},
      {"diagonal, near its end", 145, blue, orange, 37, 38},
      {"translucent, half way", 180, toolkit::Color::hex(0xffffff40), toolkit::Color::hex(0x40c0ff40), 20, 20},
  };
  const toolkit::Rect box{0, 0, 40, 40};
  int status = 0;
  for (const auto& c : cases) {
    auto canvas = platform::D2DCanvas::forImage(40, 40, 1);
    if (!canvas) return fail(canvas.error().message());
    toolkit::DrawCommand fill{toolkit::DrawCommand::Kind::kFill, box};
    fill.hasGradient = true;
    fill.gradient = {c.angle, c.from, c.to};
    (*canvas)->clear(black);
    (*canvas)->draw(std::span(&fill, 1));
    if (base::Error err = (*canvas)->status(); err.failed()) return fail(err.message());
    // How far along the line the pixel's centre lies.
    const toolkit::GradientLine g = toolkit::gradientLineFor(box, c.angle);
    const float dx = g.end.x - g.start.x, dy = g.end.y - g.start.y;
    // Projects the pixel's centre onto the gradient line: the dot product with the line's
    // direction over its squared length gives 0 at the start and 1 at the end. For 90 degrees
    // across the 40 wide box, pixel x = 10 gives 10.5 / 40 = 0.2625.
    const float t =
        std::clamp(((c.x + 0.5f - g.start.x) * dx + (c.y + 0.5f - g.start.y) * dy) / (dx * dx + dy * dy), 0.f, 1.f);
    // Each stop is multiplied by its alpha before blending; the black beneath adds nothing, so the
    // result is the expected level itself. In the translucent case red goes from 64 to about 16,
    // which at t = 0.5125 makes about 39.
    auto want = [&](uint8_t from, uint8_t to) { return from * c.from.a / 255.f * (1 - t) + to * c.to.a / 255.f * t; };
    const toolkit::Color got = (*canvas)->pixelAt(c.x, c.y);
    const float wants[3] = {want(c.from.r, c.to.r), want(c.from.g, c.to.g), want(c.from.b, c.to.b)};
    const int gots[3] = {got.r, got.g, got.b};
    for (int ch = 0; ch < 3; ch++) {
      if (std::abs(gots[ch] - wants[ch]) > 4) {
        status = fail(base::sprintf("a gradient %s: channel %d is %d, not %.0f", c.name, ch, gots[ch], wants[ch]));
      }
    }
  }
  if (status == 0) std::fprintf(stderr, "ui_render_d2d: gradients drawn along their angle\n");
  return status;
}

// Checks only that drawing reports no error; no pixels are read back. The canvas is drawn
// directly, without a message loop.
int renderWindow() {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = instance;
  wc.lpszClassName = L"VexoCanvasCheck";
  // The class stays registered, and registering the same name again would fail, so this function
  // can run only once per process.
  if (!RegisterClassW(&wc)) return fail("RegisterClass failed");
  // A popup without border or caption has a client area of exactly the size asked for, which is
  // that of the demo page.
  HWND hwnd = CreateWindowExW(0, wc.lpszClassName, L"canvas", WS_POPUP, 0, 0, int(demo::kWidth), int(demo::kHeight),
                              nullptr, nullptr, instance, nullptr);
  if (!hwnd) return fail("CreateWindowEx failed");
  ShowWindow(hwnd, SW_SHOWNOACTIVATE);
  int status = 0;
  {
    // The inner scope destroys the canvas before the window it draws into. For the same reason a
    // failure in here is stored rather than returned: DestroyWindow still has to run.
    auto canvas = platform::D2DCanvas::forWindow(hwnd, 1);
    if (!canvas) {
      status = fail(canvas.error().message());
    } else {
      (*canvas)->setBackground(demo::kBackdrop);
      demo::State state;
      if (base::Error err = demo::render(**canvas, state); err.failed()) status = fail(err.message());
      (*canvas)->resize(int(demo::kWidth) - 20, int(demo::kHeight) - 20);
      // The second rendering, with the same state, shows that the canvas can still draw after its
      // size has changed.
      if (base::Error err = demo::render(**canvas, state); err.failed()) status = fail(err.message());
      if (base::Error err = (*canvas)->status(); err.failed()) status = fail(err.message());
    }
  }
  DestroyWindow(hwnd);
  if (status == 0) std::fprintf(stderr, "ui_render_d2d: drew into a window\n");
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  std::string out = argc > 1 ? argv[1] : "demo_d2d.png";
  // COM has to be up before the first canvas, since WIC's objects are created through it. The
  // canvases are locals of the checks, so they are gone before CoUninitialize.
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return fail("CoInitializeEx failed");
  int status = renderImage(out);
  // Every check runs even if an earlier one failed, so one run reports all the failures; a later
  // success never resets the status.
  if (renderCaps() != 0) status = 1;
  if (renderHairlines() != 0) status = 1;
  if (renderClippedText() != 0) status = 1;
  if (renderGradients() != 0) status = 1;
  if (renderWindow() != 0) status = 1;
  CoUninitialize();
  return status;
}

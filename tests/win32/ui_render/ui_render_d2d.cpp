// Renders the toolkit's demo page with the Direct2D canvas: into a PNG
// through WIC (checking a few pixels and text metrics), and once into a
// window through an HWND render target. Exit status 0 on success; messages
// go to standard error.
#include <objbase.h>
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "demo_tree.h"
#include "platform/win32/canvas_d2d.h"

namespace {

int Fail(const std::string& message) {
  std::fprintf(stderr, "ui_render_d2d: %s\n", message.c_str());
  return 1;
}

int RenderImage(const std::string& out) {
  auto canvas = platform::D2DCanvas::ForImage(int(demo::kWidth), int(demo::kHeight), 1);
  if (!canvas) return Fail(canvas.error().message());
  platform::D2DCanvas& c = **canvas;
  std::fprintf(stderr, "ui_render_d2d: default family %ls\n", c.defaultFamily().c_str());
  std::fprintf(stderr, "ui_render_d2d: workarounds: %s\n", c.workarounds().empty() ? "none" : c.workarounds().c_str());
  c.Clear(demo::kBackdrop);
  demo::State state;
  if (base::Error err = demo::Render(c, state)) return Fail(err.message());
  if (base::Error err = c.status()) return Fail(err.message());
  if (base::Error err = c.WritePng(out)) return Fail(err.message());
  int status = 0;
  if (c.PixelAt(1, 1) != demo::kBackdrop) status = Fail("the corner outside the panel is not the backdrop");
  toolkit::TextStyle tab;
  tab.size = 20;
  tab.tabular = true;
  float ones = c.MeasureText("1111", tab, 0).width, eights = c.MeasureText("8888", tab, 0).width;
  if (ones <= 0 || std::fabs(ones - eights) > 0.01f) status = Fail("tabular digits differ in width");
  toolkit::TextStyle cjk;
  cjk.size = 20;
  if (c.MeasureText("亮度", cjk, 0).width < 30) status = Fail("Chinese text measures too narrow: no CJK font?");
  if (status == 0) std::fprintf(stderr, "ui_render_d2d: wrote %s\n", out.c_str());
  return status;
}

// Strokes end in round caps (Wine's Direct2D draws them flat, the canvas
// adds them): on black, white strokes 4 wide, and a pixel that only a cap
// beyond a stroke's end covers.
int RenderCaps() {
  toolkit::Path dot, curve;
  dot.MoveTo({12, 12});
  dot.LineTo({12.01f, 12});
  curve.MoveTo({4, 12});
  curve.CubicTo({8, 12}, {12, 12}, {16, 12});
  toolkit::DrawCommand line{toolkit::DrawCommand::Kind::Line};
  line.from = {8, 12};
  line.to = {16, 12};
  toolkit::DrawCommand dotPath{toolkit::DrawCommand::Kind::Path, {0, 0, 24, 24}};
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
    auto canvas = platform::D2DCanvas::ForImage(24, 24, 1);
    if (!canvas) return Fail(canvas.error().message());
    toolkit::DrawCommand cmd = c.command;
    cmd.color = toolkit::Color::Hex(0xffffffff);
    cmd.width = 4;
    (*canvas)->Clear(toolkit::Color::Hex(0x000000ff));
    (*canvas)->Draw(std::span(&cmd, 1));
    if (base::Error err = (*canvas)->status()) return Fail(err.message());
    if ((*canvas)->PixelAt(c.x, c.y).r < 128) status = Fail(std::string("no round cap at ") + c.name);
  }
  if (status == 0) std::fprintf(stderr, "ui_render_d2d: round caps drawn\n");
  return status;
}

int RenderWindow() {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = instance;
  wc.lpszClassName = L"VexoCanvasCheck";
  if (!RegisterClassW(&wc)) return Fail("RegisterClass failed");
  HWND hwnd = CreateWindowExW(0, wc.lpszClassName, L"canvas", WS_POPUP, 0, 0, int(demo::kWidth), int(demo::kHeight), nullptr, nullptr,
                              instance, nullptr);
  if (!hwnd) return Fail("CreateWindowEx failed");
  ShowWindow(hwnd, SW_SHOWNOACTIVATE);
  int status = 0;
  {
    auto canvas = platform::D2DCanvas::ForWindow(hwnd, 1);
    if (!canvas) {
      status = Fail(canvas.error().message());
    } else {
      (*canvas)->SetBackground(demo::kBackdrop);
      demo::State state;
      if (base::Error err = demo::Render(**canvas, state)) status = Fail(err.message());
      (*canvas)->Resize(int(demo::kWidth) - 20, int(demo::kHeight) - 20);
      if (base::Error err = demo::Render(**canvas, state)) status = Fail(err.message());
      if (base::Error err = (*canvas)->status()) status = Fail(err.message());
    }
  }
  DestroyWindow(hwnd);
  if (status == 0) std::fprintf(stderr, "ui_render_d2d: drew into a window\n");
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  std::string out = argc > 1 ? argv[1] : "demo_d2d.png";
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return Fail("CoInitializeEx failed");
  int status = RenderImage(out);
  if (RenderCaps() != 0) status = 1;
  if (RenderWindow() != 0) status = 1;
  CoUninitialize();
  return status;
}

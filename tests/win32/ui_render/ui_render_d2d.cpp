// Renders the toolkit's demo page with the Direct2D canvas into a PNG and
// checks a few pixels, so the picture can be compared with the Cairo one.
// Exit status 0 on success; messages go to standard error.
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

}  // namespace

int main(int argc, char** argv) {
  std::string out = argc > 1 ? argv[1] : "demo_d2d.png";
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return Fail("CoInitializeEx failed");
  int status = 0;
  {
    auto canvas = platform::D2DCanvas::ForImage(int(demo::kWidth), int(demo::kHeight), 1);
    if (!canvas) return Fail(canvas.error().message());
    std::fprintf(stderr, "ui_render_d2d: default family %ls\n", (*canvas)->defaultFamily().c_str());
    (*canvas)->Clear(demo::kBackdrop);
    demo::State state;
    if (base::Error err = demo::Render(**canvas, state)) return Fail(err.message());
    if (base::Error err = (*canvas)->WritePng(out)) return Fail(err.message());
    if ((*canvas)->PixelAt(1, 1) != demo::kBackdrop) status = Fail("the corner outside the panel is not the backdrop");
    ui::TextStyle tab;
    tab.size = 20;
    tab.tabular = true;
    float ones = (*canvas)->MeasureText("1111", tab, 0).width, eights = (*canvas)->MeasureText("8888", tab, 0).width;
    if (ones <= 0 || std::abs(ones - eights) > 0.01f) status = Fail("tabular digits differ in width");
    ui::TextStyle cjk;
    cjk.size = 20;
    float wide = (*canvas)->MeasureText("亮度", cjk, 0).width;
    if (wide < 30) status = Fail("Chinese text measures too narrow: no CJK font?");
    std::fprintf(stderr, "ui_render_d2d: wrote %s\n", out.c_str());
  }
  CoUninitialize();
  return status;
}

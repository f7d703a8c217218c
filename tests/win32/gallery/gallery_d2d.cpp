// Writes the widget gallery rendered by the Direct2D canvas, at twice the DIP
// size, to a PNG through WIC (gallery_d2d.png unless named), the counterpart
// of the native gallery_cairo. Exit status 0 on success; messages go to
// standard error, and with VEXO_DEBUG_LAYOUT=1 the page's layout lines too.
#include <objbase.h>

#include <cstdio>
#include <string>

#include "base/system.h"
#include "gallery.h"
#include "platform/win32/canvas_d2d.h"
#include "ui/palette.h"

namespace {

base::Error render(const std::string& out) {
  constexpr float kScale = 2;
  const int width = int(gallery::kWidth * kScale), height = int(gallery::kHeight * kScale);
  auto canvas = platform::D2DCanvas::forImage(width, height, kScale);
  if (!canvas) return canvas.error();
  platform::D2DCanvas& c = **canvas;
  gallery::Page page(c.measurer());
  TRY_ERR(page.settle());
  c.clear(ui::kBackdropBottom);
  page.draw(c);
  TRY_ERR(c.status());
  TRY_ERR(c.writePng(out));
  if (base::getEnv("VEXO_DEBUG_LAYOUT") == "1") std::fputs(page.layout().c_str(), stderr);
  std::fprintf(stderr, "gallery_d2d: wrote %s, %d x %d\n", out.c_str(), width, height);
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  const std::string out = argc > 1 ? argv[1] : "gallery_d2d.png";
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
    std::fprintf(stderr, "gallery_d2d: CoInitializeEx failed\n");
    return 1;
  }
  base::Error err = render(out);
  CoUninitialize();
  if (err.failed()) {
    std::fprintf(stderr, "gallery_d2d: %s\n", err.message().c_str());
    return 1;
  }
  return 0;
}

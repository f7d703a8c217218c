// Writes the widget gallery rendered by the Cairo canvas, at twice the DIP
// size, to a PNG (gallery_cairo.png unless named); tests/win32/gallery does
// the same through Direct2D, to compare the two side by side. With
// VEXO_DEBUG_LAYOUT=1 the page's layout lines go to standard error.
#include <cstdio>
#include <string>

#include "base/system.h"
#include "gallery.h"
#include "platform/canvas_cairo.h"
#include "ui/palette.h"

int main(int argc, char** argv) {
  constexpr float kScale = 2;
  const std::string out = argc > 1 ? argv[1] : "gallery_cairo.png";
  platform::CairoCanvas canvas(int(gallery::kWidth * kScale), int(gallery::kHeight * kScale), kScale);
  gallery::Page page(canvas.measurer());
  base::Error err = page.settle();
  if (err.ok()) {
    canvas.clear(ui::kBackdropBottom);
    page.draw(canvas);
    err = canvas.writePng(out);
    if (base::getEnv("VEXO_DEBUG_LAYOUT") == "1") std::fputs(page.layout().c_str(), stderr);
  }
  if (err.failed()) {
    std::fprintf(stderr, "gallery_cairo: %s\n", err.message().c_str());
    return 1;
  }
  std::fprintf(stderr, "gallery_cairo: wrote %s\n", out.c_str());
  return 0;
}

// The icon parser on arbitrary text: it must never crash, and whatever it
// accepts must be finite outlines that a canvas can stroke.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ui/toolkit/svg.h"

namespace {

void checkFinite(const toolkit::Path& path) {
  for (const toolkit::PathCommand& c : path.commands()) {
    for (const toolkit::Point& p : c.p) {
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto image = toolkit::parseSvg(text)) {
    checkFinite(image->path);
    if (!(image->viewBox.width > 0 && image->viewBox.height > 0)) std::abort();
  } else if (image.error().message().rfind("svg: ", 0) != 0) {
    std::abort();
  }
  if (auto path = toolkit::parsePathData(text)) checkFinite(*path);
  return 0;
}

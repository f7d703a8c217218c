// Cairo/Pango canvas (native builds): renders a frame's draw commands into an
// offscreen image, for tests, review pictures and benchmarks.
#pragma once

#include <memory>
#include <string>

#include "base/error.h"
#include "ui/toolkit/canvas.h"

namespace platform {

class CairoCanvas : public toolkit::Canvas {
 public:
  // An image of width x height device pixels; commands are in DIPs and are
  // scaled by `scale` (device pixels per DIP).
  CairoCanvas(int width, int height, float scale = 1);
  ~CairoCanvas() override;

  void clear(toolkit::Color c);
  void draw(std::span<const toolkit::DrawCommand> commands) override;
  toolkit::TextMetrics measureText(std::string_view text, const toolkit::TextStyle& style, float maxWidth) override;

  [[nodiscard]] base::Error writePng(const std::string& path) const;
  // One pixel of the image, not premultiplied.
  toolkit::Color pixelAt(int x, int y) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform

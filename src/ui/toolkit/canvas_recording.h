// Canvas for unit tests: keeps the commands it was asked to draw and measures
// text with fixed metrics, so layout results do not depend on fonts.
//
// Fixed metrics: an ASCII character advances half the font size, any other
// character the full size; letter spacing adds after every character; a line
// is 1.25 times the font size high; wrapping breaks at spaces (or anywhere in
// a run without spaces) to stay within the width.
#pragma once

#include <string>
#include <vector>

#include "ui/toolkit/canvas.h"

namespace toolkit {

TextMetrics fixedMetrics(std::string_view text, const TextStyle& style, float maxWidth);

class RecordingCanvas : public Canvas {
 public:
  void draw(std::span<const DrawCommand> commands) override { recorded_.assign(commands.begin(), commands.end()); }
  TextMetrics measureText(std::string_view text, const TextStyle& style, float maxWidth) override {
    return fixedMetrics(text, style, maxWidth);
  }
  const DrawList& recorded() const { return recorded_; }
  // One line per command, e.g. "fill 0,0 10x20 r4 #ff0000ff", for test messages.
  std::string dump() const;

 private:
  DrawList recorded_;
};

std::string describe(const DrawCommand& c);

}  // namespace toolkit

// The canvas: executes a frame's draw commands and measures text the way it
// draws it. Backends: RecordingCanvas (ui/toolkit/canvas_recording.h, unit tests),
// Cairo/Pango (platform/canvas_cairo.h, native PNG), Direct2D/DirectWrite
// (platform/win32/canvas_d2d.h, window surfaces and PNG through WIC).
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "base/strings.h"

#include "ui/toolkit/draw.h"

namespace toolkit {

struct TextMetrics {
  float width = 0;
  float height = 0;  // line height times the number of lines
  friend bool operator==(const TextMetrics&, const TextMetrics&) = default;
};

// Measures `text` in `style`; with maxWidth > 0 and a multi-line style the
// text wraps at maxWidth. Handed to the toolkit so tests can use fixed metrics.
using TextMeasure = std::function<TextMetrics(std::string_view text, const TextStyle& style, float maxWidth)>;

class Canvas {
 public:
  virtual ~Canvas() = default;
  // Runs the commands in order over what the canvas holds. Coordinates are
  // device-independent pixels; the backend applies its own device scale.
  virtual void draw(std::span<const DrawCommand> commands) = 0;
  virtual TextMetrics measureText(std::string_view text, const TextStyle& style, float maxWidth) = 0;

  TextMeasure measurer() {
    return [this](std::string_view text, const TextStyle& style, float maxWidth) {
      return measureText(text, style, maxWidth);
    };
  }
};

// Smallest stroke a backend draws, in device pixels: thinner lines would
// fade out or vanish under anti-aliasing.
inline constexpr float kMinStrokeDevicePixels = 1.0f;

// The cache key of one laid-out text: everything that changes its shape.
// Backends keep their text layouts under it between frames.
inline std::string textLayoutKey(std::string_view text, const TextStyle& st, float width) {
  std::string key = base::sprintf("%g|%d|%g|%d%d|%g|%s|", st.size, st.weight, st.letterSpacing, st.tabular,
                                  st.singleLine, width, st.family.c_str());
  key.append(text);
  return key;
}

}  // namespace toolkit

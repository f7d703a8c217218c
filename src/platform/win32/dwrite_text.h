// DirectWrite text for the Direct2D canvas: the factory, the default family
// (the first installed CJK UI font), the symbol fallback, text layouts and
// their per-canvas cache, and drawing a layout clipped to what is visible.
// No window or device: made once, it can serve every canvas of the thread.
#pragma once

#include <d2d1.h>
#include <dwrite_2.h>
#include <wrl/client.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/result.h"
#include "ui/toolkit/canvas.h"

namespace platform::win32 {

class DWriteText {
 public:
  // The shared factory, the default family and the fallback. Error: the
  // factory could not be made.
  static base::Result<std::unique_ptr<DWriteText>> create();

  // `text` in `style`, wrapping at maxWidth (0: no wrap), ellipsis-trimmed
  // when single-line with a width. Null when DirectWrite refuses.
  Microsoft::WRL::ComPtr<IDWriteTextLayout> newLayout(std::string_view text, const toolkit::TextStyle& style,
                                                      float maxWidth) const;
  toolkit::TextMetrics measure(std::string_view text, const toolkit::TextStyle& style, float maxWidth) const;
  // The family used when a style names none.
  const std::wstring& defaultFamily() const { return family_; }

 private:
  DWriteText() = default;
  Microsoft::WRL::ComPtr<IDWriteFactory> factory_;
  Microsoft::WRL::ComPtr<IDWriteFontFallback> fallback_;  // null where DirectWrite predates it
  std::wstring family_;
};

// One canvas's layouts by toolkit::textLayoutKey, each kept while a frame
// uses it: a layout not used in the previous frame or this one goes.
class TextLayoutCache {
 public:
  IDWriteTextLayout* get(const DWriteText& text, std::string_view s, const toolkit::TextStyle& style, float maxWidth,
                         uint64_t frame);
  void endFrame(uint64_t frame);

 private:
  struct Cached {
    Microsoft::WRL::ComPtr<IDWriteTextLayout> layout;
    uint64_t frame;
  };
  std::unordered_map<std::string, Cached> layouts_;
};

// Draws `layout` at (x, y) on `target`; a layout reaching outside
// [visibleTop, visibleBottom] draws only its runs inside it.
void drawLayout(ID2D1RenderTarget* target, IDWriteTextLayout* layout, ID2D1Brush* brush, float x, float y,
                float visibleTop, float visibleBottom);

}  // namespace platform::win32

// Where a Direct2D canvas draws, and its lifecycle: a window render target
// (an ID2D1HwndRenderTarget), the device context of a GPU-composed window
// (win32/composition.h; composition.cpp says which path is which) or a WIC
// bitmap that writes PNG. The target and its solid brush are made on demand
// and dropped after a device loss; a composed window then makes its devices
// again before the next frame.
#pragma once

#include <d2d1.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <memory>
#include <string>

#include "base/error.h"
#include "base/result.h"
#include "ui/toolkit/color.h"

namespace platform::win32 {

class Composition;

class D2DTarget {
 public:
  // `hwnd`'s client area; `scale` is its DPI / 96. The target is made now.
  static base::Result<std::unique_ptr<D2DTarget>> forWindow(ID2D1Factory* factory, HWND hwnd, float scale);
  // The composed path's device pieces that need no window; attach() shows
  // them in one. Error: the step that failed.
  static base::Result<std::unique_ptr<D2DTarget>> forComposition(ID2D1Factory* factory);
  // An offscreen image of width x height device pixels. The target is made now.
  static base::Result<std::unique_ptr<D2DTarget>> forImage(ID2D1Factory* factory, int width, int height, float scale);
  ~D2DTarget();

  // Shows a forComposition target in `hwnd`, made with
  // WS_EX_NOREDIRECTIONBITMAP; `scale` is its DPI / 96.
  [[nodiscard]] base::Error attach(HWND hwnd, float scale);

  // Makes the target (and a composed window's devices after a loss) when
  // there is none; nothing when there is.
  [[nodiscard]] base::Error make();
  // Lets go of the target; the next make() makes it again.
  void drop();
  ID2D1RenderTarget* get() const { return target_.Get(); }
  // The one solid brush, set to `c`; made with the target.
  ID2D1SolidColorBrush* brush(toolkit::Color c);

  // Ends the frame begun on get() and shows it: EndDraw, then a composed
  // window's Present. The failing HRESULT or S_OK; `step` names the step.
  HRESULT endDraw(const char*& step);

  // A window (window render target or composed); not an image.
  bool window() const { return hwnd_ != nullptr; }
  bool composed() const { return composition_ != nullptr; }
  int width() const { return width_; }
  int height() const { return height_; }
  float scale() const { return scale_; }
  // False when a composed window's buffers could not follow: the target was
  // dropped, and the next make() makes everything at this size.
  bool resize(int width, int height);
  void setScale(float scale);

  // Image targets only.
  [[nodiscard]] base::Error writePng(const std::string& path) const;
  toolkit::Color pixelAt(int x, int y) const;

 private:
  D2DTarget(ID2D1Factory* factory, float scale);

  Microsoft::WRL::ComPtr<ID2D1Factory> factory_;
  HWND hwnd_ = nullptr;
  Microsoft::WRL::ComPtr<IWICImagingFactory> wic_;  // image targets
  Microsoft::WRL::ComPtr<IWICBitmap> bitmap_;
  std::unique_ptr<Composition> composition_;  // GPU-composed windows
  bool lost_ = false;                         // the composition's device is gone: rebuild before drawing
  int width_ = 0, height_ = 0;
  float scale_ = 1;

  Microsoft::WRL::ComPtr<ID2D1RenderTarget> target_;
  Microsoft::WRL::ComPtr<ID2D1HwndRenderTarget> hwndTarget_;  // the same object, for Resize
  Microsoft::WRL::ComPtr<ID2D1SolidColorBrush> brush_;
};

}  // namespace platform::win32

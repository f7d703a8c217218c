// What every Direct2D canvas of a thread can share, none of it tied to a
// window or a device: the Direct2D factory (single-threaded: the canvases
// using it stay on the thread that made it), the round stroke style, what
// this Direct2D needs worked around, and the DirectWrite text. Made once, it
// outlives flyout openings; each canvas holds it by shared_ptr.
#pragma once

#include <d2d1.h>
#include <wrl/client.h>

#include <memory>
#include <string>

#include "base/error.h"
#include "base/result.h"
#include "platform/win32/dwrite_text.h"
#include "ui/toolkit/color.h"

namespace platform::win32 {

base::Error hrError(const char* what, HRESULT hr);

// Under Wine, loads Wine's Direct3D with its command-stream thread off
// (unless the user chose otherwise), once per process. It reads that
// setting only as it loads, and more than Direct2D loads it (the WMI
// provider does, through DXGI): called before any of that may start.
void settleWineDirect3D();
inline D2D1_COLOR_F toD2D(toolkit::Color c) { return {c.r / 255.f, c.g / 255.f, c.b / 255.f, c.a / 255.f}; }

// Behaviour of this Direct2D, measured once at creation: Wine 8's d2d1
// blends gradient stop colours as if premultiplied, draws layers without
// their geometric mask, and ends strokes flat whatever their cap style (dots
// of icons vanish). Windows needs none of the workarounds.
struct D2DQuirks {
  bool premultiplyStops = false;
  bool layersClip = true;
  bool roundCaps = true;
  // Known of Wine rather than measured: once a gradient brush has drawn,
  // every later draw call of the device waits for all drawing before it
  // (Wine keeps gradient stops in the same GL buffer as each draw's
  // vertices, which the GL must then finish with first), about a
  // millisecond and a half per call instead of a fifth; gradients are drawn
  // through a bitmap of their colours instead.
  bool gradientBitmaps = false;
  // Wine's window render target keeps its pixels from one frame to the
  // next, so a frame that changed a few rectangles need copy only those.
  bool windowKeepsPixels = false;
  // The workarounds in use, for diagnostics ("" on Windows).
  std::string describe() const;
};

class D2DResources {
 public:
  // Error: the step that failed (a factory or the stroke style).
  static base::Result<std::shared_ptr<D2DResources>> create();
  ~D2DResources();

  ID2D1Factory* factory() const { return factory_.Get(); }
  ID2D1StrokeStyle* roundStroke() const { return roundStroke_.Get(); }
  const D2DQuirks& quirks() const { return quirks_; }
  const DWriteText& text() const { return *text_; }

 private:
  D2DResources() = default;
  void calibrate();

  Microsoft::WRL::ComPtr<ID2D1Factory> factory_;
  Microsoft::WRL::ComPtr<ID2D1StrokeStyle> roundStroke_;
  D2DQuirks quirks_;
  std::unique_ptr<DWriteText> text_;
};

}  // namespace platform::win32

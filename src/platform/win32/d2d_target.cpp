/*
 * Sets up a Direct2D render target over one of three surfaces and keeps it usable through resizes,
 * scale changes and losses. The factory functions fill in the fields of their surface, and make()
 * picks the path from those fields: composition_ first, then hwnd_, else the WIC bitmap. A frame
 * needs a successful make() first, because brush() and endDraw() use target_ and brush_ unchecked;
 * drawing then goes through get() and ends with endDraw(). drop() empties the device pointers but
 * keeps surface, size and scale, so the next make() can work from them.
 */
#include "platform/win32/d2d_target.h"

#include <d2d1_1.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/win32/wide.h"
#include "platform/win32/composition.h"
#include "platform/win32/d2d_resources.h"
#include "platform/win32/kept_ramps.h"

namespace platform::win32 {

using Microsoft::WRL::ComPtr;

// A scale of zero, below zero or NaN fails the test and becomes 1, so 96 * scale_ is a positive
// DPI wherever it is used.
D2DTarget::D2DTarget(ID2D1Factory* factory, float scale) : factory_(factory), scale_(scale > 0 ? scale : 1) {}

D2DTarget::~D2DTarget() {
  if (!hwnd_) return;
  // Declared before the releases so that its scope spans them. Left to the members' own
  // destructors, the releases would run after this body, when ramps is already gone.
  KeptGammaRamps ramps;
  brush_.Reset();
  hwndTarget_.Reset();
  target_.Reset();
  composition_.reset();
}

base::Result<std::unique_ptr<D2DTarget>> D2DTarget::forWindow(ID2D1Factory* factory, HWND hwnd, float scale) {
  std::unique_ptr<D2DTarget> t(new D2DTarget(factory, scale));
  t->hwnd_ = hwnd;
  RECT rc{};
  GetClientRect(hwnd, &rc);
  // An empty or unreadable client area (rc stays zero) becomes 1 x 1, so no target is asked for at
  // zero size.
  t->width_ = std::max<LONG>(1, rc.right - rc.left);
  t->height_ = std::max<LONG>(1, rc.bottom - rc.top);
  TRY_ERR(t->make());
  return t;
}

base::Result<std::unique_ptr<D2DTarget>> D2DTarget::forComposition(ID2D1Factory* factory) {
  // No size and no make() yet: target_ stays null and the scale of 1 is provisional until attach()
  // supplies the window's values.
  std::unique_ptr<D2DTarget> t(new D2DTarget(factory, 1));
  auto composition = Composition::prepare(factory);
  if (!composition) return composition.error();
  t->composition_ = std::move(*composition);
  return t;
}

base::Result<std::unique_ptr<D2DTarget>> D2DTarget::forImage(ID2D1Factory* factory, int width, int height,
                                                             float scale) {
  std::unique_ptr<D2DTarget> t(new D2DTarget(factory, scale));
  t->width_ = std::max(1, width);
  t->height_ = std::max(1, height);
  HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&t->wic_));
  if (FAILED(hr)) return hrError("CoCreateInstance(WICImagingFactory); was COM initialised?", hr);
  // The premultiplied BGRA layout has to agree with the pixel format make() asks for, and
  // pixelAt() and writePng() decode the same layout.
  hr = t->wic_->CreateBitmap(UINT(t->width_), UINT(t->height_), GUID_WICPixelFormat32bppPBGRA, WICBitmapCacheOnLoad,
                             &t->bitmap_);
  if (FAILED(hr)) return hrError("IWICImagingFactory::CreateBitmap", hr);
  TRY_ERR(t->make());
  return t;
}

base::Error D2DTarget::attach(HWND hwnd, float scale) {
  if (!composition_) return base::Error::make("platform: attach needs a composition canvas");
  hwnd_ = hwnd;
  scale_ = scale > 0 ? scale : 1;
  RECT rc{};
  if (!GetClientRect(hwnd, &rc)) return base::Error::make("platform: composition: GetClientRect failed");
  width_ = std::max<LONG>(1, rc.right - rc.left);
  height_ = std::max<LONG>(1, rc.bottom - rc.top);
  // Comes before make(), which takes the composition's context as the target.
  TRY_ERR(composition_->attach(hwnd, width_, height_, 96.f * scale_));
  return make();
}

base::Error D2DTarget::make() {
  if (target_) return {};
  // The DPI makes drawing coordinates DIPs: at scale 1.5 it is 144, so 100 units cover 150 pixels.
  D2D1_RENDER_TARGET_PROPERTIES props = D2D1::RenderTargetProperties(
      D2D1_RENDER_TARGET_TYPE_DEFAULT, D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED),
      96.f * scale_, 96.f * scale_);
  HRESULT hr;
  if (composition_) {
    if (lost_) {
      TRY_ERR(composition_->rebuild());
      // Cleared only once rebuild() has succeeded, so after a failure the next make() tries the
      // rebuild again.
      lost_ = false;
    }
    target_ = composition_->context();
    // props is not used on this path, so the context gets its DPI here.
    target_->SetDpi(96.f * scale_, 96.f * scale_);
  } else if (hwnd_) {
    ComPtr<ID2D1HwndRenderTarget> t;
    hr = factory_->CreateHwndRenderTarget(
        props, D2D1::HwndRenderTargetProperties(hwnd_, D2D1::SizeU(UINT32(width_), UINT32(height_))), &t);
    if (FAILED(hr)) return hrError("CreateHwndRenderTarget", hr);
    // Both pointers hold a reference to one object; it is let go only when both are reset, as
    // drop() and the destructor do.
    hwndTarget_ = t;
    target_ = t;
  } else {
    props.type = D2D1_RENDER_TARGET_TYPE_SOFTWARE;
    hr = factory_->CreateWicBitmapRenderTarget(bitmap_.Get(), props, &target_);
    if (FAILED(hr)) return hrError("CreateWicBitmapRenderTarget", hr);
  }
  target_->SetTextAntialiasMode(D2D1_TEXT_ANTIALIAS_MODE_GRAYSCALE);
  // The brush belongs to the target it was made from, so the two are made and dropped together.
  // Black is only a start value; brush() sets the real colour.
  hr = target_->CreateSolidColorBrush(D2D1::ColorF(0, 0, 0, 1), &brush_);
  if (FAILED(hr)) return hrError("CreateSolidColorBrush", hr);
  return {};
}

void D2DTarget::drop() {
  if (composition_) lost_ = true;
  std::optional<KeptGammaRamps> ramps;
  // Held in an optional outside the if, so it lives until the function ends, after the releases
  // below. Images and targets already dropped need none.
  if (hwnd_ && target_) ramps.emplace();
  brush_.Reset();
  hwndTarget_.Reset();
  target_.Reset();
}

ID2D1SolidColorBrush* D2DTarget::brush(toolkit::Color c) {
  // The same brush comes back on every call, so asking for a second colour also recolours the
  // pointer returned earlier.
  brush_->SetColor(toD2D(c));
  return brush_.Get();
}

HRESULT D2DTarget::endDraw(const char*& step) {
  HRESULT hr = target_->EndDraw();
  step = "EndDraw";
  // A failed EndDraw skips the present, and step keeps naming EndDraw as the step that hr belongs
  // to.
  if (SUCCEEDED(hr) && composition_) {
    hr = composition_->present();
    step = "Present";
  }
  return hr;
}

bool D2DTarget::resize(int width, int height) {
  width_ = std::max(1, width);
  height_ = std::max(1, height);
  if (hwndTarget_) hwndTarget_->Resize(D2D1::SizeU(UINT32(width_), UINT32(height_)));
  if (composition_ && !lost_) {
    // Lost, or the buffers could not be bound again.
    if (FAILED(composition_->resize(width_, height_))) return false;
  }
  return true;
}

void D2DTarget::setScale(float scale) {
  scale_ = scale > 0 ? scale : 1;
  if (composition_) composition_->setDpi(96.f * scale_);
  // With no live target, the stored scale_ is enough: the next make() reads it.
  if (target_) target_->SetDpi(96.f * scale_, 96.f * scale_);
}

toolkit::Color D2DTarget::pixelAt(int x, int y) const {
  if (!bitmap_ || x < 0 || y < 0 || x >= width_ || y >= height_) return {};
  WICRect rc{x, y, 1, 1};
  uint32_t px = 0;
  if (FAILED(bitmap_->CopyPixels(&rc, 4, 4, reinterpret_cast<BYTE*>(&px)))) return {};
  // Read as a little-endian integer, a BGRA pixel has alpha in the top byte, then red, green and
  // blue.
  uint8_t a = px >> 24;
  // Undoes the premultiplication, with a / 2 added to round: v = 64 at a = 128 gives (16320 + 64)
  // / 128 = 128. The cap holds a channel larger than its alpha at 255, and zero alpha gives 0
  // instead of a division by zero.
  auto un = [a](uint32_t v) { return a ? uint8_t(std::min<uint32_t>(255, (v * 255 + a / 2) / a)) : uint8_t(0); };
  return {un((px >> 16) & 0xff), un((px >> 8) & 0xff), un(px & 0xff), a};
}

base::Error D2DTarget::writePng(const std::string& path) const {
  if (!bitmap_) return base::Error::make("platform: WritePng needs an image canvas");
  // Straight alpha for the file: PNG does not premultiply.
  std::vector<uint32_t> px(size_t(width_) * height_);
  HRESULT hr = bitmap_->CopyPixels(nullptr, UINT(width_ * 4), UINT(px.size() * 4), reinterpret_cast<BYTE*>(px.data()));
  if (FAILED(hr)) return hrError("IWICBitmap::CopyPixels", hr);
  for (uint32_t& p : px) {
    uint32_t a = p >> 24;
    // Opaque pixels are the same in both forms, and zero alpha cannot be divided by.
    if (a == 0 || a == 255) continue;
    auto un = [a](uint32_t v) { return std::min<uint32_t>(255, (v * 255 + a / 2) / a); };
    p = a << 24 | un((p >> 16) & 0xff) << 16 | un((p >> 8) & 0xff) << 8 | un(p & 0xff);
  }
  ComPtr<IWICStream> stream;
  ComPtr<IWICBitmapEncoder> encoder;
  ComPtr<IWICBitmapFrameEncode> frame;
  std::wstring wpath = base::wide(path);
  if (FAILED(hr = wic_->CreateStream(&stream))) return hrError("CreateStream", hr);
  if (FAILED(hr = stream->InitializeFromFilename(wpath.c_str(), GENERIC_WRITE))) {
    return base::errorf("platform: cannot write %s (0x%08lx)", path.c_str(), static_cast<unsigned long>(hr));
  }
  if (FAILED(hr = wic_->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder))) return hrError("CreateEncoder", hr);
  if (FAILED(hr = encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache)))
    return hrError("IWICBitmapEncoder::Initialize", hr);
  if (FAILED(hr = encoder->CreateNewFrame(&frame, nullptr))) return hrError("CreateNewFrame", hr);
  if (FAILED(hr = frame->Initialize(nullptr))) return hrError("IWICBitmapFrameEncode::Initialize", hr);
  if (FAILED(hr = frame->SetSize(UINT(width_), UINT(height_)))) return hrError("SetSize", hr);
  WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
  if (FAILED(hr = frame->SetPixelFormat(&format))) return hrError("SetPixelFormat", hr);
  // SetPixelFormat may replace format with the nearest one the encoder supports; writing these
  // bytes under another layout would garble the image.
  if (format != GUID_WICPixelFormat32bppBGRA) return base::Error::make("platform: the PNG encoder refused 32-bit BGRA");
  if (FAILED(hr = frame->WritePixels(UINT(height_), UINT(width_ * 4), UINT(px.size() * 4),
                                     reinterpret_cast<BYTE*>(px.data())))) {
    return hrError("WritePixels", hr);
  }
  // The frame has to be committed before the encoder, and the PNG is complete only after both.
  if (FAILED(hr = frame->Commit())) return hrError("IWICBitmapFrameEncode::Commit", hr);
  if (FAILED(hr = encoder->Commit())) return hrError("IWICBitmapEncoder::Commit", hr);
  return {};
}

}  // namespace platform::win32

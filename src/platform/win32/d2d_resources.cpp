#include "platform/win32/d2d_resources.h"

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/win32/kept_ramps.h"
#include "platform/win32/system_function.h"

namespace platform::win32 {

using Microsoft::WRL::ComPtr;

namespace {

bool configuredInRegistry(const wchar_t* key) {
  DWORD size = 0;
  return RegGetValueW(HKEY_CURRENT_USER, key, L"csmt", RRF_RT_ANY, nullptr, nullptr, &size) == ERROR_SUCCESS;
}

// Wine's Direct3D runs its GL work on a thread of its own unless told
// otherwise (its command stream). For a flyout's few hundred draws a frame
// that thread gains nothing, and its heaps and queue keep about 14 MiB
// resident once the flyout has closed. Wine's Direct3D reads the setting
// when it loads, which loading Direct2D does, so it is set just before and
// taken back just after (programs this one starts do not inherit it); a
// choice the user made (the environment, Wine's registry for all programs
// or for this one) stands. Wine reads it through a C runtime, whose copy of
// the environment only its own _putenv updates: each runtime loaded by then
// (one loaded later copies the process's environment).
bool oneDirect3DThreadWanted() {
  if (!underWine()) return false;
  if (GetEnvironmentVariableW(L"WINE_D3D_CONFIG", nullptr, 0) > 0) return false;
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (n == 0 || n == MAX_PATH) return false;
  const wchar_t* name = path;
  for (const wchar_t* c = path; *c; ++c)
    if (*c == L'\\' || *c == L'/') name = c + 1;
  const std::wstring own = std::wstring(L"Software\\Wine\\AppDefaults\\") + name + L"\\Direct3D";
  return !configuredInRegistry(L"Software\\Wine\\Direct3D") && !configuredInRegistry(own.c_str());
}

void putDirect3DConfig(const char* assignment) {
  for (const wchar_t* runtime : {L"ucrtbase.dll", L"msvcrt.dll"}) {
    HMODULE module = GetModuleHandleW(runtime);
    auto* put = module
                    ? reinterpret_cast<int (*)(const char*)>(reinterpret_cast<void*>(GetProcAddress(module, "_putenv")))
                    : nullptr;
    if (put) put(assignment);
  }
}

// Loaded on first use, not at start, so that the setting above comes first.
HRESULT createFactory(ID2D1Factory** factory) {
  using Create = HRESULT WINAPI(D2D1_FACTORY_TYPE, REFIID, const D2D1_FACTORY_OPTIONS*, void**);
  static Create* create = [] {
    settleWineDirect3D();
    return systemFunction<Create>(L"d2d1.dll", "D2D1CreateFactory");
  }();
  if (!create) return HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
  return create(D2D1_FACTORY_TYPE_SINGLE_THREADED, __uuidof(ID2D1Factory), nullptr, reinterpret_cast<void**>(factory));
}

}  // namespace

void settleWineDirect3D() {
  [[maybe_unused]] static const bool kSettled = [] {
    if (!oneDirect3DThreadWanted()) return false;
    putDirect3DConfig("WINE_D3D_CONFIG=csmt=0x0");
    // Kept for the process's life: unloaded, it would read the setting again.
    const bool loaded = LoadLibraryExW(L"wined3d.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32) != nullptr;
    putDirect3DConfig("WINE_D3D_CONFIG=");  // an empty value removes it
    return loaded;
  }();
}

base::Error hrError(const char* what, HRESULT hr) {
  return base::errorf("platform: %s failed (0x%08lx)", what, static_cast<unsigned long>(hr));
}

std::string D2DQuirks::describe() const {
  std::string out;
  if (premultiplyStops) out += "premultiplied gradient stops; ";
  if (!layersClip) out += "rounded clips drawn offscreen; ";
  if (!roundCaps) out += "round caps drawn as half discs; ";
  if (gradientBitmaps) out += "gradients drawn as bitmaps; ";
  if (windowKeepsPixels) out += "windows updated where frames changed; ";
  if (!out.empty()) out.resize(out.size() - 2);
  return out;
}

base::Result<std::shared_ptr<D2DResources>> D2DResources::create() {
  std::shared_ptr<D2DResources> r(new D2DResources());
  HRESULT hr = createFactory(r->factory_.GetAddressOf());
  if (FAILED(hr)) return hrError("D2D1CreateFactory", hr);
  D2D1_STROKE_STYLE_PROPERTIES stroke = D2D1::StrokeStyleProperties(D2D1_CAP_STYLE_ROUND, D2D1_CAP_STYLE_ROUND,
                                                                    D2D1_CAP_STYLE_ROUND, D2D1_LINE_JOIN_ROUND);
  hr = r->factory_->CreateStrokeStyle(stroke, nullptr, 0, &r->roundStroke_);
  if (FAILED(hr)) return hrError("CreateStrokeStyle", hr);
  r->calibrate();
  r->quirks_.gradientBitmaps = r->quirks_.windowKeepsPixels = underWine();
  auto text = DWriteText::create();
  if (!text) return text.error();
  r->text_ = std::move(*text);
  return r;
}

D2DResources::~D2DResources() {
  // Wine's factory holds the Direct3D device its window targets drew with.
  KeptGammaRamps ramps;
  roundStroke_.Reset();
  factory_.Reset();
}

// Draws a gradient and a layer-clipped fill into a tiny GDI bitmap (no COM
// needed) and reads back what this Direct2D did with them.
void D2DResources::calibrate() {
  struct Gdi {  // the memory DC and its DIB section, released in order
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    ~Gdi() {
      if (old) SelectObject(dc, old);
      if (bitmap) DeleteObject(bitmap);
      if (dc) DeleteDC(dc);
    }
  } gdi;
  if (!gdi.dc) return;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = 8;
  bi.bmiHeader.biHeight = -8;  // top-down rows
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  gdi.bitmap = CreateDIBSection(gdi.dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!gdi.bitmap || !bits) return;
  gdi.old = SelectObject(gdi.dc, gdi.bitmap);
  D2D1_RENDER_TARGET_PROPERTIES props = D2D1::RenderTargetProperties(
      D2D1_RENDER_TARGET_TYPE_SOFTWARE, D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED),
      96, 96);
  ComPtr<ID2D1DCRenderTarget> rt;
  if (FAILED(factory_->CreateDCRenderTarget(&props, &rt))) return;
  RECT area{0, 0, 8, 8};
  if (FAILED(rt->BindDC(gdi.dc, &area))) return;
  ComPtr<ID2D1GradientStopCollection> stops;
  ComPtr<ID2D1LinearGradientBrush> grad;
  ComPtr<ID2D1SolidColorBrush> white;
  ComPtr<ID2D1RectangleGeometry> right;
  ComPtr<ID2D1Layer> layer;
  D2D1_GRADIENT_STOP s[2] = {{0, D2D1::ColorF(1, 1, 1, 0.25f)}, {1, D2D1::ColorF(1, 1, 1, 0.25f)}};
  if (FAILED(rt->CreateGradientStopCollection(s, 2, &stops)) ||
      FAILED(rt->CreateLinearGradientBrush(D2D1::LinearGradientBrushProperties({0, 0}, {4, 0}), stops.Get(), &grad)) ||
      FAILED(rt->CreateSolidColorBrush(D2D1::ColorF(1, 1, 1, 1), &white)) ||
      FAILED(factory_->CreateRectangleGeometry(D2D1::RectF(6, 0, 8, 8), &right)) ||
      FAILED(rt->CreateLayer(nullptr, &layer))) {
    return;
  }
  rt->BeginDraw();
  rt->Clear(D2D1::ColorF(0, 0, 0, 1));
  rt->FillRectangle(D2D1::RectF(0, 0, 4, 8), grad.Get());
  rt->PushLayer(D2D1::LayerParameters(D2D1::InfiniteRect(), right.Get()), layer.Get());
  rt->FillRectangle(D2D1::RectF(4, 0, 8, 8), white.Get());
  rt->PopLayer();
  if (FAILED(rt->EndDraw())) return;
  GdiFlush();
  const uint32_t* px = static_cast<const uint32_t*>(bits);
  const uint32_t gradient = (px[8 * 4 + 1] >> 16) & 0xff;  // straight 25% white over black: about 64
  const uint32_t masked = (px[8 * 4 + 4] >> 16) & 0xff;    // outside the layer's mask: black
  quirks_.premultiplyStops = gradient > 160;
  quirks_.layersClip = masked < 64;
  // A round cap reaches half the width past the line's end: (3, 4) to
  // (5, 4), two wide, covers most of pixel (2, 3).
  rt->BeginDraw();
  rt->Clear(D2D1::ColorF(0, 0, 0, 1));
  rt->DrawLine(D2D1::Point2F(3, 4), D2D1::Point2F(5, 4), white.Get(), 2, roundStroke_.Get());
  if (FAILED(rt->EndDraw())) return;
  GdiFlush();
  quirks_.roundCaps = ((px[8 * 3 + 2] >> 16) & 0xff) > 64;
}

}  // namespace platform::win32

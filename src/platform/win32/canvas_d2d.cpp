// Direct2D/DirectWrite canvas.
//
// Implements: solid and linear-gradient fills of rounded rects, inside
// borders, drop and inset shadows (software blur from ui/toolkit/shadow_mask.h, drawn
// as a bitmap), lines, stroked icon paths, nested rounded clips (layers with
// a geometric mask; plain rectangles as axis-aligned clips), DirectWrite text
// (weight, letter spacing, "tnum" tabular figures, wrapping, single-line
// ellipsis) in the first installed family of kFamilies, so Chinese renders
// with Microsoft YaHei UI on Windows and WenQuanYi Micro Hei under Wine.
// Strokes thinner than one device pixel are drawn one device pixel wide and
// axis-aligned hairlines snap to the pixel grid. Three targets: a window
// render target, the device context of a GPU-composed window (composition.cpp
// says which path is which), an image (WIC) that writes PNG. After a device
// loss a window's target (and a composed window's devices) are made again and
// the frame is drawn once more, so the window is never left black. A window's
// finished frame is kept and copied while the commands stay the same, and a
// text taller than its clip draws only its runs inside it (Wine's d2d1 is slow
// per draw call and per glyph).
// Leaves out: ClearType (targets may be transparent), colour management,
// Direct2D effects (not on every system Wine emulates).
#include "platform/win32/canvas_d2d.h"

#include <d2d1_1.h>
#include <dwrite_2.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "base/strings.h"
#include "base/win32/wide.h"
#include "base/text.h"
#include "platform/win32/composition.h"
#include "ui/toolkit/shadow_mask.h"

namespace platform {

using Microsoft::WRL::ComPtr;

namespace {

// Preferred families, best first; the first one installed becomes the default.
constexpr const wchar_t* kFamilies[] = {
    L"Microsoft YaHei UI",
    L"Microsoft YaHei",
    L"WenQuanYi Micro Hei",
    L"Noto Sans CJK SC",
    L"Source Han Sans SC",
    L"SimHei",
    L"SimSun",
    L"Segoe UI",
    L"Tahoma",
};
// Symbols the CJK fonts lack (the select chevron "▾", arrows, check marks)
// come from the first installed of these.
constexpr const wchar_t* kSymbolFamilies[] = {L"Segoe UI Symbol", L"Segoe UI", L"DejaVu Sans", L"Noto Sans Symbols2",
                                              L"Arial Unicode MS"};
constexpr DWRITE_UNICODE_RANGE kSymbolRanges[] = {{0x2000, 0x2bff}};
constexpr const wchar_t* kLocale = L"zh-CN";
// Wrap and ellipsis widths get this slack so a text laid out at its own
// measured width never breaks from rounding.
constexpr float kTextSlack = 0.5f;
constexpr float kNoWrap = 1e6f;

base::Error hrError(const char* what, HRESULT hr) {
  return base::errorf("platform: %s failed (0x%08lx)", what, static_cast<unsigned long>(hr));
}

D2D1_COLOR_F toD2D(toolkit::Color c) { return {c.r / 255.f, c.g / 255.f, c.b / 255.f, c.a / 255.f}; }

using base::wide;

// Draws the glyph runs of a layout that reach into [top, bottom] and leaves
// out the rest: Wine's d2d1 builds every glyph's outline, also of the lines
// a clip hides, and a long text costs a second a frame.
class VisibleRuns final : public IDWriteTextRenderer {
 public:
  VisibleRuns(ID2D1RenderTarget* target, ID2D1Brush* brush, float top, float bottom)
      : target_(target), brush_(brush), top_(top), bottom_(bottom) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (iid == __uuidof(IUnknown) || iid == __uuidof(IDWritePixelSnapping) || iid == __uuidof(IDWriteTextRenderer)) {
      *out = this;
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // Lives on the stack for one Draw call.
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

  HRESULT STDMETHODCALLTYPE IsPixelSnappingDisabled(void*, BOOL* disabled) override {
    *disabled = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetCurrentTransform(void*, DWRITE_MATRIX* m) override {
    target_->GetTransform(reinterpret_cast<D2D1_MATRIX_3X2_F*>(m));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetPixelsPerDip(void*, FLOAT* perDip) override {
    float x = 96, y = 96;
    target_->GetDpi(&x, &y);
    *perDip = x / 96;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DrawGlyphRun(void*, FLOAT x, FLOAT y, DWRITE_MEASURING_MODE mode,
                                         const DWRITE_GLYPH_RUN* run, const DWRITE_GLYPH_RUN_DESCRIPTION*,
                                         IUnknown*) override {
    DWRITE_FONT_METRICS fm{};
    run->fontFace->GetMetrics(&fm);
    const float k = fm.designUnitsPerEm ? run->fontEmSize / fm.designUnitsPerEm : 1;
    if (y - fm.ascent * k <= bottom_ && y + fm.descent * k >= top_)
      target_->DrawGlyphRun(D2D1::Point2F(x, y), run, brush_, mode);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DrawUnderline(void*, FLOAT, FLOAT, const DWRITE_UNDERLINE*, IUnknown*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DrawStrikethrough(void*, FLOAT, FLOAT, const DWRITE_STRIKETHROUGH*, IUnknown*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DrawInlineObject(void* context, FLOAT x, FLOAT y, IDWriteInlineObject* object,
                                             BOOL sideways, BOOL rightToLeft, IUnknown* effect) override {
    return object->Draw(context, this, x, y, sideways, rightToLeft, effect);
  }

 private:
  ID2D1RenderTarget* target_;
  ID2D1Brush* brush_;
  float top_, bottom_;
};

}  // namespace

struct D2DCanvas::Impl {
  ComPtr<ID2D1Factory> d2d;
  ComPtr<IDWriteFactory> dwrite;
  ComPtr<IWICImagingFactory> wic;
  ComPtr<ID2D1StrokeStyle> roundStroke;
  ComPtr<IDWriteFontFallback> fallback;  // null where DirectWrite predates it
  std::wstring family;

  HWND hwnd = nullptr;
  ComPtr<IWICBitmap> bitmap;                        // image canvases
  std::unique_ptr<win32::Composition> composition;  // GPU-composed windows
  bool lost = false;                                // the composition's device is gone: rebuild before drawing
  bool redrawing = false;                           // drawing again after a loss
  int width = 0, height = 0;
  float scale = 1;
  toolkit::Color background{};
  base::Error status;

  // Device resources, recreated with the target.
  ComPtr<ID2D1RenderTarget> target;
  ComPtr<ID2D1HwndRenderTarget> hwndTarget;  // the same object, for Resize
  ComPtr<ID2D1SolidColorBrush> brush;

  struct Cached {
    ComPtr<IDWriteTextLayout> layout;
    uint64_t frame;
  };
  std::unordered_map<std::string, Cached> layouts;
  uint64_t frame = 0;

  // Behaviour of this Direct2D, measured once (calibrate()): Wine 8's d2d1
  // blends gradient stop colours as if premultiplied and draws layers
  // without their geometric mask, and ends strokes flat whatever their cap
  // style (dots of icons vanish). Windows needs none of the workarounds.
  bool premultiplyStops = false;
  bool layersClip = true;
  bool roundCaps = true;

  // Path geometries by what they draw (the path's commands, its box's size
  // and the stroke width), placed by a translation. Wine's d2d1 takes long
  // to close a sink with curves, far too long for every frame.
  struct CachedPath {
    ComPtr<ID2D1PathGeometry> stroke;
    ComPtr<ID2D1PathGeometry> caps;  // the hand-made round caps; may be empty
    uint64_t frame;
  };
  std::unordered_map<std::string, CachedPath> paths;

  toolkit::ShadowCache shadows;
  struct ShadowBitmap {
    ComPtr<ID2D1Bitmap> bitmap;
    uint64_t frame;
  };
  std::unordered_map<std::string, ShadowBitmap> shadowBitmaps;  // by shadow key and colour, per target

  // A window's frame is drawn offscreen and kept under its drawListKey: a
  // frame that draws the same (a forced redraw, a follow-up frame) is one
  // bitmap copy. Under Wine every draw call costs about a millisecond.
  ComPtr<ID2D1BitmapRenderTarget> frameTarget;
  ComPtr<ID2D1Bitmap> frameBitmap;
  std::string frameKey;  // empty while frameBitmap holds no finished frame

  float minStroke() const { return toolkit::kMinStrokeDevicePixels / scale; }
  double snap(double v, double w) const {
    double d = v * scale, dw = std::round(w * scale);
    return ((int(dw) % 2) ? std::floor(d) + 0.5 : std::round(d)) / scale;
  }

  base::Error createTarget() {
    if (target) return {};
    D2D1_RENDER_TARGET_PROPERTIES props = D2D1::RenderTargetProperties(
        D2D1_RENDER_TARGET_TYPE_DEFAULT, D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED),
        96.f * scale, 96.f * scale);
    HRESULT hr;
    if (composition) {
      if (lost) {
        TRY_ERR(composition->rebuild());
        lost = false;
      }
      target = composition->context();
      target->SetDpi(96.f * scale, 96.f * scale);
    } else if (hwnd) {
      ComPtr<ID2D1HwndRenderTarget> t;
      hr = d2d->CreateHwndRenderTarget(
          props, D2D1::HwndRenderTargetProperties(hwnd, D2D1::SizeU(UINT32(width), UINT32(height))), &t);
      if (FAILED(hr)) return hrError("CreateHwndRenderTarget", hr);
      hwndTarget = t;
      target = t;
    } else {
      props.type = D2D1_RENDER_TARGET_TYPE_SOFTWARE;
      hr = d2d->CreateWicBitmapRenderTarget(bitmap.Get(), props, &target);
      if (FAILED(hr)) return hrError("CreateWicBitmapRenderTarget", hr);
    }
    target->SetTextAntialiasMode(D2D1_TEXT_ANTIALIAS_MODE_GRAYSCALE);
    hr = target->CreateSolidColorBrush(D2D1::ColorF(0, 0, 0, 1), &brush);
    if (FAILED(hr)) return hrError("CreateSolidColorBrush", hr);
    return {};
  }

  void dropTarget() {
    if (composition) lost = true;
    shadowBitmaps.clear();  // device resources of the old target
    frameKey.clear();
    frameBitmap.Reset();
    frameTarget.Reset();
    brush.Reset();
    hwndTarget.Reset();
    target.Reset();
  }

  ID2D1SolidColorBrush* brushFor(toolkit::Color c) {
    brush->SetColor(toD2D(c));
    return brush.Get();
  }

  static D2D1_ROUNDED_RECT rounded(double x, double y, double w, double h, double r) {
    r = std::clamp(r, 0.0, std::min(w, h) / 2);
    return {D2D1::RectF(float(x), float(y), float(x + w), float(y + h)), float(r), float(r)};
  }

  // -- Text --------------------------------------------------------------

  ComPtr<IDWriteTextLayout> newLayout(std::string_view text, const toolkit::TextStyle& st, float maxWidth) {
    std::wstring fam = st.family.empty() ? family : wide(st.family);
    ComPtr<IDWriteTextFormat> format;
    if (FAILED(dwrite->CreateTextFormat(fam.c_str(), nullptr, DWRITE_FONT_WEIGHT(std::clamp(st.weight, 1, 999)),
                                        DWRITE_FONT_STYLE_NORMAL, DWRITE_FONT_STRETCH_NORMAL, st.size, kLocale,
                                        &format))) {
      return nullptr;
    }
    if (fallback) {
      ComPtr<IDWriteTextFormat1> f1;
      if (SUCCEEDED(format.As(&f1))) f1->SetFontFallback(fallback.Get());
    }
    const bool wraps = !st.singleLine && maxWidth > 0;
    format->SetWordWrapping(wraps ? DWRITE_WORD_WRAPPING_WRAP : DWRITE_WORD_WRAPPING_NO_WRAP);
    std::wstring w = wide(text);
    const float box = maxWidth > 0 ? maxWidth + kTextSlack : kNoWrap;
    ComPtr<IDWriteTextLayout> layout;
    if (FAILED(dwrite->CreateTextLayout(w.c_str(), UINT32(w.size()), format.Get(), box, kNoWrap, &layout)))
      return nullptr;
    const DWRITE_TEXT_RANGE all{0, UINT32(w.size())};
    if (st.singleLine && maxWidth > 0) {
      ComPtr<IDWriteInlineObject> sign;
      if (SUCCEEDED(dwrite->CreateEllipsisTrimmingSign(format.Get(), &sign))) {
        DWRITE_TRIMMING trimming{DWRITE_TRIMMING_GRANULARITY_CHARACTER, 0, 0};
        layout->SetTrimming(&trimming, sign.Get());
      }
    }
    if (st.tabular) {
      ComPtr<IDWriteTypography> typo;
      if (SUCCEEDED(dwrite->CreateTypography(&typo))) {
        typo->AddFontFeature({DWRITE_FONT_FEATURE_TAG_TABULAR_FIGURES, 1});
        layout->SetTypography(typo.Get(), all);
      }
    }
    if (st.letterSpacing != 0) {
      ComPtr<IDWriteTextLayout1> l1;
      if (SUCCEEDED(layout.As(&l1))) l1->SetCharacterSpacing(0, st.letterSpacing, 0, all);
    }
    return layout;
  }

  IDWriteTextLayout* layoutFor(std::string_view text, const toolkit::TextStyle& st, float maxWidth) {
    std::string key = toolkit::textLayoutKey(text, st, maxWidth);
    auto it = layouts.find(key);
    if (it != layouts.end()) {
      it->second.frame = frame;
      return it->second.layout.Get();
    }
    ComPtr<IDWriteTextLayout> l = newLayout(text, st, maxWidth);
    if (!l) return nullptr;
    IDWriteTextLayout* raw = l.Get();
    layouts.emplace(std::move(key), Cached{std::move(l), frame});
    return raw;
  }

  // -- Commands ------------------------------------------------------------

  void run(std::span<const toolkit::DrawCommand> commands) {
    for (const toolkit::DrawCommand& c : commands) {
      switch (c.kind) {
        case toolkit::DrawCommand::Kind::kFill: fill(c); break;
        case toolkit::DrawCommand::Kind::kBorder: border(c); break;
        case toolkit::DrawCommand::Kind::kShadow: shadow(c); break;
        case toolkit::DrawCommand::Kind::kLine: line(c); break;
        case toolkit::DrawCommand::Kind::kText: text(c); break;
        case toolkit::DrawCommand::Kind::kPath: path(c); break;
        case toolkit::DrawCommand::Kind::kPushClip: {
          const D2D1_RECT_F outer = visible();
          if (!layersClip && c.radius > 0 && clipChangesNothing(commands, size_t(&c - commands.data()))) {
            clips.push_back({Clip::kNone});
          } else {
            pushClip(c);
          }
          const toolkit::Rect& r = c.rect;
          clips.back().visible = D2D1::RectF(std::max(outer.left, r.x), std::max(outer.top, r.y),
                                             std::min(outer.right, r.right()), std::min(outer.bottom, r.bottom()));
          break;
        }
        case toolkit::DrawCommand::Kind::kPopClip: popClip(); break;
      }
    }
    while (!clips.empty()) popClip();
  }

  // The frame drawn into frameTarget, kept under `key`; false when it could
  // not be, and the caller draws straight to the window.
  bool drawFrame(std::span<const toolkit::DrawCommand> commands, std::string key) {
    const D2D1_SIZE_U px = D2D1::SizeU(UINT32(width), UINT32(height));
    if (frameTarget) {
      const D2D1_SIZE_U have = frameTarget->GetPixelSize();
      float dpiX = 0, dpiY = 0;
      frameTarget->GetDpi(&dpiX, &dpiY);
      if (have.width != px.width || have.height != px.height || dpiX != 96.f * scale) {
        frameBitmap.Reset();
        frameTarget.Reset();
      }
    }
    frameKey.clear();
    if (!frameTarget &&
        FAILED(target->CreateCompatibleRenderTarget(D2D1::SizeF(width / scale, height / scale), px, &frameTarget))) {
      return false;
    }
    if (!frameBitmap && FAILED(frameTarget->GetBitmap(&frameBitmap))) return false;
    ComPtr<ID2D1RenderTarget> window = target;
    frameTarget->BeginDraw();
    frameTarget->SetTransform(D2D1::Matrix3x2F::Identity());
    frameTarget->SetTextAntialiasMode(D2D1_TEXT_ANTIALIAS_MODE_GRAYSCALE);
    frameTarget->Clear(D2D1::ColorF(0, 0, 0, 0));
    target = frameTarget;
    run(commands);
    target = window;
    if (FAILED(frameTarget->EndDraw())) {
      frameBitmap.Reset();
      frameTarget.Reset();
      return false;
    }
    frameKey = std::move(key);
    return true;
  }

  void fill(const toolkit::DrawCommand& c) {
    const toolkit::Rect& r = c.rect;
    D2D1_ROUNDED_RECT rr = rounded(r.x, r.y, r.w, r.h, c.radius);
    if (!c.hasGradient) {
      target->FillRoundedRectangle(rr, brushFor(c.color));
      return;
    }
    auto stop = [&](toolkit::Color k) {
      D2D1_COLOR_F f = toD2D(k);
      if (premultiplyStops) f.r *= f.a, f.g *= f.a, f.b *= f.a;
      return f;
    };
    D2D1_GRADIENT_STOP stops[2] = {{0, stop(c.gradient.from)}, {1, stop(c.gradient.to)}};
    ComPtr<ID2D1GradientStopCollection> collection;
    if (FAILED(target->CreateGradientStopCollection(stops, 2, &collection))) return;
    toolkit::GradientLine g = toolkit::gradientLineFor(r, c.gradient.angle);
    ComPtr<ID2D1LinearGradientBrush> lin;
    if (FAILED(target->CreateLinearGradientBrush(
            D2D1::LinearGradientBrushProperties(D2D1::Point2F(g.start.x, g.start.y), D2D1::Point2F(g.end.x, g.end.y)),
            collection.Get(), &lin))) {
      return;
    }
    target->FillRoundedRectangle(rr, lin.Get());
  }

  void border(const toolkit::DrawCommand& c) {
    const float w = std::max(c.width, minStroke());
    const toolkit::Rect& r = c.rect;
    double x = r.x + w / 2, y = r.y + w / 2, right = r.right() - w / 2, bottom = r.bottom() - w / 2;
    if (c.width < minStroke()) {
      x = snap(r.x, w), y = snap(r.y, w);
      right = std::max(x, snap(r.right() - w, w)), bottom = std::max(y, snap(r.bottom() - w, w));
    }
    target->DrawRoundedRectangle(rounded(x, y, right - x, bottom - y, std::max(0.f, c.radius - w / 2)),
                                 brushFor(c.color), w);
  }

  void line(const toolkit::DrawCommand& c) {
    const float w = std::max(c.width, minStroke());
    double x0 = c.from.x, y0 = c.from.y, x1 = c.to.x, y1 = c.to.y;
    if (y0 == y1) y0 = y1 = snap(y0, w);
    if (x0 == x1) x0 = x1 = snap(x0, w);
    if (x0 == x1 || y0 == y1) {
      // The round-capped stroke's own shape, filled: Wine's d2d1 takes
      // hundreds of milliseconds to stroke one long hairline.
      const double r = w / 2.0, left = std::min(x0, x1) - r, top = std::min(y0, y1) - r;
      target->FillRoundedRectangle(rounded(left, top, std::max(x0, x1) + r - left, std::max(y0, y1) + r - top, r),
                                   brushFor(c.color));
      return;
    }
    const D2D1_POINT_2F a = D2D1::Point2F(float(x0), float(y0)), b = D2D1::Point2F(float(x1), float(y1));
    if (roundCaps) {
      target->DrawLine(a, b, brushFor(c.color), w, roundStroke.Get());
      return;
    }
    // A line with round caps is a rounded box along it: one fill, no
    // overlap for translucent colours, and no path geometry, which this
    // Direct2D takes seconds to close for caps this small.
    const float dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy), r = w / 2;
    const float degrees = float(std::atan2(dy, dx) * 180 / 3.14159265358979323846);
    D2D1_MATRIX_3X2_F old;
    target->GetTransform(&old);
    target->SetTransform(D2D1::Matrix3x2F::Rotation(degrees) * D2D1::Matrix3x2F::Translation(a.x, a.y) * toMatrix(old));
    target->FillRoundedRectangle(D2D1::RoundedRect(D2D1::RectF(-r, -r, len + r, r), r, r), brushFor(c.color));
    target->SetTransform(old);
  }

  static D2D1::Matrix3x2F toMatrix(const D2D1_MATRIX_3X2_F& m) {
    return D2D1::Matrix3x2F(m._11, m._12, m._21, m._22, m._31, m._32);
  }

  // The ends of one open stroke: each end and its neighbouring point, from
  // which the stroke's direction at that end follows.
  struct Ends {
    D2D1_POINT_2F start, afterStart, beforeEnd, end;
  };

  // Round caps by hand where this Direct2D draws them flat: a half disc of
  // diameter `w` beyond each end, so that translucent strokes do not darken
  // where the cap would overlap the stroke.
  ComPtr<ID2D1PathGeometry> capsGeometry(const std::vector<Ends>& strokes, float w) {
    if (strokes.empty()) return nullptr;
    ComPtr<ID2D1PathGeometry> geo;
    ComPtr<ID2D1GeometrySink> sink;
    if (FAILED(d2d->CreatePathGeometry(&geo)) || FAILED(geo->Open(&sink))) return nullptr;
    sink->SetFillMode(D2D1_FILL_MODE_WINDING);
    const float r = w / 2, k = 0.5523f * r;  // quarter circles as cubics
    // `p` the end, `from` the point before it; a zero-length stroke leaves
    // along `towardX`, and its two halves make a whole disc.
    auto cap = [&](D2D1_POINT_2F p, D2D1_POINT_2F from, float towardX) {
      float dx = p.x - from.x, dy = p.y - from.y;
      const float len = std::hypot(dx, dy);
      if (len < 1e-4f) {
        dx = towardX, dy = 0;
      } else {
        dx /= len, dy /= len;
      }
      const float nx = -dy, ny = dx;  // the normal
      auto at = [&](float d, float n) { return D2D1::Point2F(p.x + dx * d + nx * n, p.y + dy * d + ny * n); };
      sink->BeginFigure(at(0, r), D2D1_FIGURE_BEGIN_FILLED);
      sink->AddBezier(D2D1::BezierSegment(at(k, r), at(r, k), at(r, 0)));
      sink->AddBezier(D2D1::BezierSegment(at(r, -k), at(k, -r), at(0, -r)));
      sink->EndFigure(D2D1_FIGURE_END_CLOSED);
    };
    for (const Ends& e : strokes) {
      cap(e.start, e.afterStart, -1);
      cap(e.end, e.beforeEnd, 1);
    }
    if (FAILED(sink->Close())) return nullptr;
    return geo;
  }

  void path(const toolkit::DrawCommand& c) {
    if (!c.path || c.path->empty()) return;
    const toolkit::Rect& r = c.rect;
    const float w = std::max(c.width, minStroke());
    std::string key = base::sprintf("%a %a %a", r.w, r.h, w);
    for (const toolkit::PathCommand& pc : c.path->commands()) {
      key += char('0' + int(pc.kind));
      key.append(reinterpret_cast<const char*>(pc.p), sizeof pc.p);
    }
    auto it = paths.find(key);
    if (it == paths.end()) {
      CachedPath made{nullptr, nullptr, frame};
      if (!buildPath(c, w, made)) return;
      it = paths.emplace(std::move(key), std::move(made)).first;
    }
    it->second.frame = frame;
    D2D1_MATRIX_3X2_F old;
    target->GetTransform(&old);
    target->SetTransform(D2D1::Matrix3x2F::Translation(r.x, r.y) * toMatrix(old));
    target->DrawGeometry(it->second.stroke.Get(), brushFor(c.color), w, roundStroke.Get());
    if (it->second.caps) target->FillGeometry(it->second.caps.Get(), brushFor(c.color));
    target->SetTransform(old);
  }

  // The path's geometry in its box's own coordinates (origin at the box's
  // corner), and its caps where this Direct2D needs them.
  bool buildPath(const toolkit::DrawCommand& c, float w, CachedPath& out) {
    ComPtr<ID2D1PathGeometry> geo;
    if (FAILED(d2d->CreatePathGeometry(&geo))) return false;
    ComPtr<ID2D1GeometrySink> sink;
    if (FAILED(geo->Open(&sink))) return false;
    const toolkit::Rect& r = c.rect;
    auto toPoint = [&](const toolkit::Point& p) { return D2D1::Point2F(p.x * r.w / 24, p.y * r.h / 24); };
    auto same = [](D2D1_POINT_2F a, D2D1_POINT_2F b) { return a.x == b.x && a.y == b.y; };
    bool open = false, drawn = false;  // a figure is open; it has a segment
    Ends ends{};
    std::vector<Ends> strokes;  // the open figures, for caps
    auto endOpen = [&] {
      sink->EndFigure(D2D1_FIGURE_END_OPEN);
      if (drawn) strokes.push_back(ends);
    };
    // A segment from ends.end through the control points `via` to `to`.
    auto segment = [&](std::initializer_list<D2D1_POINT_2F> via, D2D1_POINT_2F to) {
      D2D1_POINT_2F first = to, last = ends.end;
      for (D2D1_POINT_2F v : via) {
        if (same(first, to) && !same(v, ends.end)) first = v;
        if (!same(v, to)) last = v;
      }
      if (!drawn) ends.afterStart = same(first, ends.end) ? to : first;
      ends.beforeEnd = last;
      ends.end = to;
      drawn = true;
    };
    for (const toolkit::PathCommand& pc : c.path->commands()) {
      switch (pc.kind) {
        case toolkit::PathCommand::Kind::kMoveTo:
          if (open) endOpen();
          sink->BeginFigure(toPoint(pc.p[0]), D2D1_FIGURE_BEGIN_HOLLOW);
          ends = {toPoint(pc.p[0]), toPoint(pc.p[0]), toPoint(pc.p[0]), toPoint(pc.p[0])};
          open = true, drawn = false;
          break;
        case toolkit::PathCommand::Kind::kLineTo:
          if (!open) break;
          sink->AddLine(toPoint(pc.p[0]));
          segment({}, toPoint(pc.p[0]));
          break;
        case toolkit::PathCommand::Kind::kCubicTo:
          if (!open) break;
          sink->AddBezier(D2D1::BezierSegment(toPoint(pc.p[0]), toPoint(pc.p[1]), toPoint(pc.p[2])));
          segment({toPoint(pc.p[0]), toPoint(pc.p[1])}, toPoint(pc.p[2]));
          break;
        case toolkit::PathCommand::Kind::kClose:
          if (open) sink->EndFigure(D2D1_FIGURE_END_CLOSED);
          open = false;
          break;
      }
    }
    if (open) endOpen();
    if (FAILED(sink->Close())) return false;
    out.stroke = geo;
    if (!roundCaps) out.caps = capsGeometry(strokes, w);
    return true;
  }

  void shadow(const toolkit::DrawCommand& c) {
    if (c.shadow.color.a == 0) return;
    toolkit::ShadowCache::Hit hit = shadows.get(c.rect, c.radius, c.shadow, scale);
    const toolkit::ShadowMask& m = *hit.mask;
    if (m.w == 0) return;
    const toolkit::Color k = c.shadow.color;
    std::string key = *hit.key + base::sprintf("#%08x", k.hex());
    auto it = shadowBitmaps.find(key);
    if (it == shadowBitmaps.end()) {
      // Premultiplied BGRA of the shadow colour under the mask.
      std::vector<uint32_t> px(size_t(m.w) * m.h);
      for (size_t i = 0; i < px.size(); i++) {
        uint32_t a = (m.alpha[i] * k.a + 127) / 255;
        uint32_t r = (k.r * a + 127) / 255, g = (k.g * a + 127) / 255, b = (k.b * a + 127) / 255;
        px[i] = a << 24 | r << 16 | g << 8 | b;
      }
      ComPtr<ID2D1Bitmap> bmp;
      D2D1_BITMAP_PROPERTIES props = D2D1::BitmapProperties(
          D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED), 96.f * scale, 96.f * scale);
      if (FAILED(target->CreateBitmap(D2D1::SizeU(UINT32(m.w), UINT32(m.h)), px.data(), UINT32(m.w * 4), props, &bmp)))
        return;
      it = shadowBitmaps.emplace(std::move(key), ShadowBitmap{std::move(bmp), frame}).first;
    }
    it->second.frame = frame;
    const float x = (hit.x + m.x) / scale, y = (hit.y + m.y) / scale;
    target->DrawBitmap(it->second.bitmap.Get(), D2D1::RectF(x, y, x + m.w / scale, y + m.h / scale), 1.f,
                       D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR);
  }

  void text(const toolkit::DrawCommand& c) {
    IDWriteTextLayout* layout = layoutFor(c.text, c.style, c.rect.w >= 1e5f ? 0 : c.rect.w);
    if (!layout) return;
    const D2D1_RECT_F v = visible();
    DWRITE_TEXT_METRICS tm{};
    if (SUCCEEDED(layout->GetMetrics(&tm)) && (c.rect.y + tm.top < v.top || c.rect.y + tm.top + tm.height > v.bottom)) {
      VisibleRuns runs(target.Get(), brushFor(c.color), v.top, v.bottom);
      layout->Draw(nullptr, &runs, c.rect.x, c.rect.y);
      return;
    }
    target->DrawTextLayout(D2D1::Point2F(c.rect.x, c.rect.y), layout, brushFor(c.color), D2D1_DRAW_TEXT_OPTIONS_NONE);
  }

  // Clips: a plain rectangle is an axis-aligned clip, a rounded one a layer
  // with a geometric mask; where layers do not clip, the clipped commands go
  // to an offscreen target that is then painted through the rounded shape.
  struct Clip {
    enum Kind { kAxis, kLayer, kOffscreen, kNone } kind;
    ComPtr<ID2D1RenderTarget> parent;
    ComPtr<ID2D1BitmapRenderTarget> offscreen;
    D2D1_ROUNDED_RECT shape;
    float x = 0, y = 0;
    D2D1_RECT_F visible{};  // the box of this clip and every outer one
  };
  std::vector<Clip> clips;
  D2D1_RECT_F visible() const {
    return clips.empty() ? D2D1::RectF(0, 0, width / scale, height / scale) : clips.back().visible;
  }

  // Whether every command between the rounded clip at `at` and its pop lies
  // inside the clip's shape, so that the clip changes no pixel (a card's
  // edge light). Where layers do not clip, such a clip is skipped: each
  // offscreen clip costs Wine seconds a frame.
  static bool insideRounded(const toolkit::Rect& clip, float radius, float px, float py) {
    if (px < clip.x || px > clip.right() || py < clip.y || py > clip.bottom()) return false;
    const float r = std::min(radius, std::min(clip.w, clip.h) / 2);
    const float cx = std::clamp(px, clip.x + r, clip.right() - r), cy = std::clamp(py, clip.y + r, clip.bottom() - r);
    return std::hypot(px - cx, py - cy) <= r;
  }
  static bool clipChangesNothing(std::span<const toolkit::DrawCommand> commands, size_t at) {
    const toolkit::DrawCommand& clip = commands[at];
    for (size_t i = at + 1; i < commands.size(); ++i) {
      const toolkit::DrawCommand& c = commands[i];
      switch (c.kind) {
        case toolkit::DrawCommand::Kind::kPopClip: return true;
        case toolkit::DrawCommand::Kind::kFill:
          // The same corners, as wide, and within its height.
          if (c.radius != clip.radius || c.rect.x != clip.rect.x || c.rect.w != clip.rect.w || c.rect.y < clip.rect.y ||
              c.rect.bottom() > clip.rect.bottom())
            return false;
          break;
        case toolkit::DrawCommand::Kind::kLine: {
          const float h = std::max(c.width, 1.f) / 2;  // round caps, at least a device pixel wide
          for (const toolkit::Point& p : {c.from, c.to})
            for (float dx : {-h, h})
              for (float dy : {-h, h})
                if (!insideRounded(clip.rect, clip.radius, p.x + dx, p.y + dy)) return false;
          break;
        }
        default: return false;
      }
    }
    return false;
  }

  void pushClip(const toolkit::DrawCommand& c) {
    const toolkit::Rect& r = c.rect;
    const D2D1_RECT_F box = D2D1::RectF(r.x, r.y, r.right(), r.bottom());
    if (c.radius <= 0) {
      target->PushAxisAlignedClip(box, D2D1_ANTIALIAS_MODE_PER_PRIMITIVE);
      clips.push_back({Clip::kAxis});
      return;
    }
    if (layersClip) {
      ComPtr<ID2D1RoundedRectangleGeometry> geo;
      ComPtr<ID2D1Layer> layer;
      if (SUCCEEDED(d2d->CreateRoundedRectangleGeometry(rounded(r.x, r.y, r.w, r.h, c.radius), &geo)) &&
          SUCCEEDED(target->CreateLayer(nullptr, &layer))) {
        target->PushLayer(D2D1::LayerParameters(D2D1::InfiniteRect(), geo.Get(), D2D1_ANTIALIAS_MODE_PER_PRIMITIVE),
                          layer.Get());
        clips.push_back({Clip::kLayer});
        return;
      }
    }
    // Offscreen, on whole device pixels so the copy back is not resampled.
    Clip clip{Clip::kOffscreen, target, nullptr, rounded(r.x, r.y, r.w, r.h, c.radius)};
    clip.x = std::floor(r.x * scale) / scale;
    clip.y = std::floor(r.y * scale) / scale;
    const float w = std::ceil(r.right() * scale) / scale - clip.x, h = std::ceil(r.bottom() * scale) / scale - clip.y;
    if (w <= 0 || h <= 0 || FAILED(target->CreateCompatibleRenderTarget(D2D1::SizeF(w, h), &clip.offscreen))) {
      target->PushAxisAlignedClip(box, D2D1_ANTIALIAS_MODE_PER_PRIMITIVE);
      clips.push_back({Clip::kAxis});
      return;
    }
    clip.offscreen->BeginDraw();
    clip.offscreen->Clear(D2D1::ColorF(0, 0, 0, 0));
    clip.offscreen->SetTransform(D2D1::Matrix3x2F::Translation(-clip.x, -clip.y));
    clip.offscreen->SetTextAntialiasMode(D2D1_TEXT_ANTIALIAS_MODE_GRAYSCALE);
    target = clip.offscreen;
    clips.push_back(std::move(clip));
  }

  void popClip() {
    if (clips.empty()) return;
    Clip clip = std::move(clips.back());
    clips.pop_back();
    switch (clip.kind) {
      case Clip::kNone: break;
      case Clip::kAxis: target->PopAxisAlignedClip(); break;
      case Clip::kLayer: target->PopLayer(); break;
      case Clip::kOffscreen: {
        clip.offscreen->EndDraw();
        target = clip.parent;
        ComPtr<ID2D1Bitmap> bmp;
        ComPtr<ID2D1BitmapBrush> bb;
        if (FAILED(clip.offscreen->GetBitmap(&bmp)) || FAILED(target->CreateBitmapBrush(bmp.Get(), &bb))) break;
        bb->SetInterpolationMode(D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR);
        bb->SetTransform(D2D1::Matrix3x2F::Translation(clip.x, clip.y));
        target->FillRoundedRectangle(clip.shape, bb.Get());
        break;
      }
    }
  }

  // Draws a gradient and a layer-clipped fill into a tiny GDI bitmap (no COM
  // needed) and reads back what this Direct2D did with them.
  void calibrate() {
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
    if (FAILED(d2d->CreateDCRenderTarget(&props, &rt))) return;
    RECT area{0, 0, 8, 8};
    if (FAILED(rt->BindDC(gdi.dc, &area))) return;
    ComPtr<ID2D1GradientStopCollection> stops;
    ComPtr<ID2D1LinearGradientBrush> grad;
    ComPtr<ID2D1SolidColorBrush> white;
    ComPtr<ID2D1RectangleGeometry> right;
    ComPtr<ID2D1Layer> layer;
    D2D1_GRADIENT_STOP s[2] = {{0, D2D1::ColorF(1, 1, 1, 0.25f)}, {1, D2D1::ColorF(1, 1, 1, 0.25f)}};
    if (FAILED(rt->CreateGradientStopCollection(s, 2, &stops)) ||
        FAILED(
            rt->CreateLinearGradientBrush(D2D1::LinearGradientBrushProperties({0, 0}, {4, 0}), stops.Get(), &grad)) ||
        FAILED(rt->CreateSolidColorBrush(D2D1::ColorF(1, 1, 1, 1), &white)) ||
        FAILED(d2d->CreateRectangleGeometry(D2D1::RectF(6, 0, 8, 8), &right)) ||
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
    premultiplyStops = gradient > 160;
    layersClip = masked < 64;
    // A round cap reaches half the width past the line's end: (3, 4) to
    // (5, 4), two wide, covers most of pixel (2, 3).
    rt->BeginDraw();
    rt->Clear(D2D1::ColorF(0, 0, 0, 1));
    rt->DrawLine(D2D1::Point2F(3, 4), D2D1::Point2F(5, 4), white.Get(), 2, roundStroke.Get());
    if (FAILED(rt->EndDraw())) return;
    GdiFlush();
    roundCaps = ((px[8 * 3 + 2] >> 16) & 0xff) > 64;
  }
};

// ---------------------------------------------------------------------------

base::Result<std::unique_ptr<D2DCanvas::Impl>> D2DCanvas::newImpl(float scale) {
  auto m = std::make_unique<D2DCanvas::Impl>();
  m->scale = scale > 0 ? scale : 1;
  HRESULT hr = D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, m->d2d.GetAddressOf());
  if (FAILED(hr)) return hrError("D2D1CreateFactory", hr);
  hr = DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                           reinterpret_cast<IUnknown**>(m->dwrite.GetAddressOf()));
  if (FAILED(hr)) return hrError("DWriteCreateFactory", hr);
  D2D1_STROKE_STYLE_PROPERTIES stroke = D2D1::StrokeStyleProperties(D2D1_CAP_STYLE_ROUND, D2D1_CAP_STYLE_ROUND,
                                                                    D2D1_CAP_STYLE_ROUND, D2D1_LINE_JOIN_ROUND);
  hr = m->d2d->CreateStrokeStyle(stroke, nullptr, 0, &m->roundStroke);
  if (FAILED(hr)) return hrError("CreateStrokeStyle", hr);
  m->calibrate();
  ComPtr<IDWriteFontCollection> fonts;
  m->family = L"Segoe UI";
  auto installed = [&](const wchar_t* name) {
    UINT32 index = 0;
    BOOL exists = FALSE;
    return fonts && SUCCEEDED(fonts->FindFamilyName(name, &index, &exists)) && exists;
  };
  if (SUCCEEDED(m->dwrite->GetSystemFontCollection(&fonts, FALSE))) {
    for (const wchar_t* name : kFamilies) {
      if (installed(name)) {
        m->family = name;
        break;
      }
    }
  }
  ComPtr<IDWriteFactory2> f2;
  ComPtr<IDWriteFontFallbackBuilder> builder;
  if (SUCCEEDED(m->dwrite.As(&f2)) && SUCCEEDED(f2->CreateFontFallbackBuilder(&builder))) {
    for (const wchar_t* name : kSymbolFamilies) {
      if (!installed(name)) continue;
      const WCHAR* names[] = {name};
      builder->AddMapping(kSymbolRanges, UINT32(std::size(kSymbolRanges)), names, 1, nullptr, nullptr, nullptr, 1.f);
      break;
    }
    ComPtr<IDWriteFontFallback> system;
    if (SUCCEEDED(f2->GetSystemFontFallback(&system))) builder->AddMappings(system.Get());
    builder->CreateFontFallback(&m->fallback);
  }
  return m;
}

D2DCanvas::D2DCanvas(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
D2DCanvas::~D2DCanvas() = default;

base::Result<std::unique_ptr<D2DCanvas>> D2DCanvas::forWindow(HWND hwnd, float scale) {
  auto impl = newImpl(scale);
  if (!impl) return impl.error();
  std::unique_ptr<Impl> m = std::move(*impl);
  m->hwnd = hwnd;
  RECT rc{};
  GetClientRect(hwnd, &rc);
  m->width = std::max<LONG>(1, rc.right - rc.left);
  m->height = std::max<LONG>(1, rc.bottom - rc.top);
  if (base::Error err = m->createTarget(); err.failed()) return err;
  return std::unique_ptr<D2DCanvas>(new D2DCanvas(std::move(m)));
}

base::Result<std::unique_ptr<D2DCanvas>> D2DCanvas::forComposition() {
  auto impl = newImpl(1);
  if (!impl) return impl.error();
  std::unique_ptr<Impl> m = std::move(*impl);
  auto composition = win32::Composition::prepare(m->d2d.Get());
  if (!composition) return composition.error();
  m->composition = std::move(*composition);
  return std::unique_ptr<D2DCanvas>(new D2DCanvas(std::move(m)));
}

base::Error D2DCanvas::attach(HWND hwnd, float scale) {
  Impl& m = *impl_;
  if (!m.composition) return base::Error::make("platform: attach needs a composition canvas");
  m.hwnd = hwnd;
  m.scale = scale > 0 ? scale : 1;
  RECT rc{};
  if (!GetClientRect(hwnd, &rc)) return base::Error::make("platform: composition: GetClientRect failed");
  m.width = std::max<LONG>(1, rc.right - rc.left);
  m.height = std::max<LONG>(1, rc.bottom - rc.top);
  TRY_ERR(m.composition->attach(hwnd, m.width, m.height, 96.f * m.scale));
  return m.createTarget();
}

base::Result<std::unique_ptr<D2DCanvas>> D2DCanvas::forImage(int width, int height, float scale) {
  auto impl = newImpl(scale);
  if (!impl) return impl.error();
  std::unique_ptr<Impl> m = std::move(*impl);
  m->width = std::max(1, width);
  m->height = std::max(1, height);
  HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&m->wic));
  if (FAILED(hr)) return hrError("CoCreateInstance(WICImagingFactory); was COM initialised?", hr);
  hr = m->wic->CreateBitmap(UINT(m->width), UINT(m->height), GUID_WICPixelFormat32bppPBGRA, WICBitmapCacheOnLoad,
                            &m->bitmap);
  if (FAILED(hr)) return hrError("IWICImagingFactory::CreateBitmap", hr);
  if (base::Error err = m->createTarget(); err.failed()) return err;
  return std::unique_ptr<D2DCanvas>(new D2DCanvas(std::move(m)));
}

const std::wstring& D2DCanvas::defaultFamily() const { return impl_->family; }

std::string D2DCanvas::workarounds() const {
  std::string out;
  if (impl_->premultiplyStops) out += "premultiplied gradient stops; ";
  if (!impl_->layersClip) out += "rounded clips drawn offscreen; ";
  if (!impl_->roundCaps) out += "round caps drawn as half discs; ";
  if (!out.empty()) out.resize(out.size() - 2);
  return out;
}
void D2DCanvas::setBackground(toolkit::Color c) { impl_->background = c; }

void D2DCanvas::resize(int width, int height) {
  Impl& m = *impl_;
  m.width = std::max(1, width);
  m.height = std::max(1, height);
  if (m.hwndTarget) m.hwndTarget->Resize(D2D1::SizeU(UINT32(m.width), UINT32(m.height)));
  if (m.composition && !m.lost) {
    const HRESULT hr = m.composition->resize(m.width, m.height);
    // Lost, or the buffers could not be bound again: the next draw makes
    // everything anew at this size.
    if (FAILED(hr)) m.dropTarget();
  }
}

void D2DCanvas::setScale(float scale) {
  impl_->scale = scale > 0 ? scale : 1;
  if (impl_->composition) impl_->composition->setDpi(96.f * impl_->scale);
  if (impl_->target) impl_->target->SetDpi(96.f * impl_->scale, 96.f * impl_->scale);
}

base::Error D2DCanvas::status() const { return impl_->status; }

void D2DCanvas::clear(toolkit::Color c) {
  Impl& m = *impl_;
  if (m.status = m.createTarget(); m.status.failed()) return;
  m.target->BeginDraw();
  m.target->Clear(toD2D(c));
  HRESULT hr = m.target->EndDraw();
  if (hr == HRESULT(D2DERR_RECREATE_TARGET)) {
    m.dropTarget();
  } else if (FAILED(hr)) {
    m.status = hrError("EndDraw", hr);
  }
}

void D2DCanvas::draw(std::span<const toolkit::DrawCommand> commands) {
  Impl& m = *impl_;
  if (m.status = m.createTarget(); m.status.failed()) return;
  ID2D1RenderTarget* t = m.target.Get();
  // The size and scale are in the key: the same commands at another scale
  // make other pixels.
  std::string key;
  if (m.hwnd) key = base::sprintf("%dx%d@%g|", m.width, m.height, m.scale) + toolkit::drawListKey(commands);
  // A kept frame uses no text layout or shadow: their ages stand still.
  const bool reused = !key.empty() && key == m.frameKey;
  if (!reused) m.frame++;
  const bool kept = reused || (m.hwnd && m.drawFrame(commands, std::move(key)));
  t->BeginDraw();
  t->SetTransform(D2D1::Matrix3x2F::Identity());
  if (m.hwnd) t->Clear(toD2D(m.background));
  if (kept) {
    t->DrawBitmap(m.frameBitmap.Get(), D2D1::RectF(0, 0, m.width / m.scale, m.height / m.scale), 1.f,
                  D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR);
  } else {
    m.run(commands);
  }
  HRESULT hr = t->EndDraw();
  const char* step = "EndDraw";
  if (SUCCEEDED(hr) && m.composition) {
    hr = m.composition->present();
    step = "Present";
  }
  bool again = false;
  if (win32::deviceLost(hr)) {
    m.dropTarget();
    // Drawn again at once on the new device; a second loss in a row waits
    // for the next frame.
    again = !m.redrawing;
  } else if (FAILED(hr)) {
    m.status = hrError(step, hr);
  }
  if (!reused) {
    for (auto it = m.layouts.begin(); it != m.layouts.end();) {
      it = it->second.frame + 1 < m.frame ? m.layouts.erase(it) : std::next(it);
    }
    for (auto it = m.shadowBitmaps.begin(); it != m.shadowBitmaps.end();) {
      it = it->second.frame + 1 < m.frame ? m.shadowBitmaps.erase(it) : std::next(it);
    }
    for (auto it = m.paths.begin(); it != m.paths.end();) {
      it = it->second.frame + 1 < m.frame ? m.paths.erase(it) : std::next(it);
    }
    m.shadows.endFrame();
  }
  if (again) {
    m.redrawing = true;
    draw(commands);
    m.redrawing = false;
  }
}

toolkit::TextMetrics D2DCanvas::measureText(std::string_view text, const toolkit::TextStyle& style, float maxWidth) {
  ComPtr<IDWriteTextLayout> layout = impl_->newLayout(text, style, style.singleLine ? 0 : maxWidth);
  DWRITE_TEXT_METRICS tm{};
  if (!layout || FAILED(layout->GetMetrics(&tm))) return {};
  return {tm.widthIncludingTrailingWhitespace, tm.height};
}

toolkit::Color D2DCanvas::pixelAt(int x, int y) const {
  const Impl& m = *impl_;
  if (!m.bitmap || x < 0 || y < 0 || x >= m.width || y >= m.height) return {};
  WICRect rc{x, y, 1, 1};
  uint32_t px = 0;
  if (FAILED(m.bitmap->CopyPixels(&rc, 4, 4, reinterpret_cast<BYTE*>(&px)))) return {};
  uint8_t a = px >> 24;
  auto un = [a](uint32_t v) { return a ? uint8_t(std::min<uint32_t>(255, (v * 255 + a / 2) / a)) : uint8_t(0); };
  return {un((px >> 16) & 0xff), un((px >> 8) & 0xff), un(px & 0xff), a};
}

base::Error D2DCanvas::writePng(const std::string& path) const {
  const Impl& m = *impl_;
  if (!m.bitmap) return base::Error::make("platform: WritePng needs an image canvas");
  // Straight alpha for the file: PNG does not premultiply.
  std::vector<uint32_t> px(size_t(m.width) * m.height);
  HRESULT hr =
      m.bitmap->CopyPixels(nullptr, UINT(m.width * 4), UINT(px.size() * 4), reinterpret_cast<BYTE*>(px.data()));
  if (FAILED(hr)) return hrError("IWICBitmap::CopyPixels", hr);
  for (uint32_t& p : px) {
    uint32_t a = p >> 24;
    if (a == 0 || a == 255) continue;
    auto un = [a](uint32_t v) { return std::min<uint32_t>(255, (v * 255 + a / 2) / a); };
    p = a << 24 | un((p >> 16) & 0xff) << 16 | un((p >> 8) & 0xff) << 8 | un(p & 0xff);
  }
  ComPtr<IWICStream> stream;
  ComPtr<IWICBitmapEncoder> encoder;
  ComPtr<IWICBitmapFrameEncode> frame;
  std::wstring wpath = wide(path);
  if (FAILED(hr = m.wic->CreateStream(&stream))) return hrError("CreateStream", hr);
  if (FAILED(hr = stream->InitializeFromFilename(wpath.c_str(), GENERIC_WRITE))) {
    return base::errorf("platform: cannot write %s (0x%08lx)", path.c_str(), static_cast<unsigned long>(hr));
  }
  if (FAILED(hr = m.wic->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder)))
    return hrError("CreateEncoder", hr);
  if (FAILED(hr = encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache)))
    return hrError("IWICBitmapEncoder::Initialize", hr);
  if (FAILED(hr = encoder->CreateNewFrame(&frame, nullptr))) return hrError("CreateNewFrame", hr);
  if (FAILED(hr = frame->Initialize(nullptr))) return hrError("IWICBitmapFrameEncode::Initialize", hr);
  if (FAILED(hr = frame->SetSize(UINT(m.width), UINT(m.height)))) return hrError("SetSize", hr);
  WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
  if (FAILED(hr = frame->SetPixelFormat(&format))) return hrError("SetPixelFormat", hr);
  if (format != GUID_WICPixelFormat32bppBGRA) return base::Error::make("platform: the PNG encoder refused 32-bit BGRA");
  if (FAILED(hr = frame->WritePixels(UINT(m.height), UINT(m.width * 4), UINT(px.size() * 4),
                                     reinterpret_cast<BYTE*>(px.data())))) {
    return hrError("WritePixels", hr);
  }
  if (FAILED(hr = frame->Commit())) return hrError("IWICBitmapFrameEncode::Commit", hr);
  if (FAILED(hr = encoder->Commit())) return hrError("IWICBitmapEncoder::Commit", hr);
  return {};
}

}  // namespace platform

// Direct2D canvas: the drawing layer over the pieces it borrows.
//
// Implements: solid and linear-gradient fills of rounded rects, inside
// borders, drop and inset shadows (software blur from ui/toolkit/shadow_mask.h, drawn
// as a bitmap), lines, stroked icon paths (win32/d2d_paths.h), nested rounded
// clips (layers with a geometric mask; plain rectangles as axis-aligned
// clips), DirectWrite text (win32/dwrite_text.h). Strokes thinner than one
// device pixel are drawn one device pixel wide and axis-aligned hairlines
// snap to the pixel grid. Where it draws and the device's lifecycle are
// win32/d2d_target.h; the factories, fonts and this Direct2D's quirks are
// win32/d2d_resources.h, shared by every canvas given the same resources.
// After a device loss the target is made again and the frame drawn once
// more, so the window is never left black. A window's finished frame is
// kept and copied while the commands stay the same, and a frame that differs
// is drawn over the kept one only inside the rectangles that changed
// (ui/toolkit/damage.h): Wine's d2d1 is slow per draw call. Where the window
// keeps its pixels between frames (Wine), only those rectangles are copied
// to it, and nothing when the frame is the same.
// Leaves out: colour management, Direct2D effects (not on every system Wine
// emulates).
#include "platform/win32/canvas_d2d.h"

#include <d2d1_1.h>
#include <wrl/client.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <unordered_map>
#include <vector>

#include "base/strings.h"
#include "platform/win32/composition.h"
#include "platform/win32/d2d_paths.h"
#include "platform/win32/d2d_resources.h"
#include "platform/win32/d2d_target.h"
#include "platform/win32/dwrite_text.h"
#include "base/trace.h"
#include "ui/toolkit/damage.h"
#include "ui/toolkit/shadow_mask.h"

namespace platform {

using Microsoft::WRL::ComPtr;
using win32::toD2D;

struct D2DCanvas::Impl {
  std::shared_ptr<win32::D2DResources> res;
  std::unique_ptr<win32::D2DTarget> surface;
  // What the commands draw into: the surface's target, the kept frame's or
  // an offscreen clip's; set for one clear() or draw().
  ComPtr<ID2D1RenderTarget> target;
  bool redrawing = false;  // drawing again after a loss
  toolkit::Color background{};
  base::Error status;

  uint64_t frame = 0;
  win32::TextLayoutCache layouts;
  win32::PathCache paths;
  toolkit::ShadowCache shadows;
  struct ShadowBitmap {
    ComPtr<ID2D1Bitmap> bitmap;
    uint64_t frame;
  };
  std::unordered_map<std::string, ShadowBitmap> shadowBitmaps;  // by shadow key and colour, per target
  // A gradient brush per pair of stop colours, its line set at each use:
  // Wine makes a texture for every stop collection. Where gradient brushes
  // slow every later draw (D2DQuirks::gradientBitmaps), a bitmap brush over
  // the gradient's colours, stretched along the line.
  struct Gradient {
    ComPtr<ID2D1Brush> brush;
    uint64_t frame;
  };
  std::unordered_map<uint64_t, Gradient> gradients;  // by from and to colour, per target

  // A window's frame is drawn offscreen and kept under its drawListKey: a
  // frame that draws the same (a forced redraw, a follow-up frame) is one
  // bitmap copy. Under Wine every draw call costs a fifth of a millisecond or more.
  ComPtr<ID2D1BitmapRenderTarget> frameTarget;
  ComPtr<ID2D1Bitmap> frameBitmap;
  std::string frameKey;  // empty while frameBitmap holds no finished frame
  // The kept frame's commands, with copies of their paths (the caller's go
  // after the frame), to tell what the next frame changes.
  std::vector<toolkit::DrawCommand> frameCommands;
  std::deque<toolkit::Path> framePaths;
  // Only commands reaching into this box are drawn (a partial redraw).
  const D2D1_RECT_F* only = nullptr;
  // Whether the kept frame was last drawn in part, and the boxes drawn afresh.
  bool partial = false;
  std::vector<D2D1_RECT_F> redrawn;
  // The kept frame the window's own pixels show, where the window keeps
  // them between frames (D2DQuirks::windowKeepsPixels); empty when unknown.
  std::string windowKey;
  int drawn = 0;  // commands drawn this frame, for the trace

  const win32::D2DQuirks& quirks() const { return res->quirks(); }
  float scale() const { return surface->scale(); }
  int width() const { return surface->width(); }
  int height() const { return surface->height(); }
  float minStroke() const { return toolkit::kMinStrokeDevicePixels / scale(); }
  double snap(double v, double w) const {
    double d = v * scale(), dw = std::round(w * scale());
    return ((int(dw) % 2) ? std::floor(d) + 0.5 : std::round(d)) / scale();
  }

  // The surface's target and the device resources made on it go.
  void dropTarget() {
    windowKey.clear();
    shadowBitmaps.clear();
    gradients.clear();
    frameKey.clear();
    frameCommands.clear();
    framePaths.clear();
    frameBitmap.Reset();
    frameTarget.Reset();
    target.Reset();
    surface->drop();
  }

  ID2D1SolidColorBrush* brushFor(toolkit::Color c) { return surface->brush(c); }

  static D2D1_ROUNDED_RECT rounded(double x, double y, double w, double h, double r) {
    r = std::clamp(r, 0.0, std::min(w, h) / 2);
    return {D2D1::RectF(float(x), float(y), float(x + w), float(y + h)), float(r), float(r)};
  }

  static D2D1::Matrix3x2F toMatrix(const D2D1_MATRIX_3X2_F& m) {
    return D2D1::Matrix3x2F(m._11, m._12, m._21, m._22, m._31, m._32);
  }

  // Where a command may touch pixels, clips aside.
  toolkit::Rect inkOf(const toolkit::DrawCommand& c) {
    return toolkit::inkBounds(c, [this](const toolkit::DrawCommand& t) { return textBox(t); });
  }
  toolkit::Rect textBox(const toolkit::DrawCommand& c) {
    IDWriteTextLayout* layout = layouts.get(res->text(), c.text, c.style, c.rect.w >= 1e5f ? 0 : c.rect.w, frame);
    DWRITE_TEXT_METRICS tm{};
    if (!layout || FAILED(layout->GetMetrics(&tm))) return {};
    // Glyphs reach past their line box (accents, descenders, overhangs).
    const float m = c.style.size / 2 + 1;
    return {c.rect.x + tm.left - m, c.rect.y + tm.top - m, tm.widthIncludingTrailingWhitespace + 2 * m,
            tm.height + 2 * m};
  }
  // The box of a partial redraw; the whole target otherwise.
  toolkit::Rect drawnBox() const {
    return only ? toolkit::Rect{only->left, only->top, only->right - only->left, only->bottom - only->top}
                : toolkit::Rect{0, 0, width() / scale(), height() / scale()};
  }
  bool outside(const toolkit::Rect& r) const {
    return only && !(r.x < only->right && only->left < r.right() && r.y < only->bottom && only->top < r.bottom());
  }
  // How the clip at `at` is drawn where layers do not clip: not at all (it
  // changes no pixel), as its plain rectangle (what it holds stays out of
  // its corners) or offscreen. What it holds draws differently in each way.
  enum ClipMode : uint8_t { kClipAsIs, kClipSkipped, kClipOffscreen, kClipRectangle };
  uint8_t clipMode(std::span<const toolkit::DrawCommand> commands, size_t at) {
    const toolkit::DrawCommand& c = commands[at];
    if (c.radius <= 0 || quirks().layersClip) return kClipAsIs;
    if (clipChangesNothing(commands, at)) return kClipSkipped;
    if (toolkit::cornersUntouched(commands, at, [this](const toolkit::DrawCommand& d) { return inkOf(d); }))
      return kClipRectangle;
    return kClipOffscreen;
  }

  void run(std::span<const toolkit::DrawCommand> commands) {
    for (size_t i = 0; i < commands.size(); i++) {
      const toolkit::DrawCommand& c = commands[i];
      if (only) {
        if (c.kind == toolkit::DrawCommand::Kind::kPushClip && outside(c.rect)) {
          // Nothing of the group shows in the box: on past its pop.
          for (int depth = 1; depth > 0 && i + 1 < commands.size();) {
            const toolkit::DrawCommand::Kind k = commands[++i].kind;
            depth += k == toolkit::DrawCommand::Kind::kPushClip  ? 1
                     : k == toolkit::DrawCommand::Kind::kPopClip ? -1
                                                                 : 0;
          }
          continue;
        }
        if (c.kind != toolkit::DrawCommand::Kind::kPushClip && c.kind != toolkit::DrawCommand::Kind::kPopClip &&
            outside(inkOf(c)))
          continue;
      }
      // Under Wine each draw call costs a fifth of a millisecond or more, whatever it draws.
      if (toolkit::leavesUntouched(c, drawnBox())) continue;
      if (c.kind != toolkit::DrawCommand::Kind::kPushClip && c.kind != toolkit::DrawCommand::Kind::kPopClip) drawn++;
      switch (c.kind) {
        case toolkit::DrawCommand::Kind::kFill: fill(c); break;
        case toolkit::DrawCommand::Kind::kBorder: border(c); break;
        case toolkit::DrawCommand::Kind::kShadow: shadow(c); break;
        case toolkit::DrawCommand::Kind::kLine: line(c); break;
        case toolkit::DrawCommand::Kind::kText: text(c); break;
        case toolkit::DrawCommand::Kind::kPath: path(c); break;
        case toolkit::DrawCommand::Kind::kPushClip: {
          const D2D1_RECT_F outer = visible();
          const uint8_t mode = clipMode(commands, i);
          if (mode == kClipSkipped) {
            clips.push_back({Clip::kNone});
          } else if (mode == kClipRectangle ||
                     (mode == kClipOffscreen && only && toolkit::missesCorners(c.rect, c.radius, drawnBox()))) {
            // Inside the rectangle, away from the corners, the rounded shape
            // lets through the same pixels, by their centres as its aliased
            // fill does; an offscreen copy would cost Wine far more.
            target->PushAxisAlignedClip(D2D1::RectF(c.rect.x, c.rect.y, c.rect.right(), c.rect.bottom()),
                                        D2D1_ANTIALIAS_MODE_ALIASED);
            clips.push_back({Clip::kAxis});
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
    const D2D1_SIZE_U px = D2D1::SizeU(UINT32(width()), UINT32(height()));
    if (frameTarget) {
      const D2D1_SIZE_U have = frameTarget->GetPixelSize();
      float dpiX = 0, dpiY = 0;
      frameTarget->GetDpi(&dpiX, &dpiY);
      if (have.width != px.width || have.height != px.height || dpiX != 96.f * scale()) {
        frameBitmap.Reset();
        frameTarget.Reset();
      }
    }
    frameKey.clear();
    if (!frameTarget && FAILED(target->CreateCompatibleRenderTarget(D2D1::SizeF(width() / scale(), height() / scale()),
                                                                    px, &frameTarget))) {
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
    partial = false;
    keep(commands);
    return true;
  }

  void keep(std::span<const toolkit::DrawCommand> commands) {
    frameCommands.assign(commands.begin(), commands.end());
    framePaths.clear();
    for (toolkit::DrawCommand& c : frameCommands) {
      if (!c.path) continue;
      framePaths.push_back(*c.path);
      c.path = &framePaths.back();
    }
  }

  // The kept frame turned into `commands` by drawing only where they differ
  // from its own; false when there is no kept frame of this size or too much
  // changed, and the caller draws the whole frame.
  bool redrawChanged(std::span<const toolkit::DrawCommand> commands, std::string key) {
    if (frameKey.empty() || !frameTarget) return false;
    const D2D1_SIZE_U have = frameTarget->GetPixelSize();
    float dpiX = 0, dpiY = 0;
    frameTarget->GetDpi(&dpiX, &dpiY);
    if (have.width != UINT32(width()) || have.height != UINT32(height()) || dpiX != 96.f * scale()) return false;
    const toolkit::Damage d = toolkit::damage(
        frameCommands, commands, [this](const toolkit::DrawCommand& c) { return inkOf(c); }, 4,
        [this](std::span<const toolkit::DrawCommand> list, size_t at) { return clipMode(list, at); });
    if (d.all) return false;
    // Whole device pixels, so the clip is exact and every pixel in it drawn afresh.
    std::vector<D2D1_RECT_F>& boxes = redrawn;
    boxes.clear();
    const float s = scale();
    for (const toolkit::Rect& r : d.rects) {
      const float l = std::max(0.f, std::floor(r.x * s)), t = std::max(0.f, std::floor(r.y * s));
      const float rt = std::min(float(width()), std::ceil(r.right() * s)),
                  b = std::min(float(height()), std::ceil(r.bottom() * s));
      if (rt > l && b > t) boxes.push_back(D2D1::RectF(l / s, t / s, rt / s, b / s));
    }
    frameKey.clear();
    ComPtr<ID2D1RenderTarget> window = target;
    frameTarget->BeginDraw();
    frameTarget->SetTransform(D2D1::Matrix3x2F::Identity());
    frameTarget->SetTextAntialiasMode(D2D1_TEXT_ANTIALIAS_MODE_GRAYSCALE);
    target = frameTarget;
    for (const D2D1_RECT_F& box : boxes) {
      frameTarget->PushAxisAlignedClip(box, D2D1_ANTIALIAS_MODE_ALIASED);
      frameTarget->Clear(D2D1::ColorF(0, 0, 0, 0));
      only = &box;
      run(commands);
      only = nullptr;
      frameTarget->PopAxisAlignedClip();
    }
    target = window;
    if (FAILED(frameTarget->EndDraw())) {
      frameBitmap.Reset();
      frameTarget.Reset();
      return false;
    }
    if (base::tracing()) {
      int64_t area = 0;
      for (const D2D1_RECT_F& b : boxes) area += int64_t(std::lround((b.right - b.left) * s * (b.bottom - b.top) * s));
      base::traceMark("redraw", {int64_t(boxes.size()), area, drawn});
    }
    frameKey = std::move(key);
    partial = true;
    keep(commands);
    return true;
  }

  void fill(const toolkit::DrawCommand& c) {
    const toolkit::Rect& r = c.rect;
    D2D1_ROUNDED_RECT rr = rounded(r.x, r.y, r.w, r.h, c.radius);
    if (!c.hasGradient) {
      target->FillRoundedRectangle(rr, brushFor(c.color));
      return;
    }
    const uint64_t key = uint64_t(c.gradient.from.hex()) << 32 | c.gradient.to.hex();
    auto it = gradients.find(key);
    if (it == gradients.end()) {
      ComPtr<ID2D1Brush> brush = quirks().gradientBitmaps ? stopsBitmapBrush(c.gradient) : gradientBrush(c.gradient);
      if (!brush) return;
      it = gradients.emplace(key, Gradient{std::move(brush), frame}).first;
    }
    it->second.frame = frame;
    const toolkit::GradientLine g = toolkit::gradientLineFor(r, c.gradient.angle);
    ID2D1Brush* brush = it->second.brush.Get();
    if (quirks().gradientBitmaps) {
      // The first and last texels' centres land on the line's ends, those
      // between evenly along it; clamped past the ends.
      const float dx = g.end.x - g.start.x, dy = g.end.y - g.start.y, len = std::hypot(dx, dy);
      if (len <= 0) {
        target->FillRoundedRectangle(rr, brushFor(c.gradient.to));
        return;
      }
      const float s = 1.f / (kStopTexels - 1);
      brush->SetTransform(
          D2D1::Matrix3x2F(dx * s, dy * s, -dy / len, dx / len, g.start.x - dx * s / 2, g.start.y - dy * s / 2));
    } else {
      auto* lin = static_cast<ID2D1LinearGradientBrush*>(brush);
      lin->SetStartPoint(D2D1::Point2F(g.start.x, g.start.y));
      lin->SetEndPoint(D2D1::Point2F(g.end.x, g.end.y));
    }
    target->FillRoundedRectangle(rr, brush);
  }

  ComPtr<ID2D1Brush> gradientBrush(const toolkit::Gradient& gradient) {
    auto stop = [&](toolkit::Color k) {
      D2D1_COLOR_F f = toD2D(k);
      if (quirks().premultiplyStops) f.r *= f.a, f.g *= f.a, f.b *= f.a;
      return f;
    };
    D2D1_GRADIENT_STOP stops[2] = {{0, stop(gradient.from)}, {1, stop(gradient.to)}};
    ComPtr<ID2D1GradientStopCollection> collection;
    ComPtr<ID2D1LinearGradientBrush> lin;
    if (FAILED(target->CreateGradientStopCollection(stops, 2, &collection)) ||
        FAILED(target->CreateLinearGradientBrush(D2D1::LinearGradientBrushProperties({}, {}), collection.Get(), &lin)))
      return nullptr;
    return lin;
  }

  // The gradient as rows of texels, blended premultiplied as Wine blends
  // its stops, sampled by the nearest texel: as the shadows and the kept
  // frame are (sides that are not powers of two included), so Wine's GL
  // compiles no shader variants for it alone (each takes it a few hundred
  // milliseconds). Square, as Wine scales a bitmap brush's transform by the
  // bitmap's size on the wrong side, which only a square's size survives
  // under rotation. A step of 1/126 of the way is about what 8 bits per
  // channel show of the gradients the panel draws.
  static constexpr int kStopTexels = 127;
  ComPtr<ID2D1Brush> stopsBitmapBrush(const toolkit::Gradient& gradient) {
    auto premultiplied = [](toolkit::Color k) {
      const float a = k.a / 255.f;
      return std::array<float, 4>{float(k.a), k.r * a, k.g * a, k.b * a};
    };
    const std::array<float, 4> from = premultiplied(gradient.from), to = premultiplied(gradient.to);
    std::vector<uint32_t> px(size_t(kStopTexels) * kStopTexels);
    for (int i = 0; i < kStopTexels; i++) {
      const float t = float(i) / (kStopTexels - 1);
      uint32_t v = 0;
      for (int ch = 0; ch < 4; ch++) v = v << 8 | uint32_t(std::lround(from[ch] + (to[ch] - from[ch]) * t));
      for (int row = 0; row < kStopTexels; row++) px[size_t(row * kStopTexels + i)] = v;
    }
    ComPtr<ID2D1Bitmap> bitmap;
    ComPtr<ID2D1BitmapBrush> brush;
    const D2D1_BITMAP_PROPERTIES props =
        D2D1::BitmapProperties(D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED));
    if (FAILED(
            target->CreateBitmap(D2D1::SizeU(kStopTexels, kStopTexels), px.data(), kStopTexels * 4, props, &bitmap)) ||
        FAILED(target->CreateBitmapBrush(bitmap.Get(), &brush)))
      return nullptr;
    brush->SetExtendModeX(D2D1_EXTEND_MODE_CLAMP);
    brush->SetExtendModeY(D2D1_EXTEND_MODE_CLAMP);
    brush->SetInterpolationMode(D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR);
    return brush;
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
    if (quirks().roundCaps) {
      target->DrawLine(a, b, brushFor(c.color), w, res->roundStroke());
      return;
    }
    // A line with round caps is a rounded box along it: one fill, no
    // overlap for translucent colours, and no path geometry, which this
    // Direct2D takes seconds to close for caps this small.
    const float dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy), r = w / 2;
    // Along the line: x runs from a towards b (Direct2D's row-vector matrices).
    const float cos = len > 0 ? dx / len : 1, sin = len > 0 ? dy / len : 0;
    const D2D1::Matrix3x2F along(cos, sin, -sin, cos, a.x, a.y);
    D2D1_MATRIX_3X2_F old;
    target->GetTransform(&old);
    target->SetTransform(along * toMatrix(old));
    target->FillRoundedRectangle(D2D1::RoundedRect(D2D1::RectF(-r, -r, len + r, r), r, r), brushFor(c.color));
    target->SetTransform(old);
  }

  void path(const toolkit::DrawCommand& c) {
    if (!c.path || c.path->empty()) return;
    const toolkit::Rect& r = c.rect;
    const float w = std::max(c.width, minStroke());
    const win32::PathCache::Geometry* geo = paths.get(res->factory(), c, w, quirks().roundCaps, frame);
    if (!geo) return;
    D2D1_MATRIX_3X2_F old;
    target->GetTransform(&old);
    target->SetTransform(D2D1::Matrix3x2F::Translation(r.x, r.y) * toMatrix(old));
    target->DrawGeometry(geo->stroke.Get(), brushFor(c.color), w, res->roundStroke());
    if (geo->caps) target->FillGeometry(geo->caps.Get(), brushFor(c.color));
    target->SetTransform(old);
  }

  void shadow(const toolkit::DrawCommand& c) {
    if (c.shadow.color.a == 0) return;
    toolkit::ShadowCache::Hit hit = shadows.get(c.rect, c.radius, c.shadow, scale());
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
          D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED), 96.f * scale(), 96.f * scale());
      if (FAILED(target->CreateBitmap(D2D1::SizeU(UINT32(m.w), UINT32(m.h)), px.data(), UINT32(m.w * 4), props, &bmp)))
        return;
      it = shadowBitmaps.emplace(std::move(key), ShadowBitmap{std::move(bmp), frame}).first;
    }
    it->second.frame = frame;
    const float x = (hit.x + m.x) / scale(), y = (hit.y + m.y) / scale();
    target->DrawBitmap(it->second.bitmap.Get(), D2D1::RectF(x, y, x + m.w / scale(), y + m.h / scale()), 1.f,
                       D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR);
  }

  void text(const toolkit::DrawCommand& c) {
    IDWriteTextLayout* layout = layouts.get(res->text(), c.text, c.style, c.rect.w >= 1e5f ? 0 : c.rect.w, frame);
    if (!layout) return;
    const D2D1_RECT_F v = visible();
    win32::drawLayout(target.Get(), layout, brushFor(c.color), c.rect.x, c.rect.y, v.top, v.bottom);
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
    return clips.empty() ? D2D1::RectF(0, 0, width() / scale(), height() / scale()) : clips.back().visible;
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
    if (quirks().layersClip) {
      ComPtr<ID2D1RoundedRectangleGeometry> geo;
      ComPtr<ID2D1Layer> layer;
      if (SUCCEEDED(res->factory()->CreateRoundedRectangleGeometry(rounded(r.x, r.y, r.w, r.h, c.radius), &geo)) &&
          SUCCEEDED(target->CreateLayer(nullptr, &layer))) {
        target->PushLayer(D2D1::LayerParameters(D2D1::InfiniteRect(), geo.Get(), D2D1_ANTIALIAS_MODE_PER_PRIMITIVE),
                          layer.Get());
        clips.push_back({Clip::kLayer});
        return;
      }
    }
    // Offscreen, on whole device pixels so the copy back is not resampled;
    // in a partial redraw only the part inside the redrawn box (each
    // offscreen pixel costs Wine time to make, clear and copy).
    Clip clip{Clip::kOffscreen, target, nullptr, rounded(r.x, r.y, r.w, r.h, c.radius)};
    toolkit::Rect part = r;
    if (only) part = r.intersect(drawnBox());
    clip.x = std::floor(part.x * scale()) / scale();
    clip.y = std::floor(part.y * scale()) / scale();
    const float w = std::ceil(part.right() * scale()) / scale() - clip.x,
                h = std::ceil(part.bottom() * scale()) / scale() - clip.y;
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
};

// ---------------------------------------------------------------------------

base::Result<std::shared_ptr<win32::D2DResources>> D2DCanvas::resourcesOr(
    std::shared_ptr<win32::D2DResources> resources) {
  if (resources) return resources;
  return win32::D2DResources::create();
}

D2DCanvas::D2DCanvas(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
D2DCanvas::~D2DCanvas() = default;

base::Result<std::unique_ptr<D2DCanvas>> D2DCanvas::make(std::shared_ptr<win32::D2DResources> resources,
                                                         base::Result<std::unique_ptr<win32::D2DTarget>> surface) {
  if (!surface) return surface.error();
  auto m = std::make_unique<Impl>();
  m->res = std::move(resources);
  m->surface = std::move(*surface);
  return std::unique_ptr<D2DCanvas>(new D2DCanvas(std::move(m)));
}

base::Result<std::unique_ptr<D2DCanvas>> D2DCanvas::forWindow(HWND hwnd, float scale,
                                                              std::shared_ptr<win32::D2DResources> resources) {
  auto res = resourcesOr(std::move(resources));
  if (!res) return res.error();
  return make(*res, win32::D2DTarget::forWindow((*res)->factory(), hwnd, scale));
}

base::Result<std::unique_ptr<D2DCanvas>> D2DCanvas::forComposition(std::shared_ptr<win32::D2DResources> resources) {
  auto res = resourcesOr(std::move(resources));
  if (!res) return res.error();
  return make(*res, win32::D2DTarget::forComposition((*res)->factory()));
}

base::Error D2DCanvas::attach(HWND hwnd, float scale) { return impl_->surface->attach(hwnd, scale); }

base::Result<std::unique_ptr<D2DCanvas>> D2DCanvas::forImage(int width, int height, float scale,
                                                             std::shared_ptr<win32::D2DResources> resources) {
  auto res = resourcesOr(std::move(resources));
  if (!res) return res.error();
  return make(*res, win32::D2DTarget::forImage((*res)->factory(), width, height, scale));
}

const std::wstring& D2DCanvas::defaultFamily() const { return impl_->res->text().defaultFamily(); }

std::string D2DCanvas::workarounds() const { return impl_->quirks().describe(); }

void D2DCanvas::setBackground(toolkit::Color c) {
  if (c != impl_->background) impl_->windowKey.clear();
  impl_->background = c;
}

void D2DCanvas::resize(int width, int height) {
  // The window's buffers are made again at the new size.
  impl_->windowKey.clear();
  if (!impl_->surface->resize(width, height)) impl_->dropTarget();
}

void D2DCanvas::setScale(float scale) {
  impl_->windowKey.clear();
  impl_->surface->setScale(scale);
}

base::Error D2DCanvas::status() const { return impl_->status; }

void D2DCanvas::clear(toolkit::Color c) {
  Impl& m = *impl_;
  if (m.status = m.surface->make(); m.status.failed()) return;
  ID2D1RenderTarget* t = m.surface->get();
  m.windowKey.clear();
  t->BeginDraw();
  t->Clear(toD2D(c));
  HRESULT hr = t->EndDraw();
  if (hr == HRESULT(D2DERR_RECREATE_TARGET)) {
    m.dropTarget();
  } else if (FAILED(hr)) {
    m.status = win32::hrError("EndDraw", hr);
  }
}

void D2DCanvas::draw(std::span<const toolkit::DrawCommand> commands) {
  Impl& m = *impl_;
  if (m.status = m.surface->make(); m.status.failed()) return;
  m.target = m.surface->get();
  ID2D1RenderTarget* t = m.target.Get();
  const bool window = m.surface->window();
  // The size and scale are in the key: the same commands at another scale
  // make other pixels.
  std::string key;
  if (window) key = base::sprintf("%dx%d@%g|", m.width(), m.height(), m.scale()) + toolkit::drawListKey(commands);
  // A kept frame uses no text layout or shadow: their ages stand still.
  const bool reused = !key.empty() && key == m.frameKey;
  if (!reused) m.frame++;
  m.drawn = 0;
  // What the window shows before this frame, where it keeps its pixels.
  const bool keepsPixels = window && !m.surface->composed() && m.quirks().windowKeepsPixels;
  const bool showsKept = keepsPixels && !m.windowKey.empty() && m.windowKey == m.frameKey;
  m.windowKey.clear();
  const int64_t start = base::tracing() ? base::traceClock() : 0;
  const bool kept = reused || (window && (m.redrawChanged(commands, key) || m.drawFrame(commands, std::move(key))));
  const int64_t drawnAt = base::tracing() ? base::traceClock() : 0;
  t->BeginDraw();
  t->SetTransform(D2D1::Matrix3x2F::Identity());
  const D2D1_RECT_F whole = D2D1::RectF(0, 0, m.width() / m.scale(), m.height() / m.scale());
  if (kept && showsKept && (reused || m.partial)) {
    // The window already shows the kept frame before this one: only what
    // changed goes over it (nothing for the same frame again), and Present
    // shows the window's pixels. Copying the whole frame costs Wine several
    // milliseconds.
    if (!reused) {
      for (const D2D1_RECT_F& box : m.redrawn) {
        t->PushAxisAlignedClip(box, D2D1_ANTIALIAS_MODE_ALIASED);
        t->Clear(toD2D(m.background));
        t->DrawBitmap(m.frameBitmap.Get(), whole, 1.f, D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR);
        t->PopAxisAlignedClip();
      }
    }
  } else {
    if (window) t->Clear(toD2D(m.background));
    if (kept) {
      t->DrawBitmap(m.frameBitmap.Get(), whole, 1.f, D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR);
    } else {
      m.run(commands);
    }
  }
  const char* step = "EndDraw";
  HRESULT hr = m.surface->endDraw(step);
  m.target.Reset();
  if (keepsPixels && kept && SUCCEEDED(hr)) m.windowKey = m.frameKey;
  bool again = false;
  if (win32::deviceLost(hr)) {
    m.dropTarget();
    // Drawn again at once on the new device; a second loss in a row waits
    // for the next frame.
    again = !m.redrawing;
  } else if (FAILED(hr)) {
    m.status = win32::hrError(step, hr);
  }
  if (window && base::tracing()) {
    base::traceMark("draw", {drawnAt - start, base::traceClock() - drawnAt, m.drawn, reused ? 1 : 0});
  }
  if (!reused) {
    m.layouts.endFrame(m.frame);
    for (auto it = m.shadowBitmaps.begin(); it != m.shadowBitmaps.end();) {
      it = it->second.frame + 1 < m.frame ? m.shadowBitmaps.erase(it) : std::next(it);
    }
    for (auto it = m.gradients.begin(); it != m.gradients.end();) {
      it = it->second.frame + 1 < m.frame ? m.gradients.erase(it) : std::next(it);
    }
    m.paths.endFrame(m.frame);
    m.shadows.endFrame();
  }
  if (again) {
    m.redrawing = true;
    draw(commands);
    m.redrawing = false;
  }
}

toolkit::TextMetrics D2DCanvas::measureText(std::string_view text, const toolkit::TextStyle& style, float maxWidth) {
  return impl_->res->text().measure(text, style, maxWidth);
}

toolkit::Color D2DCanvas::pixelAt(int x, int y) const { return impl_->surface->pixelAt(x, y); }

base::Error D2DCanvas::writePng(const std::string& path) const { return impl_->surface->writePng(path); }

}  // namespace platform

#include "platform/win32/d2d_paths.h"

#include <cmath>
#include <initializer_list>
#include <iterator>
#include <vector>

#include "base/strings.h"

namespace platform::win32 {

using Microsoft::WRL::ComPtr;

namespace {

// The ends of one open stroke: each end and its neighbouring point, from
// which the stroke's direction at that end follows.
struct Ends {
  D2D1_POINT_2F start, afterStart, beforeEnd, end;
};

// Round caps by hand where this Direct2D draws them flat: a half disc of
// diameter `w` beyond each end, so that translucent strokes do not darken
// where the cap would overlap the stroke.
ComPtr<ID2D1PathGeometry> capsGeometry(ID2D1Factory* factory, const std::vector<Ends>& strokes, float w) {
  if (strokes.empty()) return nullptr;
  ComPtr<ID2D1PathGeometry> geo;
  ComPtr<ID2D1GeometrySink> sink;
  if (FAILED(factory->CreatePathGeometry(&geo)) || FAILED(geo->Open(&sink))) return nullptr;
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

// The path's geometry in its box's own coordinates, and its caps where this
// Direct2D needs them.
bool buildPath(ID2D1Factory* factory, const toolkit::DrawCommand& c, float w, bool roundCaps,
               PathCache::Geometry& out) {
  ComPtr<ID2D1PathGeometry> geo;
  if (FAILED(factory->CreatePathGeometry(&geo))) return false;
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
  if (!roundCaps) out.caps = capsGeometry(factory, strokes, w);
  return true;
}

}  // namespace

const PathCache::Geometry* PathCache::get(ID2D1Factory* factory, const toolkit::DrawCommand& c, float w, bool roundCaps,
                                          uint64_t frame) {
  const toolkit::Rect& r = c.rect;
  std::string key = base::sprintf("%a %a %a", r.w, r.h, w);
  for (const toolkit::PathCommand& pc : c.path->commands()) {
    key += char('0' + int(pc.kind));
    key.append(reinterpret_cast<const char*>(pc.p), sizeof pc.p);
  }
  auto it = paths_.find(key);
  if (it == paths_.end()) {
    Cached made{{nullptr, nullptr}, frame};
    if (!buildPath(factory, c, w, roundCaps, made.geometry)) return nullptr;
    it = paths_.emplace(std::move(key), std::move(made)).first;
  }
  it->second.frame = frame;
  return &it->second.geometry;
}

void PathCache::endFrame(uint64_t frame) {
  for (auto it = paths_.begin(); it != paths_.end();) {
    it = it->second.frame + 1 < frame ? paths_.erase(it) : std::next(it);
  }
}

}  // namespace platform::win32

#include "ui/toolkit/damage.h"

#include <algorithm>
#include <cstdint>
#include <functional>

namespace toolkit {

namespace {

// Anti-aliased edges reach into the next pixel.
constexpr float kEdge = 1;
// The longest-common-subsequence table is n * m cells; past this the
// frames differ too much for the rectangles to pay.
constexpr size_t kMaxCells = size_t(1) << 22;

Rect grow(const Rect& r, float d) { return {r.x - d, r.y - d, r.w + 2 * d, r.h + 2 * d}; }
float area(const Rect& r) { return r.empty() ? 0 : r.w * r.h; }

// A drawing command as it lands: its identity under its clips, and its
// clipped ink box.
struct Placed {
  std::string id;
  size_t hash;
  Rect box;
  bool operator==(const Placed& o) const { return hash == o.hash && id == o.id; }
};

std::vector<Placed> place(std::span<const DrawCommand> list, const std::function<Rect(const DrawCommand&)>& ink,
                          const ClipMode& clipMode) {
  std::vector<Placed> out;
  out.reserve(list.size());
  std::vector<std::pair<std::string, Rect>> clips;  // each level's chain of clip keys and its visible box
  for (size_t i = 0; i < list.size(); i++) {
    const DrawCommand& c = list[i];
    if (c.kind == DrawCommand::Kind::kPushClip) {
      std::string chain = clips.empty() ? std::string() : clips.back().first;
      appendCommandKey(chain, c);
      chain += char(clipMode ? clipMode(list, i) : 0);
      Rect box = clips.empty() ? c.rect : clips.back().second.intersect(c.rect);
      clips.emplace_back(std::move(chain), box);
      continue;
    }
    if (c.kind == DrawCommand::Kind::kPopClip) {
      if (!clips.empty()) clips.pop_back();
      continue;
    }
    Placed p;
    if (!clips.empty()) p.id = clips.back().first;
    p.id += '\x1f';
    appendCommandKey(p.id, c);
    p.hash = std::hash<std::string>{}(p.id);
    p.box = ink(c);
    if (!clips.empty()) p.box = p.box.intersect(clips.back().second);
    out.push_back(std::move(p));
  }
  return out;
}

}  // namespace

bool leavesUntouched(const DrawCommand& c, const Rect& box) {
  using K = DrawCommand::Kind;
  switch (c.kind) {
    case K::kFill: return c.hasGradient ? c.gradient.from.a == 0 && c.gradient.to.a == 0 : c.color.a == 0;
    case K::kBorder: {
      if (c.color.a == 0) return true;
      // The stroke lies inside the rounded rect; within its inner edge, less
      // a device pixel of snapping and one of anti-aliasing (a stroke is at
      // least a pixel wide), nothing is drawn. A box is inside that rounded
      // shape when its four corners are.
      const float in = std::max(c.width, 1.f) + 2;
      const Rect inner = c.rect.inset(in);
      const float r = std::max(0.f, std::min(c.radius - c.width, std::min(inner.w, inner.h) / 2));
      auto inside = [&](float px, float py) {
        if (px < inner.x || px > inner.right() || py < inner.y || py > inner.bottom()) return false;
        const float cx = std::clamp(px, inner.x + r, inner.right() - r),
                    cy = std::clamp(py, inner.y + r, inner.bottom() - r);
        return (px - cx) * (px - cx) + (py - cy) * (py - cy) <= r * r;
      };
      return !inner.empty() && inside(box.x, box.y) && inside(box.right(), box.y) && inside(box.x, box.bottom()) &&
             inside(box.right(), box.bottom());
    }
    case K::kLine:
    case K::kText:
    case K::kPath: return c.color.a == 0;
    case K::kShadow: return c.shadow.color.a == 0;
    case K::kPushClip:
    case K::kPopClip: return false;
  }
  return false;
}

bool missesCorners(const Rect& clip, float radius, const Rect& box) {
  const float r = std::min(radius, std::min(clip.w, clip.h) / 2);
  if (r <= 0 || box.w <= 0 || box.h <= 0) return true;
  for (const float x : {clip.x, clip.right() - r})
    for (const float y : {clip.y, clip.bottom() - r})
      if (overlaps(box, {x, y, r, r})) return false;
  return true;
}

bool cornersUntouched(std::span<const DrawCommand> commands, size_t at,
                      const std::function<Rect(const DrawCommand&)>& ink) {
  using K = DrawCommand::Kind;
  const DrawCommand& clip = commands[at];
  std::vector<Rect> nested;  // what the clips nested so far let through
  for (size_t i = at + 1; i < commands.size(); ++i) {
    const DrawCommand& c = commands[i];
    if (c.kind == K::kPushClip) {
      nested.push_back(nested.empty() ? c.rect : nested.back().intersect(c.rect));
      continue;
    }
    if (c.kind == K::kPopClip) {
      if (nested.empty()) return true;
      nested.pop_back();
      continue;
    }
    const Rect box = nested.empty() ? ink(c) : ink(c).intersect(nested.back());
    if (!missesCorners(clip.rect, clip.radius, box)) return false;
  }
  return true;  // unpopped: holds everything to the end
}

Rect unite(const Rect& a, const Rect& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  const float l = std::min(a.x, b.x), t = std::min(a.y, b.y);
  return {l, t, std::max(a.right(), b.right()) - l, std::max(a.bottom(), b.bottom()) - t};
}

Rect inkBounds(const DrawCommand& c, const std::function<Rect(const DrawCommand&)>& text) {
  using K = DrawCommand::Kind;
  switch (c.kind) {
    case K::kFill:
    case K::kBorder: return grow(c.rect, kEdge);
    case K::kLine: {
      const float l = std::min(c.from.x, c.to.x), t = std::min(c.from.y, c.to.y);
      const Rect r{l, t, std::max(c.from.x, c.to.x) - l, std::max(c.from.y, c.to.y) - t};
      return grow(r, std::max(c.width, 1.f) / 2 + kEdge);
    }
    case K::kPath: return grow(c.rect, std::max(c.width, 1.f) + kEdge);
    case K::kShadow: {
      if (c.shadow.color.a == 0) return {};
      if (c.shadow.inset) return grow(c.rect, kEdge);
      // The mask reaches three sigma (1.5 blur) and a pixel past the cast shape,
      // rounded out to whole device pixels on both sides.
      const Rect cast{c.rect.x + c.shadow.dx, c.rect.y + c.shadow.dy, c.rect.w, c.rect.h};
      return grow(cast, std::max(0.f, c.shadow.spread) + 1.5f * c.shadow.blur + 4 * kEdge);
    }
    case K::kText: return text(c);
    case K::kPushClip:
    case K::kPopClip: return {};
  }
  return {};
}

Damage damage(std::span<const DrawCommand> before, std::span<const DrawCommand> after,
              const std::function<Rect(const DrawCommand&)>& ink, size_t maxRects, const ClipMode& clipMode) {
  const std::vector<Placed> a = place(before, ink, clipMode), b = place(after, ink, clipMode);
  size_t head = 0;
  while (head < a.size() && head < b.size() && a[head] == b[head]) head++;
  size_t tail = 0;
  while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) tail++;
  const size_t n = a.size() - head - tail, m = b.size() - head - tail;
  Damage d;
  if (n * m > kMaxCells) {
    d.all = true;
    return d;
  }
  std::vector<Rect> boxes;
  // lcs[i * (m + 1) + j]: the longest common subsequence of a[head + i..] and b[head + j..].
  std::vector<uint32_t> lcs((n + 1) * (m + 1), 0);
  auto at = [&](size_t i, size_t j) -> uint32_t& { return lcs[i * (m + 1) + j]; };
  for (size_t i = n; i-- > 0;)
    for (size_t j = m; j-- > 0;)
      at(i, j) = a[head + i] == b[head + j] ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
  size_t i = 0, j = 0;
  while (i < n || j < m) {
    if (i < n && j < m && a[head + i] == b[head + j]) {
      i++, j++;
    } else if (j == m || (i < n && at(i + 1, j) >= at(i, j + 1))) {
      boxes.push_back(a[head + i++].box);
    } else {
      boxes.push_back(b[head + j++].box);
    }
  }
  for (const Rect& r : boxes) {
    if (r.empty()) continue;
    d.rects.push_back(r);
  }
  // Overlapping rectangles become one, then the closest pairs until few enough.
  for (bool merged = true; merged;) {
    merged = false;
    for (size_t x = 0; x < d.rects.size() && !merged; x++)
      for (size_t y = x + 1; y < d.rects.size() && !merged; y++)
        if (overlaps(d.rects[x], d.rects[y])) {
          d.rects[x] = unite(d.rects[x], d.rects[y]);
          d.rects.erase(d.rects.begin() + std::ptrdiff_t(y));
          merged = true;
        }
    if (!merged && d.rects.size() > std::max<size_t>(maxRects, 1)) {
      size_t bx = 0, by = 1;
      float best = -1;
      for (size_t x = 0; x < d.rects.size(); x++)
        for (size_t y = x + 1; y < d.rects.size(); y++) {
          const float cost = area(unite(d.rects[x], d.rects[y])) - area(d.rects[x]) - area(d.rects[y]);
          if (best < 0 || cost < best) best = cost, bx = x, by = y;
        }
      d.rects[bx] = unite(d.rects[bx], d.rects[by]);
      d.rects.erase(d.rects.begin() + std::ptrdiff_t(by));
      merged = true;
    }
  }
  return d;
}

}  // namespace toolkit

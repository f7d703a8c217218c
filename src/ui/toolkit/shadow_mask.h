// Box shadows rasterised in software as an alpha mask in device pixels, so
// every canvas draws the same blur: the backend only fills the mask with the
// shadow's colour. Drop shadows are already cut away under their box, inset
// shadows already limited to it.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "ui/toolkit/draw.h"

namespace toolkit {

struct ShadowMask {
  int x = 0, y = 0, w = 0, h = 0;  // device pixels
  std::vector<uint8_t> alpha;      // w * h, row-major
};

namespace shadow_detail {

// Coverage of the pixel centred at (px, py) by a rounded rect: signed
// distance, anti-aliased over one pixel.
inline float coverage(float px, float py, float x, float y, float w, float h, float r) {
  if (w <= 0 || h <= 0) return 0;
  r = std::clamp(r, 0.f, std::min(w, h) / 2);
  const float cx = x + w / 2, cy = y + h / 2;
  const float qx = std::fabs(px - cx) - (w / 2 - r), qy = std::fabs(py - cy) - (h / 2 - r);
  const float ox = std::max(qx, 0.f), oy = std::max(qy, 0.f);
  const float d = std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.f) - r;
  return std::clamp(0.5f - d, 0.f, 1.f);
}

// Three box blurs approximate a Gaussian of the given sigma.
inline void blur(std::vector<float>& a, int w, int h, float sigma) {
  if (sigma < 0.3f) return;
  const int radius = std::max(1, int(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2)));
  std::vector<float> tmp(a.size());
  for (int pass = 0; pass < 3; pass++) {
    for (int y = 0; y < h; y++) {  // horizontal
      float sum = 0;
      const float* row = &a[size_t(y) * w];
      for (int x = -radius; x <= radius; x++) sum += row[std::clamp(x, 0, w - 1)];
      for (int x = 0; x < w; x++) {
        tmp[size_t(y) * w + x] = sum / (2 * radius + 1);
        sum += row[std::min(x + radius + 1, w - 1)] - row[std::max(x - radius, 0)];
      }
    }
    for (int x = 0; x < w; x++) {  // vertical
      float sum = 0;
      for (int y = -radius; y <= radius; y++) sum += tmp[size_t(std::clamp(y, 0, h - 1)) * w + x];
      for (int y = 0; y < h; y++) {
        a[size_t(y) * w + x] = sum / (2 * radius + 1);
        sum += tmp[size_t(std::min(y + radius + 1, h - 1)) * w + x] - tmp[size_t(std::max(y - radius, 0)) * w + x];
      }
    }
  }
}

}  // namespace shadow_detail

inline ShadowMask renderShadowMask(const Rect& box, float radius, const Shadow& s, float scale) {
  using namespace shadow_detail;
  const float bx = box.x * scale, by = box.y * scale, bw = box.w * scale, bh = box.h * scale, br = radius * scale;
  const float sigma = s.blur * scale / 2, reach = std::ceil(3 * sigma) + 1;
  const float spread = s.spread * scale;
  // The casting shape.
  float sx = bx + s.dx * scale, sy = by + s.dy * scale, sw = bw, sh = bh, sr = br;
  if (s.inset) {
    sx += spread, sy += spread, sw -= 2 * spread, sh -= 2 * spread, sr = std::max(0.f, sr - spread);
  } else {
    sx -= spread, sy -= spread, sw += 2 * spread, sh += 2 * spread, sr = sr > 0 ? sr + spread : 0;
  }
  ShadowMask m;
  float x0, y0, x1, y1;
  if (s.inset) {
    x0 = std::floor(bx) - reach, y0 = std::floor(by) - reach, x1 = std::ceil(bx + bw) + reach,
    y1 = std::ceil(by + bh) + reach;
  } else {
    x0 = std::floor(sx) - reach, y0 = std::floor(sy) - reach, x1 = std::ceil(sx + sw) + reach,
    y1 = std::ceil(sy + sh) + reach;
  }
  m.x = int(x0), m.y = int(y0), m.w = std::max(0, int(x1 - x0)), m.h = std::max(0, int(y1 - y0));
  if (m.w == 0 || m.h == 0 || m.w > 8192 || m.h > 8192) {
    m.w = m.h = 0;
    return m;
  }
  std::vector<float> a(size_t(m.w) * m.h);
  for (int y = 0; y < m.h; y++) {
    for (int x = 0; x < m.w; x++) {
      float c = coverage(m.x + x + 0.5f, m.y + y + 0.5f, sx, sy, sw, sh, sr);
      a[size_t(y) * m.w + x] = s.inset ? 1 - c : c;
    }
  }
  blur(a, m.w, m.h, sigma);
  m.alpha.resize(a.size());
  for (int y = 0; y < m.h; y++) {
    for (int x = 0; x < m.w; x++) {
      float inside = coverage(m.x + x + 0.5f, m.y + y + 0.5f, bx, by, bw, bh, br);
      float v = a[size_t(y) * m.w + x] * (s.inset ? inside : 1 - inside);
      m.alpha[size_t(y) * m.w + x] = uint8_t(std::clamp(v, 0.f, 1.f) * 255 + 0.5f);
    }
  }
  return m;
}

// Masks of the latest frames, reused while a shadow keeps its size and its
// position within a device pixel (blurring a panel-sized shadow takes
// milliseconds). Call endFrame once per frame to drop unused masks.
class ShadowCache {
 public:
  struct Hit {
    const ShadowMask* mask;  // positioned relative to (x, y)
    int x, y;                // device pixel of the mask's origin
    const std::string* key;  // identifies the mask, for backends caching bitmaps of it
  };
  Hit get(const Rect& box, float radius, const Shadow& s, float scale) {
    const float ox = std::floor(box.x * scale), oy = std::floor(box.y * scale);
    const float fx = box.x * scale - ox, fy = box.y * scale - oy;
    char key[160];
    std::snprintf(key, sizeof key, "%g,%g,%g,%g,%g|%g,%g,%g,%g,%d|%g", box.w, box.h, radius, fx, fy, s.dx, s.dy, s.blur,
                  s.spread, int(s.inset), scale);
    auto it = masks_.find(key);
    if (it == masks_.end()) {
      Rect local{fx / scale, fy / scale, box.w, box.h};
      it = masks_.emplace(key, Entry{renderShadowMask(local, radius, s, scale), frame_}).first;
    }
    it->second.frame = frame_;
    return {&it->second.mask, int(ox), int(oy), &it->first};
  }
  void endFrame() {
    for (auto it = masks_.begin(); it != masks_.end();)
      it = it->second.frame + 1 < frame_ ? masks_.erase(it) : std::next(it);
    frame_++;
  }

 private:
  struct Entry {
    ShadowMask mask;
    uint64_t frame;
  };
  std::unordered_map<std::string, Entry> masks_;
  uint64_t frame_ = 0;
};

}  // namespace toolkit

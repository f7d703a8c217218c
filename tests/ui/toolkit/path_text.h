// Paths as short text ("M1,2 L3,4 C… Z"), coordinates rounded to 1/1000, so
// that tests compare whole outlines at once.
#pragma once

#include <cmath>
#include <string>

#include "base/strings.h"
#include "ui/toolkit/path.h"

namespace toolkit {

inline std::string pointText(Point p) {
  auto round = [](float v) { return std::round(double(v) * 1000) / 1000 + 0.0; };  // + 0.0 turns -0 into 0
  return base::sprintf("%g,%g", round(p.x), round(p.y));
}

inline std::string pathText(const Path& path) {
  std::string out;
  for (const PathCommand& c : path.commands()) {
    if (!out.empty()) out += ' ';
    switch (c.kind) {
      case PathCommand::Kind::kMoveTo: out += "M" + pointText(c.p[0]); break;
      case PathCommand::Kind::kLineTo: out += "L" + pointText(c.p[0]); break;
      case PathCommand::Kind::kCubicTo:
        out += "C" + pointText(c.p[0]) + " " + pointText(c.p[1]) + " " + pointText(c.p[2]);
        break;
      case PathCommand::Kind::kClose: out += "Z"; break;
    }
  }
  return out;
}

struct Bounds {
  float left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
  void add(Point p) {
    left = std::fmin(left, p.x);
    right = std::fmax(right, p.x);
    top = std::fmin(top, p.y);
    bottom = std::fmax(bottom, p.y);
  }
};

// The extent of the outline, each cubic sampled finely enough to be off by
// well under a hundredth of a unit at icon sizes.
inline Bounds pathBounds(const Path& path) {
  Bounds b;
  Point at;
  for (const PathCommand& c : path.commands()) {
    switch (c.kind) {
      case PathCommand::Kind::kMoveTo:
      case PathCommand::Kind::kLineTo:
        at = c.p[0];
        b.add(at);
        break;
      case PathCommand::Kind::kCubicTo: {
        Point p0 = at;
        auto eval = [&](double t) {
          double u = 1 - t;
          auto f = [&](float a, float b1, float c1, float d) {
            return float(u * u * u * a + 3 * u * u * t * b1 + 3 * u * t * t * c1 + t * t * t * d);
          };
          return Point{f(p0.x, c.p[0].x, c.p[1].x, c.p[2].x), f(p0.y, c.p[0].y, c.p[1].y, c.p[2].y)};
        };
        for (int i = 1; i <= 64; ++i) b.add(eval(i / 64.0));
        at = c.p[2];
        break;
      }
      case PathCommand::Kind::kClose: break;
    }
  }
  return b;
}

}  // namespace toolkit

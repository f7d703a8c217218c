// A small SVG subset, enough for line icons drawn as outlines:
//
// - one <svg> root with viewBox, fill="none", stroke ("currentColor" or
//   "none"), stroke-width, stroke-linecap and stroke-linejoin; width, height
//   and version are accepted and ignored;
// - shape children: path (every command, absolute and relative, smooth
//   curves, quadratics and elliptical arcs), circle, ellipse, rect (with rx
//   and ry), line, polyline and polygon;
// - comments and an XML declaration.
//
// Everything becomes one Path of lines and cubic curves in view-box units.
// Left out on purpose, and rejected with an error that names them: filled
// shapes, colours other than currentColor, per-shape styles, groups,
// transforms, CSS, units and entity references. Input that the subset cannot
// represent exactly is an error rather than a guess.
#pragma once

#include <string_view>

#include "base/result.h"
#include "ui/toolkit/path.h"

namespace toolkit {

enum class LineCap { kButt, kRound, kSquare };
enum class LineJoin { kMiter, kRound, kBevel };

struct ViewBox {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
};

struct SvgStroke {
  // Stroked in the colour of the element that shows the picture; false for
  // stroke="none" (SVG's default), which draws nothing.
  bool currentColor = false;
  float width = 1;  // in view-box units
  LineCap cap = LineCap::kButt;
  LineJoin join = LineJoin::kMiter;
};

struct SvgImage {
  ViewBox viewBox;
  SvgStroke stroke;
  Path path;
};

// Parses a whole document. Errors start with "svg: ".
base::Result<SvgImage> parseSvg(std::string_view text);

// Parses the value of a path's d attribute. Errors start with "svg: path data".
base::Result<Path> parsePathData(std::string_view data);

}  // namespace toolkit

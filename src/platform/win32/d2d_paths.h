// Icon paths (toolkit::Path, in a 24-unit box) as Direct2D path geometries,
// kept per canvas by what they draw, and the round caps drawn by hand where
// this Direct2D ends strokes flat (Wine 8).
#pragma once

#include <d2d1.h>
#include <wrl/client.h>

#include <cstdint>
#include <string>
#include <unordered_map>

#include "ui/toolkit/draw.h"

namespace platform::win32 {

class PathCache {
 public:
  struct Geometry {
    Microsoft::WRL::ComPtr<ID2D1PathGeometry> stroke;
    Microsoft::WRL::ComPtr<ID2D1PathGeometry> caps;  // the hand-made round caps; may be empty
  };
  // The geometry of the path command `c` stroked `width` wide, in its box's
  // own coordinates (origin at the box's corner: placed by a translation).
  // `roundCaps`: this Direct2D draws round caps itself. Null when Direct2D
  // refuses.
  const Geometry* get(ID2D1Factory* factory, const toolkit::DrawCommand& c, float width, bool roundCaps,
                      uint64_t frame);
  // Drops the geometries not used in the previous frame or this one.
  void endFrame(uint64_t frame);

 private:
  // By the path's commands, its box's size and the stroke width: Wine's
  // d2d1 takes long to close a sink with curves, far too long for every frame.
  struct Cached {
    Geometry geometry;
    uint64_t frame;
  };
  std::unordered_map<std::string, Cached> paths_;
};

}  // namespace platform::win32

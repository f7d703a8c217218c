// What changed between two frames' draw lists, as a few rectangles: a
// backend that keeps the previous frame redraws only inside them. Commands
// are matched in order (a longest common subsequence), each under its
// enclosing clips, so a pixel outside every rectangle is touched by the same
// commands, in the same order, in both frames.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "ui/toolkit/draw.h"

namespace toolkit {

// A box holding every pixel `c` may touch, clips aside. Text has no box of
// its own: `text` gives its laid-out box (the backend knows its metrics).
Rect inkBounds(const DrawCommand& c, const std::function<Rect(const DrawCommand&)>& text);

struct Damage {
  bool all = false;         // redraw everything: too many changes to tell apart
  std::vector<Rect> rects;  // otherwise these, disjoint-ish; none: nothing changed
};

// The rectangles to redraw to turn `before` into `after`: the clipped ink
// boxes of the commands one list has and the other lacks, merged down to at
// most `maxRects`. `ink` is inkBounds with the backend's text box.
// `clipMode`, when given, tells how the backend draws the clip pushed at
// (list, index): a clip drawn another way changes what it holds.
using ClipMode = std::function<uint8_t(std::span<const DrawCommand> list, size_t index)>;
Damage damage(std::span<const DrawCommand> before, std::span<const DrawCommand> after,
              const std::function<Rect(const DrawCommand&)>& ink, size_t maxRects = 4, const ClipMode& clipMode = {});

// Whether a clip of `clip` rounded by `radius` is, inside `box`, the same as
// its plain rectangle: `box` reaches none of the corner squares, the only
// place the rounding cuts.
bool missesCorners(const Rect& clip, float radius, const Rect& box);
// Whether every command the clip pushed at `at` holds (up to its pop, each
// under the clips nested in it) keeps its ink out of the clip's rounded
// corners, so that its plain rectangle clips them alike.
bool cornersUntouched(std::span<const DrawCommand> commands, size_t at,
                      const std::function<Rect(const DrawCommand&)>& ink);

// Whether drawing `c` leaves every pixel of `box` as it was: a command in a
// fully transparent colour, or a border whose stroke runs around the box.
bool leavesUntouched(const DrawCommand& c, const Rect& box);

// The smallest rectangle holding both (an empty one counts as nothing).
Rect unite(const Rect& a, const Rect& b);
inline bool overlaps(const Rect& a, const Rect& b) {
  return a.x < b.right() && b.x < a.right() && a.y < b.bottom() && b.y < a.bottom();
}

}  // namespace toolkit

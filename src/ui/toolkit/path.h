// Vector outlines in a 2-D user space: what the icon parser produces and
// every canvas strokes. Arcs and circles arrive already as cubic curves.
#pragma once

#include <vector>

namespace toolkit {

struct Point {
  float x = 0;
  float y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct PathCommand {
  enum class Kind { kMoveTo, kLineTo, kCubicTo, kClose };
  Kind kind;
  // MoveTo/LineTo use p[0]; CubicTo uses control points p[0], p[1] and end p[2].
  Point p[3];
};

class Path {
 public:
  void moveTo(Point p) { commands_.push_back({PathCommand::Kind::kMoveTo, {p, {}, {}}}); }
  void lineTo(Point p) { commands_.push_back({PathCommand::Kind::kLineTo, {p, {}, {}}}); }
  void cubicTo(Point c1, Point c2, Point end) { commands_.push_back({PathCommand::Kind::kCubicTo, {c1, c2, end}}); }
  void close() { commands_.push_back({PathCommand::Kind::kClose, {}}); }

  const std::vector<PathCommand>& commands() const { return commands_; }
  bool empty() const { return commands_.empty(); }

 private:
  std::vector<PathCommand> commands_;
};

}  // namespace toolkit

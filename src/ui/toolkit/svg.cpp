/*
 * Parses a small subset of SVG, enough for stroked icons, into one Path plus stroke settings.
 * parseSvg pulls tags from the XML reader one at a time, takes the view box and stroke settings
 * from the root, then has each shape element append its outline to one shared path builder;
 * parsePathData sends bare path text through the same path code. Coordinates are computed in
 * double and narrowed to float when a command is stored. The first error ends the parse, so a
 * caller gets a whole result or an error. Tags and attributes are views into the input, which must
 * stay alive during the parse.
 */
#include "ui/toolkit/svg.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "base/strings.h"

namespace toolkit {
namespace {

using base::errorf;

// Larger magnitudes are no icon coordinates; the bound keeps every sum of
// relative coordinates finite in single precision.
constexpr double kMaxMagnitude = 1e9;
// Control-point distance of a cubic quarter circle of radius 1.
constexpr double kQuarterArc = 0.5522847498307936;

// Independent of the locale, unlike the <cctype> functions, which also need their argument in the
// range of unsigned char.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// ---- Number lists (path data, points, viewBox) ------------------------------

class NumberScanner {
 public:
  explicit NumberScanner(std::string_view text) : text_(text) {}

  size_t pos() const { return pos_; }
  bool atEnd() const { return pos_ >= text_.size(); }
  // Does not check the bounds: call it only when atEnd() is false.
  char peek() const { return text_[pos_]; }
  void advance() { ++pos_; }
  void skipSpace() {
    while (!atEnd() && isSpace(peek())) ++pos_;
  }
  // Whitespace with at most one comma in it.
  void skipSeparator() {
    skipSpace();
    // Takes one comma at most. In "1,,2" the second comma stays in place and makes the next
    // number() fail.
    if (!atEnd() && peek() == ',') {
      ++pos_;
      skipSpace();
    }
  }

  // Looks ahead without moving: an optional sign, an optional dot, then a digit, so "-.5" counts
  // and a lone "-" or "." does not. The path parser uses it to tell another argument set from the
  // next command letter.
  bool startsNumber() const {
    size_t i = pos_;
    if (i < text_.size() && (text_[i] == '+' || text_[i] == '-')) ++i;
    if (i < text_.size() && text_[i] == '.') ++i;
    return i < text_.size() && isDigit(text_[i]);
  }

  // A number and the separator after it. Errors name the offset.
  base::Result<double> number(std::string_view what) {
    // i runs ahead while pos_ stays at the start of the number, so the errors below report where
    // the number began and a failed read consumes nothing.
    size_t i = pos_;
    const size_t n = text_.size();
    bool negative = false;
    // The sign is taken off by hand because std::from_chars does not accept a leading plus; it is
    // put back in the return statement.
    if (i < n && (text_[i] == '+' || text_[i] == '-')) negative = text_[i++] == '-';
    const size_t mantissa = i;
    size_t digits = 0;
    while (i < n && isDigit(text_[i])) ++i, ++digits;
    // Only one dot belongs to a number, so the compact form "1.5.5" reads as 1.5 followed by .5.
    if (i < n && text_[i] == '.') {
      ++i;
      while (i < n && isDigit(text_[i])) ++i, ++digits;
    }
    if (digits == 0) {
      return errorf("svg: %.*s: expected a number at offset %d", int(what.size()), what.data(), int(pos_));
    }
    // The exponent is taken only when a digit follows. In "1em" the number ends after the 1 and
    // the "em" is left for the caller to reject.
    if (i < n && (text_[i] == 'e' || text_[i] == 'E')) {
      size_t j = i + 1;
      if (j < n && (text_[j] == '+' || text_[j] == '-')) ++j;
      if (j < n && isDigit(text_[j])) {
        i = j;
        while (i < n && isDigit(text_[i])) ++i;
      }
    }
    double value = 0;
    auto [end, ec] = std::from_chars(text_.data() + mantissa, text_.data() + i, value);
    if (ec != std::errc() || end != text_.data() + i) value = HUGE_VAL;  // out of range
    if (!std::isfinite(value) || std::fabs(value) > kMaxMagnitude) {
      return errorf("svg: %.*s: number out of range at offset %d", int(what.size()), what.data(), int(pos_));
    }
    pos_ = i;
    // Eating the separator here leaves the scanner on the next number, on a command letter or at
    // the end, which is what the loops of the callers test for.
    skipSeparator();
    return negative ? -value : value;
  }

  // An arc flag: a single 0 or 1, which needs no separator after it.
  base::Result<bool> flag(std::string_view what) {
    if (atEnd() || (peek() != '0' && peek() != '1')) {
      return errorf("svg: %.*s: expected a flag (0 or 1) at offset %d", int(what.size()), what.data(), int(pos_));
    }
    bool value = peek() == '1';
    // Moves by exactly one character, so flags may be packed: "0110" reads as flag 0, flag 1, then
    // the number 10.
    ++pos_;
    skipSeparator();
    return value;
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

// ---- Building paths ---------------------------------------------------------

struct Vec {
  // Double precision for the arithmetic; toPoint narrows to float only when a command is stored,
  // so rounding does not build up over long runs of relative commands.
  double x = 0;
  double y = 0;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
Vec operator*(double k, Vec a) { return {k * a.x, k * a.y}; }

Point toPoint(Vec v) { return {static_cast<float>(v.x), static_cast<float>(v.y)}; }

// Keeps the pen state that relative and smooth commands refer to.
class PathBuilder {
 public:
  Path& path() { return path_; }
  Vec current() const { return current_; }

  void moveTo(Vec p) {
    path_.moveTo(toPoint(p));
    // start_ is where a later close() returns to. Clearing reopen_ matters after a close: this
    // move already starts the new subpath, so no second one must be inserted.
    current_ = start_ = p;
    reopen_ = false;
    clearControls();
  }
  void lineTo(Vec p) {
    reopenIfClosed();
    path_.lineTo(toPoint(p));
    current_ = p;
    clearControls();
  }
  void cubicTo(Vec c1, Vec c2, Vec end) {
    reopenIfClosed();
    path_.cubicTo(toPoint(c1), toPoint(c2), toPoint(end));
    current_ = end;
    clearControls();
    // Has to come after clearControls(), which would wipe it. A smooth cubic that follows mirrors
    // this point.
    lastCubic_ = c2;
  }
  void quadTo(Vec q, Vec end) {
    // A quadratic curve is exactly a cubic whose control points lie two thirds of the way from
    // each end to q. From (0,0) with q (3,3) to (6,0) they are (2,2) and (4,2).
    Vec from = current_;
    cubicTo(from + (2.0 / 3.0) * (q - from), end + (2.0 / 3.0) * (q - end), end);
    // cubicTo() has just remembered its own control point. It is replaced by q, since a smooth
    // quadratic must mirror q, and a smooth cubic after a quadratic starts at the current point.
    lastCubic_.reset();
    lastQuad_ = q;
  }
  void close() {
    path_.close();
    // The pen goes back to the start of the subpath, so relative commands after a close are
    // measured from there.
    current_ = start_;
    reopen_ = true;
    clearControls();
  }

  // The first control point of a smooth curve: the previous curve's last
  // control point mirrored about the current point, or the current point.
  Vec smoothCubic() const { return lastCubic_ ? 2.0 * current_ - *lastCubic_ : current_; }
  Vec smoothQuad() const { return lastQuad_ ? 2.0 * current_ - *lastQuad_ : current_; }

  void arcTo(double rx, double ry, double rotationDegrees, bool large, bool sweep, Vec end);

 private:
  // A drawing command right after a close starts a new subpath at the closed
  // one's start; canvases get that move spelled out.
  void reopenIfClosed() {
    // lineTo() and cubicTo() call this before they store anything. Quadratics and arcs draw
    // through those two and so need no call of their own.
    if (!reopen_) return;
    path_.moveTo(toPoint(start_));
    reopen_ = false;
  }
  void clearControls() {
    lastCubic_.reset();
    lastQuad_.reset();
  }

  Path path_;
  Vec current_;
  Vec start_;
  bool reopen_ = false;
  std::optional<Vec> lastCubic_;
  std::optional<Vec> lastQuad_;
};

// The endpoint-to-centre conversion of the SVG implementation notes, then one
// cubic per quarter turn or less.
void PathBuilder::arcTo(double rx, double ry, double rotationDegrees, bool large, bool sweep, Vec end) {
  const Vec from = current_;
  if (from.x == end.x && from.y == end.y) return;  // omitted, as SVG says
  rx = std::fabs(rx);
  ry = std::fabs(ry);
  if (rx == 0 || ry == 0) {
    lineTo(end);
    return;
  }
  // fmod brings large angles into one turn before the conversion to radians, which keeps sine and
  // cosine accurate.
  const double phi = std::fmod(rotationDegrees, 360.0) * std::numbers::pi / 180.0;
  const double cosPhi = std::cos(phi), sinPhi = std::sin(phi);
  const double dx = (from.x - end.x) / 2, dy = (from.y - end.y) / 2;
  // Half the chord, turned into the ellipse's own axes. With the chord's midpoint as origin, the
  // arc starts at (x1, y1) and ends at (-x1, -y1); the centre and angle formulas below rely on
  // that.
  const double x1 = cosPhi * dx + sinPhi * dy;
  const double y1 = -sinPhi * dx + cosPhi * dy;

  // Radii too small to reach the end point grow until they just do.
  const double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
  // With radii of 1 and an end point 4 away, lambda is 4, so both radii double to 2 and the arc is
  // a half turn. Scaling both alike keeps the shape of the ellipse.
  if (lambda > 1) {
    const double s = std::sqrt(lambda);
    rx *= s;
    ry *= s;
  }
  const double rx2 = rx * rx, ry2 = ry * ry;
  const double denominator = rx2 * y1 * y1 + ry2 * x1 * x1;
  double factor = denominator > 0 ? (rx2 * ry2 - denominator) / denominator : 0;
  // When the radii were just grown, the centre lies on the chord's midpoint and the true value is
  // 0. Rounding can make it slightly negative, and the max() keeps the square root from giving
  // NaN.
  factor = std::sqrt(std::max(0.0, factor));
  // Two ellipses of these radii pass through both points, with centres on opposite sides of the
  // chord. The two flags together select one, and the sign picks its side.
  if (large == sweep) factor = -factor;
  const double cx1 = factor * rx * y1 / ry;
  const double cy1 = -factor * ry * x1 / rx;
  const Vec centre{cosPhi * cx1 - sinPhi * cy1 + (from.x + end.x) / 2,
                   sinPhi * cx1 + cosPhi * cy1 + (from.y + end.y) / 2};

  // Signed angle from u to v, between -pi and pi, from the cross and dot products. The vectors
  // need not have unit length.
  auto angle = [](double ux, double uy, double vx, double vy) {
    return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
  };
  // Dividing by the radii maps the ellipse onto the unit circle, where theta is the angle of the
  // start point and delta the turn to the end point.
  const double theta = angle(1, 0, (x1 - cx1) / rx, (y1 - cy1) / ry);
  double delta = angle((x1 - cx1) / rx, (y1 - cy1) / ry, (-x1 - cx1) / rx, (-y1 - cy1) / ry);
  // atan2 gives the shorter way round, while the sweep flag fixes the direction: positive when
  // set, negative when not. A delta of pi/2 without sweep becomes -3/2 pi, the long way to the
  // same point.
  if (!sweep && delta > 0) delta -= 2 * std::numbers::pi;
  if (sweep && delta < 0) delta += 2 * std::numbers::pi;
  // Extremely small radii can underflow to zero when squared and leave infinities or NaN here. A
  // straight line still brings the pen to the end point with finite coordinates.
  if (!std::isfinite(theta) || !std::isfinite(delta) || !std::isfinite(centre.x) || !std::isfinite(centre.y)) {
    lineTo(end);
    return;
  }

  // A turn of 90 degrees takes one segment, 100 degrees two and 270 degrees three. The small
  // subtraction keeps an exact quarter turn from being split in two by rounding.
  int segments = static_cast<int>(std::ceil(std::fabs(delta) / (std::numbers::pi / 2) - 1e-9));
  segments = std::clamp(segments, 1, 4);
  const double step = delta / segments;
  // Control-point distance for an arc of this step on the unit circle; a quarter turn gives about
  // 0.5523, the same as kQuarterArc. It is negative for a negative step, which puts the control
  // points on the correct side.
  const double k = 4.0 / 3.0 * std::tan(step / 4);
  // Maps a unit-circle point back to user space: scale by the radii, rotate by phi, then shift to
  // the centre.
  auto onEllipse = [&](double x, double y) {
    return Vec{centre.x + rx * cosPhi * x - ry * sinPhi * y, centre.y + rx * sinPhi * x + ry * cosPhi * y};
  };
  double a = theta;
  for (int i = 0; i < segments; ++i) {
    const double b = a + step;
    const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
    // Both control points lie on the tangents at the segment's ends, forward from a and backward
    // from b, so neighbouring segments join smoothly.
    Vec c1 = onEllipse(ca - k * sa, sa + k * ca);
    Vec c2 = onEllipse(cb + k * sb, sb - k * cb);
    // The last segment ends exactly where the command says, free of drift.
    Vec to = i == segments - 1 ? end : onEllipse(cb, sb);
    cubicTo(c1, c2, to);
    a = b;
  }
}

// A closed ellipse of four quarter arcs, starting at its rightmost point.
void appendEllipse(PathBuilder& b, double cx, double cy, double rx, double ry) {
  const double kx = kQuarterArc * rx, ky = kQuarterArc * ry;
  b.moveTo({cx + rx, cy});
  b.cubicTo({cx + rx, cy + ky}, {cx + kx, cy + ry}, {cx, cy + ry});
  b.cubicTo({cx - kx, cy + ry}, {cx - rx, cy + ky}, {cx - rx, cy});
  b.cubicTo({cx - rx, cy - ky}, {cx - kx, cy - ry}, {cx, cy - ry});
  b.cubicTo({cx + kx, cy - ry}, {cx + rx, cy - ky}, {cx + rx, cy});
  // The last curve is already back at the start point; the close makes a line join there instead
  // of two line caps.
  b.close();
}

// Expects a positive size and radii of at most half of it, as parseShape ensures; larger radii
// would make the corners overlap. The rounded outline starts just after the top left corner and
// runs along the top edge first.
void appendRect(PathBuilder& b, double x, double y, double w, double h, double rx, double ry) {
  const double right = x + w, bottom = y + h;
  if (rx == 0 || ry == 0) {
    b.moveTo({x, y});
    b.lineTo({right, y});
    b.lineTo({right, bottom});
    b.lineTo({x, bottom});
    b.close();
    return;
  }
  const double kx = kQuarterArc * rx, ky = kQuarterArc * ry;
  // Straight edges vanish when the corners meet; they are left out then.
  auto edgeTo = [&b](Vec p) {
    // With a width of 10 and rx of 5, the top edge would run from x + 5 to x + 5 and is left out.
    // A zero-length line could otherwise upset the join between the two corner curves.
    Vec c = b.current();
    if (c.x != p.x || c.y != p.y) b.lineTo(p);
  };
  b.moveTo({x + rx, y});
  edgeTo({right - rx, y});
  b.cubicTo({right - rx + kx, y}, {right, y + ry - ky}, {right, y + ry});
  edgeTo({right, bottom - ry});
  b.cubicTo({right, bottom - ry + ky}, {right - rx + kx, bottom}, {right - rx, bottom});
  edgeTo({x + rx, bottom});
  b.cubicTo({x + rx - kx, bottom}, {x, bottom - ry + ky}, {x, bottom - ry});
  edgeTo({x, y + ry});
  b.cubicTo({x, y + ry - ky}, {x + rx - kx, y}, {x + rx, y});
  b.close();
}

// ---- Path data --------------------------------------------------------------

bool isCommand(char c) {
  switch (c) {
    case 'M':
    case 'm':
    case 'L':
    case 'l':
    case 'H':
    case 'h':
    case 'V':
    case 'v':
    case 'C':
    case 'c':
    case 'S':
    case 's':
    case 'Q':
    case 'q':
    case 'T':
    case 't':
    case 'A':
    case 'a':
    case 'Z':
    case 'z': return true;
    default: return false;
  }
}

// Appends the segments of `data` to b. Blank data is valid and adds nothing. On an error b keeps
// the segments read so far, so the caller must drop it, as both public functions do by returning
// the error.
base::Error parsePathInto(PathBuilder& b, std::string_view data) {
  constexpr std::string_view kWhat = "path data";
  NumberScanner s(data);
  s.skipSpace();
  if (s.atEnd()) return {};
  if (s.peek() != 'M' && s.peek() != 'm') {
    return errorf("svg: path data must begin with M or m, not '%c'", s.peek());
  }
  // Each round starts on a command letter, because the spaces and separators after the previous
  // arguments have already been consumed.
  while (!s.atEnd()) {
    const char command = s.peek();
    if (!isCommand(command)) {
      return errorf("svg: path data: unexpected '%c' at offset %d", command, int(s.pos()));
    }
    s.advance();
    s.skipSpace();
    // A close takes no arguments and so skips the argument loop. A number after it, as in "z 5",
    // is reported as an unexpected character in the next round.
    if (command == 'Z' || command == 'z') {
      b.close();
      continue;
    }
    // Lower-case letters come after upper-case ones in ASCII, and isCommand() has already ruled
    // out everything but command letters.
    const bool relative = command >= 'a';
    // Arguments repeat until the next command letter; each set is another
    // segment of the same kind (after a move, of lines).
    bool firstSet = true;
    // The body runs at least once, so a command without arguments, such as a lone "L", fails in
    // number() instead of being ignored.
    do {
      // Fixed once per set: all points of a relative curve are measured from where the pen stood
      // before that curve, and the next set from where it ended.
      const Vec origin = relative ? b.current() : Vec{};
      auto coordinate = [&]() -> base::Result<Vec> {
        double x = TRY(s.number(kWhat));
        double y = TRY(s.number(kWhat));
        return origin + Vec{x, y};
      };
      switch (command) {
        case 'M':
        case 'm': {
          Vec p = TRY(coordinate());
          if (firstSet) {
            b.moveTo(p);
          } else {
            // "M 1 1 5 1" moves to (1,1) and then draws a line to (5,1).
            b.lineTo(p);
          }
          break;
        }
        case 'L':
        case 'l': b.lineTo(TRY(coordinate())); break;
        case 'H':
        case 'h': {
          double x = TRY(s.number(kWhat));
          b.lineTo({relative ? b.current().x + x : x, b.current().y});
          break;
        }
        case 'V':
        case 'v': {
          double y = TRY(s.number(kWhat));
          b.lineTo({b.current().x, relative ? b.current().y + y : y});
          break;
        }
        case 'C':
        case 'c': {
          Vec c1 = TRY(coordinate());
          Vec c2 = TRY(coordinate());
          Vec end = TRY(coordinate());
          b.cubicTo(c1, c2, end);
          break;
        }
        case 'S':
        case 's': {
          // After a move, line, close or quadratic no cubic control point is remembered, and c1 is
          // the current point.
          Vec c1 = b.smoothCubic();
          Vec c2 = TRY(coordinate());
          Vec end = TRY(coordinate());
          b.cubicTo(c1, c2, end);
          break;
        }
        case 'Q':
        case 'q': {
          Vec q = TRY(coordinate());
          Vec end = TRY(coordinate());
          b.quadTo(q, end);
          break;
        }
        case 'T':
        case 't': {
          // quadTo() remembers this mirrored point in turn, so in a chain of T commands each one
          // mirrors the control point derived for the one before.
          Vec q = b.smoothQuad();
          b.quadTo(q, TRY(coordinate()));
          break;
        }
        case 'A':
        case 'a': {
          double rx = TRY(s.number(kWhat));
          double ry = TRY(s.number(kWhat));
          double rotation = TRY(s.number(kWhat));
          // The flags must go through flag(): number() would read packed flags such as "01" as a
          // single number.
          bool large = TRY(s.flag(kWhat));
          bool sweep = TRY(s.flag(kWhat));
          Vec end = TRY(coordinate());
          b.arcTo(rx, ry, rotation, large, sweep, end);
          break;
        }
      }
      firstSet = false;
    } while (s.startsNumber());
  }
  return {};
}

// ---- XML --------------------------------------------------------------------

struct Attribute {
  // Both are views into the parsed text and are valid only as long as it is. The value comes
  // without its quotes and is not decoded.
  std::string_view name;
  std::string_view value;
};

struct Tag {
  std::string_view name;
  // In document order and without duplicate names, which readTag() refuses, so a search by name
  // has one possible match.
  std::vector<Attribute> attributes;
  bool closing = false;      // </name>
  bool selfClosing = false;  // <name/>
};

bool isNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c) || c == '_' || c == ':' || c == '-' || c == '.';
}

// Reads the tags of a document that holds nothing but elements, comments and
// whitespace.
class XmlReader {
 public:
  explicit XmlReader(std::string_view text) : text_(text) {}

  // The next tag, or no tag at the end of the text.
  base::Result<std::optional<Tag>> next() {
    // Goes round again after each comment or declaration, so callers see tags only. On every
    // return with a tag, pos_ is just past its closing bracket.
    while (true) {
      while (pos_ < text_.size() && isSpace(text_[pos_])) ++pos_;
      if (pos_ >= text_.size()) return std::optional<Tag>();
      if (text_[pos_] != '<') return errorf("svg: unexpected text at offset %d", int(pos_));
      std::string_view rest = text_.substr(pos_);
      // Must be tested before the plain "<!" below, which matches the start of a comment too.
      if (rest.starts_with("<!--")) {
        TRY_ERR(skipPast("-->", "comment"));
      } else if (rest.starts_with("<?")) {
        TRY_ERR(skipPast("?>", "declaration"));
      } else if (rest.starts_with("<!")) {
        return errorf("svg: DOCTYPE and CDATA are not supported (offset %d)", int(pos_));
      } else {
        Tag tag = TRY(readTag());
        return std::optional<Tag>(std::move(tag));
      }
    }
  }

 private:
  base::Error skipPast(std::string_view end, const char* what) {
    // The search starts behind the two opening characters, so that in "<?>" the one question mark
    // does not count as both start and end of the declaration.
    size_t at = text_.find(end, pos_ + 2);
    if (at == std::string_view::npos) return errorf("svg: unterminated %s at offset %d", what, int(pos_));
    pos_ = at + end.size();
    return {};
  }

  std::string_view readName() {
    size_t start = pos_;
    while (pos_ < text_.size() && isNameChar(text_[pos_])) ++pos_;
    return text_.substr(start, pos_ - start);
  }
  void skipSpace() {
    while (pos_ < text_.size() && isSpace(text_[pos_])) ++pos_;
  }

  base::Result<Tag> readTag() {
    const size_t start = pos_;
    Tag tag;
    ++pos_;  // '<'
    if (pos_ < text_.size() && text_[pos_] == '/') {
      tag.closing = true;
      ++pos_;
    }
    tag.name = readName();
    if (tag.name.empty()) return errorf("svg: expected an element name at offset %d", int(pos_));
    while (true) {
      skipSpace();
      if (pos_ >= text_.size()) {
        return errorf("svg: unterminated tag <%.*s> at offset %d", int(tag.name.size()), tag.name.data(), int(start));
      }
      char c = text_[pos_];
      if (c == '>') {
        ++pos_;
        return tag;
      }
      // A slash that is not directly followed by the closing bracket falls through to readName(),
      // which finds no name and reports the slash. Closing tags never take this branch.
      if (c == '/' && !tag.closing && pos_ + 1 < text_.size() && text_[pos_ + 1] == '>') {
        pos_ += 2;
        tag.selfClosing = true;
        return tag;
      }
      if (tag.closing) return errorf("svg: unexpected '%c' in closing tag at offset %d", c, int(pos_));
      Attribute attribute;
      attribute.name = readName();
      if (attribute.name.empty()) return errorf("svg: unexpected '%c' in tag at offset %d", c, int(pos_));
      skipSpace();
      if (pos_ >= text_.size() || text_[pos_] != '=') {
        return errorf("svg: attribute \"%.*s\" needs a value (offset %d)", int(attribute.name.size()),
                      attribute.name.data(), int(pos_));
      }
      ++pos_;
      skipSpace();
      if (pos_ >= text_.size() || (text_[pos_] != '"' && text_[pos_] != '\'')) {
        return errorf("svg: expected a quoted value at offset %d", int(pos_));
      }
      // Only the quote that opened the value ends it, so the other kind may appear inside.
      const char quote = text_[pos_++];
      size_t end = text_.find(quote, pos_);
      if (end == std::string_view::npos) {
        return errorf("svg: unterminated attribute value at offset %d", int(pos_));
      }
      attribute.value = text_.substr(pos_, end - pos_);
      // Values are handed out as raw views of the text, with no place to put decoded characters,
      // so any ampersand is an error.
      if (attribute.value.find('&') != std::string_view::npos) {
        return errorf("svg: entity references are not supported (offset %d)", int(pos_));
      }
      pos_ = end + 1;
      for (const Attribute& earlier : tag.attributes) {
        if (earlier.name == attribute.name) {
          return errorf("svg: attribute \"%.*s\" given twice", int(attribute.name.size()), attribute.name.data());
        }
      }
      tag.attributes.push_back(attribute);
    }
  }

  std::string_view text_;
  size_t pos_ = 0;
};

// ---- Elements -----------------------------------------------------------------

std::string quoted(std::string_view s) { return base::sprintf("\"%.*s\"", int(s.size()), s.data()); }

// The attributes of one element, checked against the names it may carry.
class Attributes {
 public:
  // An attribute outside `allowed` is an error rather than ignored, so an icon that relies on,
  // say, a transform is refused instead of drawn wrongly.
  static base::Result<Attributes> of(const Tag& tag, std::initializer_list<std::string_view> allowed) {
    for (const Attribute& a : tag.attributes) {
      bool known = false;
      for (std::string_view name : allowed) known = known || a.name == name;
      if (!known) {
        return errorf("svg: <%.*s>: attribute %s is not supported", int(tag.name.size()), tag.name.data(),
                      quoted(a.name).c_str());
      }
    }
    return Attributes(tag);
  }

  std::optional<std::string_view> text(std::string_view name) const {
    for (const Attribute& a : tag_->attributes) {
      if (a.name == name) return a.value;
    }
    return std::nullopt;
  }

  // A plain number (no units); none when the attribute is absent.
  base::Result<std::optional<double>> number(std::string_view name) const {
    auto value = text(name);
    if (!value) return std::optional<double>();
    std::string what =
        base::sprintf("<%.*s> %.*s", int(tag_->name.size()), tag_->name.data(), int(name.size()), name.data());
    NumberScanner s(*value);
    s.skipSpace();
    double v = TRY(s.number(what));
    // Whatever number() did not consume is not part of a plain number: "12px" stops at the "p" and
    // is refused.
    if (!s.atEnd()) {
      return errorf("svg: %s: %s is not a plain number", what.c_str(), quoted(*value).c_str());
    }
    return std::optional<double>(v);
  }
  // The same, with `fallback` for an absent attribute.
  base::Result<double> number(std::string_view name, double fallback) const {
    std::optional<double> v = TRY(number(name));
    return v.value_or(fallback);
  }
  // A length that may not be negative.
  base::Result<std::optional<double>> length(std::string_view name) const {
    std::optional<double> v = TRY(number(name));
    if (v && *v < 0) {
      return errorf("svg: <%.*s>: %.*s must not be negative", int(tag_->name.size()), tag_->name.data(),
                    int(name.size()), name.data());
    }
    return v;
  }

 private:
  explicit Attributes(const Tag& tag) : tag_(&tag) {}
  // Not owned: the tag must outlive this object.
  const Tag* tag_;
};

// Reads numbers to the end of the text. Each number() call either moves forward or fails, so the
// loop ends; blank text gives an empty list, and the callers check the count.
base::Result<std::vector<double>> numberList(std::string_view text, std::string_view what) {
  std::vector<double> values;
  NumberScanner s(text);
  s.skipSeparator();
  while (!s.atEnd()) values.push_back(TRY(s.number(what)));
  return values;
}

base::Error parseRoot(const Tag& tag, SvgImage& image) {
  // width, height and version are accepted but not read; the size comes from the viewBox alone.
  auto attrs = TRY(Attributes::of(tag, {"xmlns", "version", "width", "height", "viewBox", "fill", "stroke",
                                        "stroke-width", "stroke-linecap", "stroke-linejoin"}));
  if (auto ns = attrs.text("xmlns"); ns && *ns != "http://www.w3.org/2000/svg") {
    return errorf("svg: unknown namespace %s", quoted(*ns).c_str());
  }
  auto viewBox = attrs.text("viewBox");
  if (!viewBox) return errorf("svg: the root element needs a viewBox");
  std::vector<double> box = TRY(numberList(*viewBox, "viewBox"));
  // Checked as stored: a size too small for a float rounds to zero. (The
  // scanner already refuses magnitudes a float cannot hold.)
  const bool sized = box.size() == 4;
  if (sized) image.viewBox = {float(box[0]), float(box[1]), float(box[2]), float(box[3])};
  // Written as "not greater than zero" so that zero and negative sizes are both refused. A width
  // of 1e-60 is positive as a double but zero in the stored float, and fails here.
  if (!sized || !(image.viewBox.width > 0) || !(image.viewBox.height > 0)) {
    return errorf("svg: viewBox %s is not \"x y width height\" with a positive size", quoted(*viewBox).c_str());
  }

  // A missing fill compares unequal as well and is refused like any other value, because SVG fills
  // shapes with black by default.
  if (attrs.text("fill") != std::optional<std::string_view>("none")) {
    return errorf("svg: filled shapes are not supported; the root needs fill=\"none\"");
  }
  if (auto stroke = attrs.text("stroke")) {
    if (*stroke == "currentColor") {
      image.stroke.currentColor = true;
    } else if (*stroke != "none") {
      return errorf("svg: stroke %s is not supported; use currentColor", quoted(*stroke).c_str());
    }
  }
  // As with the cap and join below, an absent attribute leaves the value that SvgImage started
  // with.
  std::optional<double> width = TRY(attrs.length("stroke-width"));
  if (width) image.stroke.width = float(*width);
  if (auto cap = attrs.text("stroke-linecap")) {
    if (*cap == "butt") {
      image.stroke.cap = LineCap::kButt;
    } else if (*cap == "round") {
      image.stroke.cap = LineCap::kRound;
    } else if (*cap == "square") {
      image.stroke.cap = LineCap::kSquare;
    } else {
      return errorf("svg: stroke-linecap %s is not supported", quoted(*cap).c_str());
    }
  }
  if (auto join = attrs.text("stroke-linejoin")) {
    if (*join == "miter") {
      image.stroke.join = LineJoin::kMiter;
    } else if (*join == "round") {
      image.stroke.join = LineJoin::kRound;
    } else if (*join == "bevel") {
      image.stroke.join = LineJoin::kBevel;
    } else {
      return errorf("svg: stroke-linejoin %s is not supported", quoted(*join).c_str());
    }
  }
  return {};
}

// rx and ry of a rect or ellipse: one given stands for both.
base::Error radii(const Attributes& attrs, double& rx, double& ry) {
  std::optional<double> x = TRY(attrs.length("rx"));
  std::optional<double> y = TRY(attrs.length("ry"));
  // Only an absent radius copies the other. rx="3" alone gives 3 and 3, while rx="3" with ry="0"
  // keeps the zero, which makes a rect's corners square.
  rx = x ? *x : y.value_or(0);
  ry = y ? *y : x.value_or(0);
  return {};
}

// Appends the outline of one element to b. Attributes are checked even when the shape turns out
// empty, so a circle of radius 0 draws nothing but still fails on an unknown attribute. Grouping
// elements end up in the error at the bottom.
base::Error parseShape(const Tag& tag, PathBuilder& b) {
  const std::string_view name = tag.name;
  if (name == "path") {
    auto attrs = TRY(Attributes::of(tag, {"d"}));
    return parsePathInto(b, attrs.text("d").value_or(""));
  }
  if (name == "circle") {
    auto attrs = TRY(Attributes::of(tag, {"cx", "cy", "r"}));
    double cx = TRY(attrs.number("cx", 0));
    double cy = TRY(attrs.number("cy", 0));
    double r = TRY(attrs.length("r")).value_or(0);
    if (r > 0) appendEllipse(b, cx, cy, r, r);
    return {};
  }
  if (name == "ellipse") {
    auto attrs = TRY(Attributes::of(tag, {"cx", "cy", "rx", "ry"}));
    double cx = TRY(attrs.number("cx", 0));
    double cy = TRY(attrs.number("cy", 0));
    double rx = 0, ry = 0;
    TRY_ERR(radii(attrs, rx, ry));
    if (rx > 0 && ry > 0) appendEllipse(b, cx, cy, rx, ry);
    return {};
  }
  if (name == "rect") {
    auto attrs = TRY(Attributes::of(tag, {"x", "y", "width", "height", "rx", "ry"}));
    double x = TRY(attrs.number("x", 0));
    double y = TRY(attrs.number("y", 0));
    double w = TRY(attrs.length("width")).value_or(0);
    double h = TRY(attrs.length("height")).value_or(0);
    double rx = 0, ry = 0;
    TRY_ERR(radii(attrs, rx, ry));
    // The limit is applied after radii() has filled in a missing radius: rx="8" alone on a 10 x 4
    // rect stands for 8 and 8 and becomes 5 and 2.
    if (w > 0 && h > 0) appendRect(b, x, y, w, h, std::min(rx, w / 2), std::min(ry, h / 2));
    return {};
  }
  if (name == "line") {
    auto attrs = TRY(Attributes::of(tag, {"x1", "y1", "x2", "y2"}));
    double x1 = TRY(attrs.number("x1", 0));
    double y1 = TRY(attrs.number("y1", 0));
    double x2 = TRY(attrs.number("x2", 0));
    double y2 = TRY(attrs.number("y2", 0));
    b.moveTo({x1, y1});
    b.lineTo({x2, y2});
    return {};
  }
  if (name == "polyline" || name == "polygon") {
    auto attrs = TRY(Attributes::of(tag, {"points"}));
    std::string what = base::sprintf("<%.*s> points", int(name.size()), name.data());
    std::vector<double> v = TRY(numberList(attrs.text("points").value_or(""), what));
    if (v.size() % 2 != 0) return errorf("svg: %s: an odd count of numbers", what.c_str());
    if (v.size() < 4) return {};  // a single point draws nothing
    b.moveTo({v[0], v[1]});
    for (size_t i = 2; i < v.size(); i += 2) b.lineTo({v[i], v[i + 1]});
    // The only difference between the two: a polygon gets its last edge from the close, a polyline
    // stays open.
    if (name == "polygon") b.close();
    return {};
  }
  return errorf("svg: element <%.*s> is not supported", int(name.size()), name.data());
}

// Looks at the stored floats, after narrowing. Point slots that a command does not use hold zeros
// and pass, so all three can be checked whatever the kind.
base::Error checkFinite(const Path& path) {
  for (const PathCommand& c : path.commands()) {
    for (const Point& p : c.p) {
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) return errorf("svg: coordinates out of range");
    }
  }
  return {};
}

}  // namespace

base::Result<Path> parsePathData(std::string_view data) {
  PathBuilder b;
  TRY_ERR(parsePathInto(b, data));
  TRY_ERR(checkFinite(b.path()));
  return std::move(b.path());
}

base::Result<SvgImage> parseSvg(std::string_view text) {
  XmlReader reader(text);
  std::optional<Tag> root = TRY(reader.next());
  // Comments and declarations before the root have been skipped by the reader. An empty document
  // gives no tag and fails here as well.
  if (!root || root->closing || root->name != "svg") return errorf("svg: the document must start with <svg>");
  SvgImage image;
  TRY_ERR(parseRoot(*root, image));

  PathBuilder b;
  // A self-closing root is valid and gives an image with an empty path.
  bool open = !root->selfClosing;
  while (open) {
    std::optional<Tag> tag = TRY(reader.next());
    if (!tag) return errorf("svg: missing </svg>");
    if (tag->closing) {
      // The closing tag of a shape is consumed together with the shape below, so one that turns up
      // here has no opening partner.
      if (tag->name != "svg") return errorf("svg: unexpected </%.*s>", int(tag->name.size()), tag->name.data());
      open = false;
      continue;
    }
    TRY_ERR(parseShape(*tag, b));
    if (!tag->selfClosing) {
      // The long form of a shape must be followed at once by its own closing tag, which rules out
      // child elements. Comments and whitespace between the two are fine, since the reader skips
      // them.
      std::optional<Tag> end = TRY(reader.next());
      if (!end || !end->closing || end->name != tag->name) {
        return errorf("svg: <%.*s> must be empty and closed", int(tag->name.size()), tag->name.data());
      }
    }
  }
  // Reads on to the end of the text: trailing whitespace and comments pass, stray text fails
  // inside next(), and a further tag is refused below.
  std::optional<Tag> after = TRY(reader.next());
  if (after) return errorf("svg: content after </svg>");
  // One check covers the outlines of all elements, as they share a single builder.
  TRY_ERR(checkFinite(b.path()));
  image.path = std::move(b.path());
  return image;
}

}  // namespace toolkit

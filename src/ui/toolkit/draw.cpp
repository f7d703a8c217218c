/*
 * Turns draw commands into a byte string, so that two frames can be compared by comparing strings.
 * The put overloads append plain values as raw bytes and break structs and strings into their
 * parts. appendCommandKey runs one command through them in a fixed field order, and drawListKey
 * joins the results in list order.
 */
#include "ui/toolkit/draw.h"

#include <cstring>
#include <type_traits>

namespace toolkit {

namespace {

template <typename T>
void put(std::string& out, const T& v) {
  // Raw bytes are compared, not values, so 0.0f and -0.0f give different keys.
  static_assert(std::is_trivially_copyable_v<T>);
  char bytes[sizeof(T)];
  std::memcpy(bytes, &v, sizeof(T));
  out.append(bytes, sizeof(T));
}

// The length goes first so neighbouring strings cannot run together: "ab" then "c" differs from
// "a" then "bc".
void put(std::string& out, const std::string& s) {
  put(out, s.size());
  out.append(s);
}

void put(std::string& out, const Rect& r) { put(out, r.x), put(out, r.y), put(out, r.w), put(out, r.h); }
void put(std::string& out, const Point& p) { put(out, p.x), put(out, p.y); }
void put(std::string& out, const Color& c) { put(out, c.hex()); }

}  // namespace

void appendCommandKey(std::string& out, const DrawCommand& c) {
  put(out, uint8_t(c.kind));
  put(out, c.rect);
  put(out, c.radius);
  put(out, c.color);
  put(out, c.hasGradient);
  // A gradient left set while hasGradient is false does not affect the key.
  if (c.hasGradient) put(out, c.gradient.angle), put(out, c.gradient.from), put(out, c.gradient.to);
  put(out, c.width);
  put(out, c.from), put(out, c.to);
  put(out, c.shadow.dx), put(out, c.shadow.dy), put(out, c.shadow.blur), put(out, c.shadow.spread);
  put(out, c.shadow.color), put(out, c.shadow.inset);
  put(out, c.style.size), put(out, c.style.weight), put(out, c.style.letterSpacing);
  put(out, c.style.tabular), put(out, c.style.singleLine);
  put(out, c.style.family);
  put(out, c.text);
  // The path by what it holds: the caller may build another at the same address.
  const size_t n = c.path ? c.path->commands().size() : 0;
  // A null path and an empty one both write a count of 0.
  put(out, n);
  for (size_t i = 0; i < n; i++) {
    const PathCommand& pc = c.path->commands()[i];
    put(out, uint8_t(pc.kind));
    for (const Point& p : pc.p) put(out, p);
  }
}

std::string drawListKey(std::span<const DrawCommand> commands) {
  std::string out;
  out.reserve(commands.size() * 96);
  for (const DrawCommand& c : commands) appendCommandKey(out, c);
  return out;
}

}  // namespace toolkit

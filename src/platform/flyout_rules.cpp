/*
 * Works out where the flyout goes and turns raw wheel, character and key values into toolkit
 * input, with plain arithmetic and no system calls. Placement first finds the taskbar's edge, then
 * sets the flyout against the anchor on the side away from it, and last pushes the result back
 * onto the work area. The wheel and character converters carry a remainder or half a character
 * from one call to the next, so each input stream needs its own object and must be fed in order.
 */
#include "platform/flyout_rules.h"

#include <algorithm>
#include <cstdlib>

namespace platform {

namespace {

enum class Edge { kBottom, kTop, kLeft, kRight };

int right(const Bounds& b) { return b.x + b.width; }
int bottom(const Bounds& b) { return b.y + b.height; }

Edge taskbarEdge(const Bounds& anchor, const Display& display) {
  const Bounds& d = display.bounds;
  const Bounds& w = display.workArea;
  if (w.width <= 0 || w.height <= 0) return Edge::kBottom;  // nothing known: Windows' default
  const bool atBottom = bottom(w) < bottom(d);
  const bool atTop = w.y > d.y;
  const bool atLeft = w.x > d.x;
  const bool atRight = right(w) < right(d);
  // Adding the bools counts the edges where the work area falls short. On a 1920 x 1080 display
  // with a work area 1040 high from the top, only the bottom counts, and the answer is certain.
  if (atBottom + atTop + atLeft + atRight == 1) {
    if (atBottom) return Edge::kBottom;
    if (atTop) return Edge::kTop;
    return atLeft ? Edge::kLeft : Edge::kRight;
  }
  // Auto-hidden, or bars on several edges: the icon sits by its taskbar.
  const int cx = anchor.x + anchor.width / 2, cy = anchor.y + anchor.height / 2;
  struct Candidate {
    Edge edge;
    int distance;
  };
  // Bottom first: Windows' default wins a tie.
  const Candidate candidates[] = {{Edge::kBottom, std::abs(bottom(w) - cy)},
                                  {Edge::kTop, std::abs(cy - w.y)},
                                  {Edge::kLeft, std::abs(cx - w.x)},
                                  {Edge::kRight, std::abs(right(w) - cx)}};
  const Candidate* best = &candidates[0];
  for (const Candidate& c : candidates)
    if (c.distance < best->distance) best = &c;
  return best->edge;
}

}  // namespace

Bounds keepOn(const Bounds& b, const Bounds& area) {
  // An unknown work area constrains nothing.
  if (area.width <= 0 || area.height <= 0) return b;
  Bounds out = b;
  // The far edge is applied first and the near edge last, so the near one wins when the box is too
  // large. On an area from 0 to 1920, a box 360 wide at 1800 moves to 1560; one 2000 wide gets
  // -80, then 0.
  out.x = std::max(std::min(out.x, right(area) - out.width), area.x);
  out.y = std::max(std::min(out.y, bottom(area) - out.height), area.y);
  return out;
}

Bounds placeFlyout(const Bounds& anchor, const Display& display, int width, int height) {
  const int cx = anchor.x + anchor.width / 2, cy = anchor.y + anchor.height / 2;
  Bounds b{0, 0, width, height};
  switch (taskbarEdge(anchor, display)) {
    case Edge::kBottom:
      b.x = cx - width / 2;
      b.y = anchor.y - height;
      break;
    case Edge::kTop:
      b.x = cx - width / 2;
      b.y = bottom(anchor);
      break;
    case Edge::kLeft:
      b.x = right(anchor);
      b.y = cy - height / 2;
      break;
    case Edge::kRight:
      b.x = anchor.x - width;
      b.y = cy - height / 2;
      break;
  }
  return keepOn(b, display.workArea);
}

// Three deltas of 50 return 0, 0 and -1, leaving 30 for later. Division truncates towards zero, so
// both directions behave alike: -150 gives one notch and leaves -30.
int WheelNotches::add(int delta) {
  if (delta == 0) return 0;
  // A turn back cancels what was gathered the other way.
  if ((rest_ > 0 && delta < 0) || (rest_ < 0 && delta > 0)) rest_ = 0;
  rest_ += delta;
  const int notches = rest_ / kDelta;
  rest_ -= notches * kDelta;
  return -notches;
}

std::string CharJoiner::add(uint16_t unit) {
  uint32_t cp = unit;
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    // A second high surrogate replaces the one that was waiting.
    high_ = unit;
    return {};
  }
  if (unit >= 0xDC00 && unit <= 0xDFFF) {
    if (!high_) return {};
    // Each half carries 10 bits above 0x10000: D83D and DE00 give 0x10000 + 0xF400 + 0x200 =
    // 0x1F600.
    cp = 0x10000 + ((uint32_t(high_) - 0xD800) << 10) + (unit - 0xDC00);
  }
  // Cleared for any unit that is not a high surrogate, so a stale half cannot join a later low
  // one.
  high_ = 0;
  if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) return {};
  std::string out;
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    // Three bytes carry 4, 6 and 6 bits: U+20AC becomes E2 82 AC.
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
  return out;
}

toolkit::Key keyFromVirtualKey(uint32_t vk) {
  using toolkit::Key;
  switch (vk) {
    case 0x08: return Key::kBackspace;  // VK_BACK
    case 0x09: return Key::kTab;
    case 0x0D: return Key::kEnter;  // VK_RETURN
    case 0x1B: return Key::kEscape;
    case 0x20: return Key::kSpace;
    case 0x21: return Key::kPageUp;    // VK_PRIOR
    case 0x22: return Key::kPageDown;  // VK_NEXT
    case 0x23: return Key::kEnd;
    case 0x24: return Key::kHome;
    case 0x25: return Key::kLeft;
    case 0x26: return Key::kUp;
    case 0x27: return Key::kRight;
    case 0x28: return Key::kDown;
    case 0x2E: return Key::kDelete;
    // Virtual-key codes of letters equal their uppercase ASCII codes, whether or not Shift is
    // held.
    case 'A': return Key::kA;
    case 'C': return Key::kC;
    case 'V': return Key::kV;
    case 'X': return Key::kX;
    default: return Key::kNone;
  }
}

}  // namespace platform

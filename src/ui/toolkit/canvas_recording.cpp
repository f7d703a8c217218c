/*
 * Measures text with arithmetic instead of fonts and turns draw commands into one-line strings for
 * tests to compare. fixedMetrics walks the text once, keeping the width of the current line and of
 * the widest so far, and looks ahead a word at a time when it has to wrap. RecordingCanvas::dump
 * runs describe over the commands of the latest draw.
 */
#include "ui/toolkit/canvas_recording.h"

#include <algorithm>

#include "base/strings.h"
#include "base/text.h"

namespace toolkit {

namespace {

float advance(char32_t cp, const TextStyle& st) { return (cp < 0x80 ? st.size / 2 : st.size) + st.letterSpacing; }

}  // namespace

TextMetrics fixedMetrics(std::string_view text, const TextStyle& st, float maxWidth) {
  // Empty text still measures one line high, because the count starts at 1.
  const float lineH = st.size * 1.25f;
  float widest = 0, line = 0;
  int lines = 1;
  size_t pos = 0;
  // Width of the word starting at `pos`, for wrapping at spaces.
  auto wordWidth = [&](size_t at) {
    float w = 0;
    while (at < text.size()) {
      size_t save = at;
      char32_t cp = base::decodeUtf8(text, at);
      if (cp == ' ' || cp == '\n') {
        at = save;
        break;
      }
      w += advance(cp, st);
    }
    return w;
  };
  bool wrap = maxWidth > 0 && !st.singleLine;
  while (pos < text.size()) {
    size_t start = pos;
    char32_t cp = base::decodeUtf8(text, pos);
    // In single-line style a newline is not a break; it falls through and advances like other
    // ASCII characters.
    if (cp == '\n' && !st.singleLine) {
      widest = std::max(widest, line);
      line = 0;
      lines++;
      continue;
    }
    float adv = advance(cp, st);
    if (wrap && line > 0) {
      // At size 10 an ASCII character is 5 wide. "ab cd" within 20 reaches 15 after the space;
      // "cd" needs 10 more, so it moves down, giving width 15 (the trailing space counts) and
      // height 25.
      bool startsWord = cp != ' ' && (start == 0 || text[start - 1] == ' ');
      float need = startsWord ? wordWidth(start) : adv;
      // The 0.01 slack keeps rounding in the sums from wrapping text that fits exactly. A word
      // wider than the line starts a new line and then breaks between characters.
      if (line + need > maxWidth + 0.01f && (startsWord || line + adv > maxWidth + 0.01f)) {
        widest = std::max(widest, line);
        line = 0;
        lines++;
        // A space that would overflow is dropped, so the next line does not begin with it.
        if (cp == ' ') continue;
      }
    }
    line += adv;
  }
  widest = std::max(widest, line);
  return {widest, lines * lineH};
}

std::string describe(const DrawCommand& c) {
  auto rect = [](const Rect& r) { return base::sprintf("%g,%g %gx%g", r.x, r.y, r.w, r.h); };
  auto col = [](Color k) { return base::sprintf("#%08x", k.hex()); };
  switch (c.kind) {
    case DrawCommand::Kind::kFill:
      if (c.hasGradient) {
        return base::sprintf("fill %s r%g gradient %g %s %s", rect(c.rect).c_str(), c.radius, c.gradient.angle,
                             col(c.gradient.from).c_str(), col(c.gradient.to).c_str());
      }
      return base::sprintf("fill %s r%g %s", rect(c.rect).c_str(), c.radius, col(c.color).c_str());
    case DrawCommand::Kind::kBorder:
      return base::sprintf("border %s r%g w%g %s", rect(c.rect).c_str(), c.radius, c.width, col(c.color).c_str());
    case DrawCommand::Kind::kShadow:
      return base::sprintf("shadow %s r%g %s %g,%g blur %g spread %g %s", rect(c.rect).c_str(), c.radius,
                           c.shadow.inset ? "inset" : "drop", c.shadow.dx, c.shadow.dy, c.shadow.blur, c.shadow.spread,
                           col(c.shadow.color).c_str());
    case DrawCommand::Kind::kLine:
      return base::sprintf("line %g,%g-%g,%g w%g %s", c.from.x, c.from.y, c.to.x, c.to.y, c.width,
                           col(c.color).c_str());
    case DrawCommand::Kind::kText:
      return base::sprintf("text %s \"%s\" %g/%d %s", rect(c.rect).c_str(), c.text.c_str(), c.style.size,
                           c.style.weight, col(c.color).c_str());
    case DrawCommand::Kind::kPath:
      return base::sprintf("path %s w%g %s", rect(c.rect).c_str(), c.width, col(c.color).c_str());
    case DrawCommand::Kind::kPushClip: return base::sprintf("clip %s r%g", rect(c.rect).c_str(), c.radius);
    case DrawCommand::Kind::kPopClip: return "unclip";
  }
  return "?";
}

std::string RecordingCanvas::dump() const {
  std::string out;
  for (const DrawCommand& c : recorded_) {
    out += describe(c);
    out += '\n';
  }
  return out;
}

}  // namespace toolkit

// The toolkit's own controls. Each is an ordinary element (or a few) whose
// look comes from the theme and whose bound value changes in the build that
// follows the user's input.
#include <algorithm>
#include <cmath>

#include "base/strings.h"
#include "base/text.h"
#include "ui/toolkit/context_impl.h"

namespace toolkit {

namespace {

// Spinner: dots on its circle and turns per second.
constexpr int kSpinnerDots = 8;
constexpr double kSpinnerTurnsPerSecond = 1.0;
// Longest wait between frames while a spinner is built. The leading dot moves every 1/8 s (eight
// dots, one turn per second), so several frames in a row can show the same picture.
constexpr double kSpinnerFrameInterval = 1.0 / 30;
constexpr double kPi = 3.14159265358979323846;

using Kind = InputEvent::Kind;

// The text style an element will resolve to, for controls that measure at
// build time (attributes set on ancestors after this point are not seen).
TextStyle styleAt(const std::vector<Node>& nodes, int32_t i) {
  // The chain runs from the element up to the root and is then walked backwards, so a setting
  // nearer to the element overwrites one from further out.
  std::vector<int32_t> chain;
  for (int32_t j = i; j >= 0; j = nodes[j].parent) chain.push_back(j);
  TextStyle st;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const Node& n = nodes[*it];
    if (n.textSet & kSetSize) st.size = n.ownStyle.size;
    if (n.textSet & kSetWeight) st.weight = n.ownStyle.weight;
    if (n.textSet & kSetSpacing) st.letterSpacing = n.ownStyle.letterSpacing;
    if (n.textSet & kSetTabular) st.tabular = n.ownStyle.tabular;
    if (n.textSet & kSetFamily) st.family = n.ownStyle.family;
  }
  // Forced whatever the ancestors say: the controls that measure with this style draw a single
  // line, so a wrapped width would put the caret in the wrong place.
  st.singleLine = true;
  return st;
}

// Steps back over UTF-8 continuation bytes (10xxxxxx) to a lead byte. In "aé" (61 C3 A9) offset 3
// goes to 2, which is a continuation byte, and then to 1. At the start it stays at 0.
size_t prevBoundary(std::string_view s, size_t at) {
  if (at == 0) return 0;
  at--;
  while (at > 0 && (static_cast<unsigned char>(s[at]) & 0xc0) == 0x80) at--;
  return at;
}

// The mirror of prevBoundary: in "aé" offset 1 skips the continuation byte at 2 and gives 3. An
// offset at or past the end gives the size, so callers need no check of their own.
size_t nextBoundary(std::string_view s, size_t at) {
  if (at >= s.size()) return s.size();
  at++;
  while (at < s.size() && (static_cast<unsigned char>(s[at]) & 0xc0) == 0x80) at++;
  return at;
}

// Moves an arbitrary offset down to a place where a character starts; in "aé" offset 2 becomes 1
// and 9 becomes 3. The end of the string counts as a boundary and must not be read as a byte.
size_t clampBoundary(std::string_view s, size_t at) {
  at = std::min(at, s.size());
  while (at > 0 && at < s.size() && (static_cast<unsigned char>(s[at]) & 0xc0) == 0x80) at--;
  return at;
}

// Keeps typed text printable and on one line.
std::string printable(std::string_view in) {
  // Line breaks and tabs are below 0x20 and are dropped, not turned into spaces, so a pasted
  // "a\nb" becomes "ab". The loop relies on decodeUtf8 moving pos forward.
  std::string out;
  size_t pos = 0;
  while (pos < in.size()) {
    char32_t cp = base::decodeUtf8(in, pos);
    if (cp < 0x20 || cp == 0x7f || cp == 0xfffd) continue;
    base::appendUtf8(out, cp);
  }
  return out;
}

// Pressed is tested first because an element held down is usually hovered as well.
Color pick(bool pressed, bool hovered, Color rest, Color hover, Color press) {
  return pressed ? press : hovered ? hover : rest;
}

}  // namespace

// ---------------------------------------------------------------------------
// Switch
// ---------------------------------------------------------------------------

El Context::switchControl(bool& on) {
  Impl& m = *impl_;
  int32_t i = m.newNode(NodeKind::kBox, false);
  El el(this, i);
  // This reference holds for the whole function because no further element is added here; a new
  // node could make the vector move its contents.
  Node& n = m.nodes[i];
  n.sense = kSenseClick | kSenseFocus;
  n.role = AccessibleNode::Role::kSwitch;
  n.hasCursor = true;
  n.cursor = toolkit::Cursor::kHand;
  const Theme& t = m.theme;
  n.width = 9 * t.spacing;
  n.height = 5 * t.spacing;
  n.radius = n.height / 2;
  // Every toggle below flips the value again, so a click and a Space in the same build cancel out,
  // and the comparison with this copy then reports no change.
  const bool before = on;
  if (m.clicked(i)) on = !on;
  for (PendingEvent* e : m.focusedEvents(i)) {
    if (e->event.kind == Kind::kKeyDown && (e->event.key == Key::kSpace || e->event.key == Key::kEnter)) {
      on = !on;
      e->consumed = true;
    }
  }
  n.changed = on != before;
  n.on = on;
  n.value = on ? "on" : "off";
  // Painting happens after the build, so the painter gets copies of the state and the theme and
  // does not refer to the caller's variable.
  const bool hovered = el.hovered(), pressed = el.pressed(), value = on;
  n.paint = [t, hovered, pressed, value](toolkit::Painter& p, Rect r) {
    float radius = r.h / 2;
    if (value) {
      p.fill(r, radius, pick(pressed, hovered, t.accent, t.accentHovered, t.accentPressed));
    } else {
      p.fill(r, radius, pick(pressed, hovered, t.surface, t.surfaceHovered, t.surfacePressed));
      p.stroke(r, radius, 1, t.border);
    }
    // The knob leaves 3 pixels on each side: in a track 20 high it is 14 across and, when on,
    // starts 17 left of the right edge.
    float d = r.h - 6;
    float x = value ? r.right() - 3 - d : r.x + 3;
    p.shadow({x, r.y + 3, d, d}, d / 2, {0, 1, 2, 0, Color::hex(0x00000033)});
    p.fill({x, r.y + 3, d, d}, d / 2, value ? t.textOnAccent : t.text);
  };
  return el;
}

// ---------------------------------------------------------------------------
// Select: a field showing the chosen option; a click opens a check menu
// ---------------------------------------------------------------------------

El Context::select(int& index, std::span<const std::string> options) {
  Impl& m = *impl_;
  const Theme& t = m.theme;
  int32_t i = m.newNode(NodeKind::kRow, true);
  El el(this, i);
  {
    // The reference is confined to this block and fetched again further down, because adding the
    // child elements can move the node vector. It must not be used after text() or painter().
    Node& n = m.nodes[i];
    n.sense = kSenseClick | kSenseFocus;
    n.role = AccessibleNode::Role::kSelect;
    n.hasMenu = true;
    n.hasCursor = true;
    n.cursor = toolkit::Cursor::kHand;
    n.intrinsicH = 7 * t.spacing;
    n.padding = Edges::symmetric(0, 2.5f * t.spacing);
    n.gap = t.spacing;
    n.radius = t.radius;
  }
  const int before = index;
  for (PendingEvent* e : m.focusedEvents(i)) {
    // With no options there is nothing to choose, so the keys stay unclaimed.
    if (e->event.kind != Kind::kKeyDown || options.empty()) continue;
    switch (e->event.key) {
      // The inner min brings an index past the end back into range first: with three options, 9
      // becomes 3 and then 2, the last one. From -1 (nothing chosen) it goes to 0.
      case Key::kUp: index = std::max(0, std::min(index, int(options.size())) - 1); break;
      // The inner max does the same for negative values: -5 counts as -1 and becomes 0. On the
      // last option the outer min keeps the index where it is.
      case Key::kDown: index = std::min(int(options.size()) - 1, std::max(-1, index) + 1); break;
      case Key::kSpace:
      // Sets the same flag as a pointer click, and does so before runMenu below, so that the
      // keyboard can open the menu too.
      case Key::kEnter: m.stateOf(i).clicked = true; break;
      // This continues the event loop, not the switch, and so skips the line that claims the
      // event.
      default: continue;
    }
    e->consumed = true;
  }
  m.runMenu(i, [&](MenuBuilder& b) {
    for (size_t k = 0; k < options.size(); k++) {
      // The action holds a reference to the caller's index but its own copy of k, since k changes
      // as the loop goes on.
      b.check(options[k], int(k) == index, [&index, k] { index = int(k); });
    }
  });
  const bool hovered = el.hovered(), pressed = el.pressed();
  Node& n = m.nodes[i];
  // Compared only after the keys and runMenu have had their chance to write index, so either way
  // of choosing counts as a change.
  n.changed = index != before;
  n.hasFill = true;
  n.fill = pick(pressed, hovered, t.surface, t.surfaceHovered, t.surfacePressed);
  n.borderWidth = 1;
  n.borderColor = t.border;
  // An index outside the options shows as an empty field; index itself is not corrected.
  std::string current = index >= 0 && index < int(options.size()) ? options[index] : std::string();
  n.value = current;
  // Growing pushes the chevron to the right edge. A minimum width of 0 lets a long option shrink
  // below its natural width, which leaves the chevron its room.
  text(current).grow().minWidth(0).singleLine();
  Color chevron = t.mutedText;
  painter([chevron](toolkit::Painter& p, Rect r) {
    float cx = r.x + r.w / 2, cy = r.y + r.h / 2;
    p.line({cx - 3.5f, cy - 1.5f}, {cx, cy + 2}, 1.5f, chevron);
    p.line({cx, cy + 2}, {cx + 3.5f, cy - 1.5f}, 1.5f, chevron);
  }).size(10, 10);
  // newNode opened this row as a container, so it has to be closed and taken off the open stack
  // here; otherwise the caller's next element would become a child of the select.
  m.close(i);
  m.open.pop_back();
  return el;
}

// ---------------------------------------------------------------------------
// Slider base
// ---------------------------------------------------------------------------

El Context::slider(double& value, double lo, double hi, double step, double keyStep) {
  Impl& m = *impl_;
  const Theme& t = m.theme;
  int32_t i = m.newNode(NodeKind::kBox, false);
  El el(this, i);
  Node& n = m.nodes[i];
  n.sense = kSenseClick | kSenseFocus | kSenseDrag;
  n.role = AccessibleNode::Role::kSlider;
  n.intrinsicW = 20 * t.spacing;
  n.intrinsicH = 5 * t.spacing;
  const double before = value;
  // Steps are counted from lo, not from zero, and rounding can overshoot, hence the clamp
  // afterwards: with 0..10 and step 4, 10 rounds to 12 and is cut to 10. std::clamp needs ordered
  // bounds, so min and max guard against a reversed range.
  auto snap = [&](double v) {
    if (step > 0) v = lo + std::round((v - lo) / step) * step;
    return std::clamp(v, std::min(lo, hi), std::max(lo, hi));
  };
  State& s = m.stateOf(i);
  // Held: the pointer sets the value. A click whose press and release both
  // arrived since the last build still moves the knob to where it landed.
  // While the knob is held still the value is left alone, so that what the
  // owner wrote meanwhile (a device's own reading) is not overwritten in
  // every frame.
  const bool dragging = m.pointerDown && m.active == n.id;
  // The pointer can only be mapped onto a box that has been laid out, so in an element's first
  // build, with an empty rect, this is skipped.
  if ((dragging || s.pressedAt) && hi > lo && !s.rect.empty()) {
    const float x0 = s.rect.x + s.padding.left, w = s.rect.w - s.padding.horizontal();
    // A finished click is read from where it was pressed, as the pointer may have moved on since.
    const float px = dragging ? m.pointer.x : s.pressPoint.x;
    // followedX is NaN until a drag has been followed once, and NaN differs from every number, so
    // the first build of a drag takes the pointer's position.
    if (s.pressedAt || px != s.followedX) {
      // With an inner left edge at 100 and a width of 200, a pointer at 150 gives 0.25, which is
      // 20 on a range of 0..80. Positions outside the box stick to the ends, and a box without
      // inner width gives lo.
      const double f = w > 0 ? std::clamp(double(px - x0) / w, 0.0, 1.0) : 0.0;
      value = snap(lo + f * (hi - lo));
    }
    s.followedX = px;
  }
  // Forgetting the position lets the next drag set the value even if it begins at the same x.
  if (!dragging) s.followedX = NAN;
  // Set by assistive technology: as a drag that ended there.
  if (const Request* r = m.requestFor(i, Request::Kind::kValue)) value = snap(r->value);
  // An explicit keyStep wins over step. A continuous slider over 0..50 with neither moves by 0.5.
  const double unit = keyStep > 0 ? keyStep : step > 0 ? step : (hi - lo) / 100;
  for (PendingEvent* e : m.focusedEvents(i)) {
    if (!(hi > lo)) continue;
    if (e->event.kind == Kind::kText) {
      // + and - arrive as typed text: the keys differ between layouts.
      const std::string& typed = e->event.text;
      // "=" counts as plus because on many keyboards it shares that key, so Shift is not needed.
      if (typed == "+" || typed == "=") {
        value = snap(value + unit);
      } else if (typed == "-") {
        value = snap(value - unit);
      } else {
        continue;
      }
      e->consumed = true;
      continue;
    }
    if (e->event.kind != Kind::kKeyDown) continue;
    switch (e->event.key) {
      case Key::kLeft:
      case Key::kDown: value = snap(value - unit); break;
      case Key::kRight:
      case Key::kUp: value = snap(value + unit); break;
      case Key::kPageDown: value = snap(value - 10 * unit); break;
      case Key::kPageUp: value = snap(value + 10 * unit); break;
      // Home and End assign the limits without snapping, so End reaches hi even where the range is
      // not a whole number of steps.
      case Key::kHome: value = lo; break;
      case Key::kEnd: value = hi; break;
      default: continue;
    }
    e->consumed = true;
  }
  n.changed = value != before;
  n.value = base::sprintf("%g", value);
  n.number = value;
  n.minimum = std::min(lo, hi);
  n.maximum = std::max(lo, hi);
  // An empty or reversed range reports no step, in line with the key loop above, which ignores
  // keys for it.
  n.smallChange = hi > lo ? unit : 0;
  n.largeChange = 10 * n.smallChange;  // PageUp and PageDown
  // A plain look for sliders nobody paints.
  const float f = hi > lo ? float(std::clamp((value - lo) / (hi - lo), 0.0, 1.0)) : 0.f;
  const bool hot = el.hovered() || el.pressed();
  n.paint = [t, f, hot](toolkit::Painter& p, Rect r) {
    // The knob's centre travels from half a knob inside the left edge to half a knob inside the
    // right. In a 200 by 20 box the knob is 14 wide, and at f = 0.5 its centre is at 7 + 93 = 100.
    const float knob = r.h * 0.7f, cy = r.y + r.h / 2, th = std::max(2.f, r.h / 5);
    const float cx = r.x + knob / 2 + f * std::max(r.w - knob, 0.f);
    p.fill({r.x, cy - th / 2, r.w, th}, th / 2, t.surfaceHovered);
    p.fill({r.x, cy - th / 2, cx - r.x, th}, th / 2, t.accent);
    p.fill({cx - knob / 2, cy - knob / 2, knob, knob}, knob / 2, hot ? t.text : t.mutedText);
  };
  return el;
}

// ---------------------------------------------------------------------------
// Text input: one line, caret and selection kept per identity
// ---------------------------------------------------------------------------

El Context::textInput(std::string& text, size_t maxChars) {
  Impl& m = *impl_;
  const Theme& t = m.theme;
  int32_t i = m.newNode(NodeKind::kBox, false);
  El el(this, i);
  Node& n = m.nodes[i];
  n.sense = kSenseClick | kSenseFocus | kSenseText;
  n.role = AccessibleNode::Role::kTextInput;
  n.hasCursor = true;
  n.cursor = toolkit::Cursor::kText;
  n.intrinsicW = 40 * t.spacing;
  n.intrinsicH = 8 * t.spacing;
  n.padding = Edges::symmetric(0, 2.5f * t.spacing);
  n.radius = t.radius;
  const TextStyle style = styleAt(m.nodes, i);
  State& s = m.stateOf(i);
  const std::string before = text;
  // The caller may have changed the text since the last build, so the kept offsets could lie past
  // the end or inside a character. Everything below relies on both being valid boundaries.
  s.caret = clampBoundary(text, s.caret);
  s.anchor = clampBoundary(text, s.anchor);
  const bool focused = m.focus == n.id;
  const float innerX = s.rect.x + s.padding.left;

  auto offsetAt = [&](float x) {
    // The boundary whose prefix width is nearest to x.
    float target = x - innerX + s.scrollX;
    // Walks the boundaries from the left and stops after the first prefix wider than the target,
    // since later ones are only further away. With prefix widths 0, 8 and 16 and a target of 13
    // the distances are 13, 5 and 3, so the third wins. A tie keeps the earlier one.
    size_t best = 0, at = 0;
    float bestDist = INFINITY;
    while (true) {
      float w = at ? m.measureText(std::string_view(text).substr(0, at), style).width : 0;
      float d = std::fabs(w - target);
      if (d < bestDist) {
        bestDist = d;
        best = at;
      }
      if (at >= text.size() || w > target) break;
      at = nextBoundary(text, at);
    }
    return best;
  };
  // A press puts both ends of the selection in one place; the drag line below then moves only the
  // caret. In this order a press and a drag arriving together still select from the point of the
  // press.
  if (s.pressedAt && !s.rect.empty()) s.caret = s.anchor = offsetAt(s.pressPoint.x);
  if (m.pointerDown && m.active == n.id && !s.rect.empty()) s.caret = offsetAt(m.pointer.x);  // drag selects
  auto eraseSelection = [&] {
    size_t a = std::min(s.caret, s.anchor), b = std::max(s.caret, s.anchor);
    text.erase(a, b - a);
    s.caret = s.anchor = a;
    // Backspace and Delete use the result to tell whether a selection was removed or a single
    // character still has to go.
    return b > a;
  };
  auto type = [&](std::string_view typed) {
    std::string add = printable(typed);
    // The selection goes before the length is counted, so replaced characters make room: with
    // maxChars 5 and "ell" selected in "hello", two remain and three may be added.
    eraseSelection();
    if (maxChars > 0) {
      const size_t have = base::utf8Length(text);
      // The comparison keeps the unsigned subtraction from wrapping round when the bound text is
      // already longer than the limit.
      add = std::string(base::utf8Prefix(add, maxChars > have ? maxChars - have : 0));
    }
    text.insert(s.caret, add);
    s.caret = s.anchor = s.caret + add.size();
  };
  // Set by assistive technology: as all of it selected and the new text typed.
  if (const Request* r = m.requestFor(i, Request::Kind::kText)) {
    s.anchor = 0;
    s.caret = text.size();
    type(r->text);
  }
  for (PendingEvent* e : m.focusedEvents(i)) {
    const InputEvent& ev = e->event;
    // Claimed in advance; the keys this control does not use, and letters without Ctrl, hand the
    // event back below.
    e->consumed = true;
    if (ev.kind == Kind::kText) {
      type(ev.text);
      continue;
    }
    const bool shift = ev.mods & kShift, ctrl = ev.mods & kCtrl;
    switch (ev.key) {
      case Key::kLeft:
        // Without Shift an arrow first collapses a selection to its edge on that side: with 2..5
        // selected, Left goes to 2 and Right to 5, with no further step.
        s.caret = (s.caret != s.anchor && !shift) ? std::min(s.caret, s.anchor) : prevBoundary(text, s.caret);
        // The anchor follows the caret unless Shift is held; leaving it behind is what extends the
        // selection.
        if (!shift) s.anchor = s.caret;
        break;
      case Key::kRight:
        s.caret = (s.caret != s.anchor && !shift) ? std::max(s.caret, s.anchor) : nextBoundary(text, s.caret);
        if (!shift) s.anchor = s.caret;
        break;
      case Key::kHome:
        s.caret = 0;
        if (!shift) s.anchor = 0;
        break;
      case Key::kEnd:
        s.caret = text.size();
        if (!shift) s.anchor = s.caret;
        break;
      case Key::kBackspace:
        if (!eraseSelection() && s.caret > 0) {
          size_t p = prevBoundary(text, s.caret);
          text.erase(p, s.caret - p);
          s.caret = s.anchor = p;
        }
        break;
      case Key::kDelete:
        // The caret stays put, and with no selection the anchor is already equal to it, so neither
        // needs an update.
        if (!eraseSelection() && s.caret < text.size()) text.erase(s.caret, nextBoundary(text, s.caret) - s.caret);
        break;
      case Key::kA:
        if (!ctrl) {
          e->consumed = false;
          break;
        }
        s.anchor = 0;
        s.caret = text.size();
        break;
      case Key::kC:
      case Key::kX:
        if (!ctrl) {
          e->consumed = false;
          break;
        }
        if (s.caret != s.anchor && m.clipboard.write) {
          size_t a = std::min(s.caret, s.anchor), b = std::max(s.caret, s.anchor);
          m.clipboard.write(text.substr(a, b - a));
        }
        if (ev.key == Key::kX) eraseSelection();
        break;
      case Key::kV:
        if (!ctrl) {
          e->consumed = false;
          break;
        }
        // Pasting goes through type(), so it replaces the selection, loses its line breaks and
        // respects maxChars just as typing does.
        if (m.clipboard.read) type(m.clipboard.read());
        break;
      case Key::kEscape: m.focus = 0; break;
      default: e->consumed = false; break;
    }
  }
  n.changed = text != before;
  n.value = text;

  // Keep the caret in view.
  const float innerW = std::max(0.f, s.rect.w - s.padding.horizontal());
  auto widthTo = [&](size_t at) { return at ? m.measureText(std::string_view(text).substr(0, at), style).width : 0.f; };
  const float caretX = widthTo(s.caret);
  const float fullW = widthTo(text.size());
  // Before the first layout the inner width is 0 and there is nothing to scroll within.
  if (innerW > 0) {
    // Keeps one pixel free for the caret line: with an inner width of 100 and the caret at 130 the
    // scroll becomes 31, which shows the caret at 99.
    if (caretX - s.scrollX > innerW - 1) s.scrollX = caretX - innerW + 1;
    if (caretX - s.scrollX < 0) s.scrollX = caretX;
    // After text is deleted the old scroll could leave a gap on the right; the clamp pulls the
    // text back, to 0 once all of it fits.
    s.scrollX = std::clamp(s.scrollX, 0.f, std::max(0.f, fullW - innerW + 1));
  }
  const float selA = widthTo(std::min(s.caret, s.anchor)), selB = widthTo(std::max(s.caret, s.anchor));
  // An empty field measures sample letters, so that the caret still has a line height.
  const float lineH = m.measureText(text.empty() ? std::string_view("Ag") : std::string_view(text), style).height;
  const bool hovered = el.hovered();
  // Escape clears m.focus during this build; the value taken at the start keeps the editing look
  // until the next one.
  const bool editing = m.focus == n.id || focused;
  const float scrollX = s.scrollX;
  const Color textColor = m.nodes[i].textSet & kSetColor ? m.nodes[i].ownColor : t.text;
  n.paint = [t, text = text, style, editing, hovered, caretX, selA, selB, lineH, scrollX, textColor, pad = n.padding](
                toolkit::Painter& p, Rect r) {
    p.fill(r, t.radius, hovered && !editing ? t.surfaceHovered : t.surface);
    p.stroke(r, t.radius, 1, editing ? t.accent : t.border);
    Rect in{r.x + pad.left, r.y, std::max(0.f, r.w - pad.horizontal()), r.h};
    float y = r.y + (r.h - lineH) / 2;
    // Scrolled text reaches beyond the inner box, so it is cut there and not drawn over the
    // padding. The popClip below must match this.
    p.pushClip(in, 0);
    if (editing && selB > selA) p.fill({in.x + selA - scrollX, y, selB - selA, lineH}, 0, t.selection);
    if (!text.empty()) p.text({in.x - scrollX, y, 1e6f, lineH}, text, style, textColor);
    // The half pixel centres the line on the single pixel that the scrolling above keeps free.
    if (editing) p.line({in.x + caretX - scrollX + 0.5f, y}, {in.x + caretX - scrollX + 0.5f, y + lineH}, 1, t.text);
    p.popClip();
  };
  return el;
}

// ---------------------------------------------------------------------------
// Time input: "HH:MM", arrows step the focused part, digits type into it
// ---------------------------------------------------------------------------

El Context::timeInput(int& minutes) {
  Impl& m = *impl_;
  const Theme& t = m.theme;
  int32_t i = m.newNode(NodeKind::kBox, false);
  El el(this, i);
  Node& n = m.nodes[i];
  n.sense = kSenseClick | kSenseFocus;
  n.role = AccessibleNode::Role::kTimeInput;
  n.hasCursor = true;
  n.cursor = toolkit::Cursor::kHand;
  n.intrinsicH = 8 * t.spacing;
  n.padding = Edges::symmetric(0, 2.5f * t.spacing);
  n.radius = t.radius;
  TextStyle style = styleAt(m.nodes, i);
  style.tabular = true;
  // Tabular digits share one width, so "00" stands for every pair and the colon does not shift as
  // the time changes.
  const TextMetrics digits = m.measureText("00", style), colon = m.measureText(":", style);
  // The extra 2 leaves a pixel on either side for the highlight, which is drawn one pixel wider
  // than the digits at both ends.
  n.intrinsicW = 2 * digits.width + colon.width + n.padding.horizontal() + 2;
  State& s = m.stateOf(i);
  const int before = minutes;
  // Editing and display work on a time within the day: 870 splits into 14:30, and 1500 is treated
  // as 1439, or 23:59.
  int h = std::clamp(minutes, 0, 1439) / 60, mi = std::clamp(minutes, 0, 1439) % 60;
  // A half-typed number is forgotten when focus is lost, so the first digit after coming back
  // starts afresh.
  if (m.focus != n.id) s.typed = 0;
  if (s.pressedAt && !s.rect.empty()) {
    s.segment = s.pressPoint.x < s.rect.x + s.rect.w / 2 ? 0 : 1;
    s.typed = 0;
  }
  for (PendingEvent* e : m.focusedEvents(i)) {
    const InputEvent& ev = e->event;
    int& part = s.segment == 0 ? h : mi;
    const int limit = s.segment == 0 ? 24 : 60;
    e->consumed = true;
    if (ev.kind == Kind::kText) {
      for (char c : ev.text) {
        if (c < '0' || c > '9') continue;
        int d = c - '0';
        // Looked up again for each character, since a digit can move on to the minutes. Typing
        // "0930" in the hours gives 0, then 9 and a move, then 3 and 30: 09:30.
        int& p = s.segment == 0 ? h : mi;
        const int lim = s.segment == 0 ? 24 : 60;
        if (s.typed == 0) {
          p = d;
          s.typed = 1;
          // A 3 in the hours could only lead to 30 or more, so it is taken as 03 and the minutes
          // come next. A 2 waits for a second digit.
          if (d * 10 >= lim) {  // no second digit can follow
            s.typed = 0;
            if (s.segment == 0) s.segment = 1;
          }
        } else {
          // A pair that would be too large starts over with the new digit: 2 then 7 in the hours
          // gives 7, not 27.
          p = p * 10 + d < lim ? p * 10 + d : d;
          s.typed = 0;
          if (s.segment == 0) s.segment = 1;
        }
      }
      continue;
    }
    switch (ev.key) {
      case Key::kUp:
        // Each part wraps on its own without a carry: minutes go from 59 to 0 and the hour stays.
        part = (part + 1) % limit;
        s.typed = 0;
        break;
      case Key::kDown:
        // Adding the limit first keeps the remainder from going negative: hour 0 becomes 23.
        part = (part + limit - 1) % limit;
        s.typed = 0;
        break;
      case Key::kLeft:
        s.segment = 0;
        s.typed = 0;
        break;
      case Key::kRight:
        s.segment = 1;
        s.typed = 0;
        break;
      case Key::kBackspace:
        part = 0;
        s.typed = 0;
        break;
      default: e->consumed = false; break;
    }
  }
  minutes = h * 60 + mi;
  if (before == minutes && (before < 0 || before > 1439)) minutes = before;  // untouched out-of-range values stay
  n.changed = minutes != before;
  n.value = base::sprintf("%02d:%02d", h, mi);
  const bool focused = m.focus == n.id, hovered = el.hovered();
  const int segment = s.segment;
  const Color textColor = n.textSet & kSetColor ? n.ownColor : t.text;
  n.paint = [t, style, digits, colon, h, mi, focused, hovered, segment, textColor, pad = n.padding](toolkit::Painter& p,
                                                                                                    Rect r) {
    p.fill(r, t.radius, hovered && !focused ? t.surfaceHovered : t.surface);
    p.stroke(r, t.radius, 1, focused ? t.accent : t.border);
    float x = r.x + pad.left + 1, y = r.y + (r.h - digits.height) / 2;
    if (focused) {
      float sx = segment == 0 ? x : x + digits.width + colon.width;
      p.fill({sx - 1, y, digits.width + 2, digits.height}, 2, t.selection);
    }
    p.text({x, y, digits.width + 1, digits.height}, base::sprintf("%02d", h), style, textColor);
    p.text({x + digits.width, y, colon.width + 1, digits.height}, ":", style, textColor);
    p.text({x + digits.width + colon.width, y, digits.width + 1, digits.height}, base::sprintf("%02d", mi), style,
           textColor);
  };
  return el;
}

// ---------------------------------------------------------------------------
// Spinner
// ---------------------------------------------------------------------------

El Context::spinner() {
  Impl& m = *impl_;
  int32_t i = m.newNode(NodeKind::kPainter, false);
  Node& n = m.nodes[i];
  n.role = AccessibleNode::Role::kSpinner;
  n.width = n.height = 4 * m.theme.spacing;
  // The fraction of the current turn comes from the frame clock alone, so no state is kept and all
  // spinners in a frame turn in step. A time of 12.3 gives 0.3.
  const double phase = std::fmod(m.frame.time * kSpinnerTurnsPerSecond, 1.0);
  // Only ever shortens the wait, so an earlier wake-up already asked for is kept.
  m.wakeAfter = std::min(m.wakeAfter, kSpinnerFrameInterval);
  // Dots in the inherited text colour, the leading one opaque.
  n.paint = [phase](toolkit::Painter& p, Rect r) {
    const float side = std::min(r.w, r.h);
    const float cx = r.x + r.w / 2, cy = r.y + r.h / 2;
    // The ring is drawn in by half a dot so the dots stay inside the box: with a side of 24 a dot
    // is 4 across and the ring's radius is 10.
    const float dot = std::max(1.5f, side / 6), ring = side / 2 - dot / 2;
    const int lead = int(phase * kSpinnerDots);
    for (int k = 0; k < kSpinnerDots; k++) {
      float a = float(2 * kPi * k / kSpinnerDots);
      // Counts how many places a dot trails the leading one. With lead 2, dot 2 has age 0, dot 1
      // has age 1 and dot 3 has age 7; the added count keeps the remainder from going negative.
      int age = (lead - k + kSpinnerDots) % kSpinnerDots;
      // Opacity falls by a tenth per place, from 1 at the leading dot to 0.3 at age 7.
      Color c = p.textColor().scaled(1.f - age * 0.8f / kSpinnerDots);
      // Sine for x and minus cosine for y put dot 0 at the top and run clockwise, as y grows
      // downwards.
      p.fill({cx + ring * std::sin(a) - dot / 2, cy - ring * std::cos(a) - dot / 2, dot, dot}, dot / 2, c);
    }
  };
  return El(this, i);
}

}  // namespace toolkit

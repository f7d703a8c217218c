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
constexpr double kSpinnerFrameInterval = 1.0 / 30;
constexpr double kPi = 3.14159265358979323846;

using Kind = InputEvent::Kind;

// The text style an element will resolve to, for controls that measure at
// build time (attributes set on ancestors after this point are not seen).
TextStyle StyleAt(const std::vector<Node>& nodes, int32_t i) {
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
  st.singleLine = true;
  return st;
}

size_t PrevBoundary(std::string_view s, size_t at) {
  if (at == 0) return 0;
  at--;
  while (at > 0 && (static_cast<unsigned char>(s[at]) & 0xc0) == 0x80) at--;
  return at;
}

size_t NextBoundary(std::string_view s, size_t at) {
  if (at >= s.size()) return s.size();
  at++;
  while (at < s.size() && (static_cast<unsigned char>(s[at]) & 0xc0) == 0x80) at++;
  return at;
}

size_t ClampBoundary(std::string_view s, size_t at) {
  at = std::min(at, s.size());
  while (at > 0 && at < s.size() && (static_cast<unsigned char>(s[at]) & 0xc0) == 0x80) at--;
  return at;
}

// Keeps typed text printable and on one line.
std::string Printable(std::string_view in) {
  std::string out;
  size_t pos = 0;
  while (pos < in.size()) {
    char32_t cp = base::DecodeUtf8(in, pos);
    if (cp < 0x20 || cp == 0x7f || cp == 0xfffd) continue;
    base::AppendUtf8(out, cp);
  }
  return out;
}

Color Pick(bool pressed, bool hovered, Color rest, Color hover, Color press) {
  return pressed ? press : hovered ? hover : rest;
}

}  // namespace

// ---------------------------------------------------------------------------
// Switch
// ---------------------------------------------------------------------------

El Context::Switch(bool& on) {
  Impl& m = *impl_;
  int32_t i = m.NewNode(NodeKind::Box, false);
  El el(this, i);
  Node& n = m.nodes[i];
  n.sense = kSenseClick | kSenseFocus;
  n.role = AccessibleNode::Role::Switch;
  n.hasCursor = true;
  n.cursor = toolkit::Cursor::Hand;
  const Theme& t = m.theme;
  n.width = 9 * t.spacing;
  n.height = 5 * t.spacing;
  n.radius = n.height / 2;
  const bool before = on;
  if (m.Clicked(i)) on = !on;
  for (PendingEvent* e : m.FocusedEvents(i)) {
    if (e->event.kind == Kind::KeyDown && (e->event.key == Key::Space || e->event.key == Key::Enter)) {
      on = !on;
      e->consumed = true;
    }
  }
  n.changed = on != before;
  n.value = on ? "on" : "off";
  const bool hovered = el.Hovered(), pressed = el.Pressed(), value = on;
  n.paint = [t, hovered, pressed, value](toolkit::Painter& p, Rect r) {
    float radius = r.h / 2;
    if (value) {
      p.Fill(r, radius, Pick(pressed, hovered, t.accent, t.accentHovered, t.accentPressed));
    } else {
      p.Fill(r, radius, Pick(pressed, hovered, t.surface, t.surfaceHovered, t.surfacePressed));
      p.Stroke(r, radius, 1, t.border);
    }
    float d = r.h - 6;
    float x = value ? r.right() - 3 - d : r.x + 3;
    p.Shadow({x, r.y + 3, d, d}, d / 2, {0, 1, 2, 0, Color::Hex(0x00000033)});
    p.Fill({x, r.y + 3, d, d}, d / 2, value ? t.textOnAccent : t.text);
  };
  return el;
}

// ---------------------------------------------------------------------------
// Select: a field showing the chosen option; a click opens a check menu
// ---------------------------------------------------------------------------

El Context::Select(int& index, std::span<const std::string> options) {
  Impl& m = *impl_;
  const Theme& t = m.theme;
  int32_t i = m.NewNode(NodeKind::Row, true);
  El el(this, i);
  {
    Node& n = m.nodes[i];
    n.sense = kSenseClick | kSenseFocus;
    n.role = AccessibleNode::Role::Select;
    n.hasCursor = true;
    n.cursor = toolkit::Cursor::Hand;
    n.intrinsicH = 7 * t.spacing;
    n.padding = Edges::Symmetric(0, 2.5f * t.spacing);
    n.gap = t.spacing;
    n.radius = t.radius;
  }
  const int before = index;
  for (PendingEvent* e : m.FocusedEvents(i)) {
    if (e->event.kind != Kind::KeyDown || options.empty()) continue;
    switch (e->event.key) {
      case Key::Up: index = std::max(0, std::min(index, int(options.size())) - 1); break;
      case Key::Down: index = std::min(int(options.size()) - 1, std::max(-1, index) + 1); break;
      case Key::Space:
      case Key::Enter: m.StateOf(i).clicked = true; break;
      default: continue;
    }
    e->consumed = true;
  }
  m.RunMenu(i, [&](MenuBuilder& b) {
    for (size_t k = 0; k < options.size(); k++) {
      b.Check(options[k], int(k) == index, [&index, k] { index = int(k); });
    }
  });
  const bool hovered = el.Hovered(), pressed = el.Pressed();
  Node& n = m.nodes[i];
  n.changed = index != before;
  n.hasFill = true;
  n.fill = Pick(pressed, hovered, t.surface, t.surfaceHovered, t.surfacePressed);
  n.borderWidth = 1;
  n.borderColor = t.border;
  std::string current = index >= 0 && index < int(options.size()) ? options[index] : std::string();
  n.value = current;
  Text(current).Grow().MinWidth(0).SingleLine();
  Color chevron = t.mutedText;
  Painter([chevron](toolkit::Painter& p, Rect r) {
    float cx = r.x + r.w / 2, cy = r.y + r.h / 2;
    p.Line({cx - 3.5f, cy - 1.5f}, {cx, cy + 2}, 1.5f, chevron);
    p.Line({cx, cy + 2}, {cx + 3.5f, cy - 1.5f}, 1.5f, chevron);
  }).Size(10, 10);
  m.Close(i);
  m.open.pop_back();
  return el;
}

// ---------------------------------------------------------------------------
// Slider base
// ---------------------------------------------------------------------------

El Context::Slider(double& value, double lo, double hi, double step) {
  Impl& m = *impl_;
  const Theme& t = m.theme;
  int32_t i = m.NewNode(NodeKind::Box, false);
  El el(this, i);
  Node& n = m.nodes[i];
  n.sense = kSenseClick | kSenseFocus | kSenseDrag;
  n.role = AccessibleNode::Role::Slider;
  n.intrinsicW = 20 * t.spacing;
  n.intrinsicH = 5 * t.spacing;
  const double before = value;
  auto snap = [&](double v) {
    if (step > 0) v = lo + std::round((v - lo) / step) * step;
    return std::clamp(v, std::min(lo, hi), std::max(lo, hi));
  };
  const State& s = m.StateOf(i);
  if (m.pointerDown && m.active == n.id && hi > lo && !s.rect.empty()) {
    const float x0 = s.rect.x + s.padding.left, w = s.rect.w - s.padding.horizontal();
    const double f = w > 0 ? std::clamp(double(m.pointer.x - x0) / w, 0.0, 1.0) : 0.0;
    value = snap(lo + f * (hi - lo));
  }
  for (PendingEvent* e : m.FocusedEvents(i)) {
    if (e->event.kind != Kind::KeyDown || !(hi > lo)) continue;
    const double unit = step > 0 ? step : (hi - lo) / 100;
    switch (e->event.key) {
      case Key::Left:
      case Key::Down: value = snap(value - unit); break;
      case Key::Right:
      case Key::Up: value = snap(value + unit); break;
      case Key::PageDown: value = snap(value - 10 * unit); break;
      case Key::PageUp: value = snap(value + 10 * unit); break;
      case Key::Home: value = lo; break;
      case Key::End: value = hi; break;
      default: continue;
    }
    e->consumed = true;
  }
  n.changed = value != before;
  n.value = base::Sprintf("%g", value);
  // A plain look for sliders nobody paints.
  const float f = hi > lo ? float(std::clamp((value - lo) / (hi - lo), 0.0, 1.0)) : 0.f;
  const bool hot = el.Hovered() || el.Pressed();
  n.paint = [t, f, hot](toolkit::Painter& p, Rect r) {
    const float knob = r.h * 0.7f, cy = r.y + r.h / 2, th = std::max(2.f, r.h / 5);
    const float cx = r.x + knob / 2 + f * std::max(r.w - knob, 0.f);
    p.Fill({r.x, cy - th / 2, r.w, th}, th / 2, t.surfaceHovered);
    p.Fill({r.x, cy - th / 2, cx - r.x, th}, th / 2, t.accent);
    p.Fill({cx - knob / 2, cy - knob / 2, knob, knob}, knob / 2, hot ? t.text : t.mutedText);
  };
  return el;
}

// ---------------------------------------------------------------------------
// Text input: one line, caret and selection kept per identity
// ---------------------------------------------------------------------------

El Context::TextInput(std::string& text) {
  Impl& m = *impl_;
  const Theme& t = m.theme;
  int32_t i = m.NewNode(NodeKind::Box, false);
  El el(this, i);
  Node& n = m.nodes[i];
  n.sense = kSenseClick | kSenseFocus | kSenseText;
  n.role = AccessibleNode::Role::TextInput;
  n.hasCursor = true;
  n.cursor = toolkit::Cursor::Text;
  n.intrinsicW = 40 * t.spacing;
  n.intrinsicH = 8 * t.spacing;
  n.padding = Edges::Symmetric(0, 2.5f * t.spacing);
  n.radius = t.radius;
  const TextStyle style = StyleAt(m.nodes, i);
  State& s = m.StateOf(i);
  const std::string before = text;
  s.caret = ClampBoundary(text, s.caret);
  s.anchor = ClampBoundary(text, s.anchor);
  const bool focused = m.focus == n.id;
  const float innerX = s.rect.x + s.padding.left;

  auto offsetAt = [&](float x) {
    // The boundary whose prefix width is nearest to x.
    float target = x - innerX + s.scrollX;
    size_t best = 0, at = 0;
    float bestDist = INFINITY;
    while (true) {
      float w = at ? m.Measure(std::string_view(text).substr(0, at), style).width : 0;
      float d = std::fabs(w - target);
      if (d < bestDist) {
        bestDist = d;
        best = at;
      }
      if (at >= text.size() || w > target) break;
      at = NextBoundary(text, at);
    }
    return best;
  };
  if (s.pressedAt && !s.rect.empty()) s.caret = s.anchor = offsetAt(s.pressPoint.x);
  if (m.pointerDown && m.active == n.id && !s.rect.empty()) s.caret = offsetAt(m.pointer.x);  // drag selects
  auto eraseSelection = [&] {
    size_t a = std::min(s.caret, s.anchor), b = std::max(s.caret, s.anchor);
    text.erase(a, b - a);
    s.caret = s.anchor = a;
    return b > a;
  };
  for (PendingEvent* e : m.FocusedEvents(i)) {
    const InputEvent& ev = e->event;
    e->consumed = true;
    if (ev.kind == Kind::Text) {
      std::string add = Printable(ev.text);
      eraseSelection();
      text.insert(s.caret, add);
      s.caret = s.anchor = s.caret + add.size();
      continue;
    }
    const bool shift = ev.mods & kShift, ctrl = ev.mods & kCtrl;
    switch (ev.key) {
      case Key::Left:
        s.caret = (s.caret != s.anchor && !shift) ? std::min(s.caret, s.anchor) : PrevBoundary(text, s.caret);
        if (!shift) s.anchor = s.caret;
        break;
      case Key::Right:
        s.caret = (s.caret != s.anchor && !shift) ? std::max(s.caret, s.anchor) : NextBoundary(text, s.caret);
        if (!shift) s.anchor = s.caret;
        break;
      case Key::Home:
        s.caret = 0;
        if (!shift) s.anchor = 0;
        break;
      case Key::End:
        s.caret = text.size();
        if (!shift) s.anchor = s.caret;
        break;
      case Key::Backspace:
        if (!eraseSelection() && s.caret > 0) {
          size_t p = PrevBoundary(text, s.caret);
          text.erase(p, s.caret - p);
          s.caret = s.anchor = p;
        }
        break;
      case Key::Delete:
        if (!eraseSelection() && s.caret < text.size()) text.erase(s.caret, NextBoundary(text, s.caret) - s.caret);
        break;
      case Key::A:
        if (!ctrl) {
          e->consumed = false;
          break;
        }
        s.anchor = 0;
        s.caret = text.size();
        break;
      case Key::C:
      case Key::X:
        if (!ctrl) {
          e->consumed = false;
          break;
        }
        if (s.caret != s.anchor && m.clipboard.write) {
          size_t a = std::min(s.caret, s.anchor), b = std::max(s.caret, s.anchor);
          m.clipboard.write(text.substr(a, b - a));
        }
        if (ev.key == Key::X) eraseSelection();
        break;
      case Key::V:
        if (!ctrl) {
          e->consumed = false;
          break;
        }
        if (m.clipboard.read) {
          std::string add = Printable(m.clipboard.read());
          eraseSelection();
          text.insert(s.caret, add);
          s.caret = s.anchor = s.caret + add.size();
        }
        break;
      case Key::Escape:
        m.focus = 0;
        break;
      default:
        e->consumed = false;
        break;
    }
  }
  n.changed = text != before;
  n.value = text;

  // Keep the caret in view.
  const float innerW = std::max(0.f, s.rect.w - s.padding.horizontal());
  auto widthTo = [&](size_t at) { return at ? m.Measure(std::string_view(text).substr(0, at), style).width : 0.f; };
  const float caretX = widthTo(s.caret);
  const float fullW = widthTo(text.size());
  if (innerW > 0) {
    if (caretX - s.scrollX > innerW - 1) s.scrollX = caretX - innerW + 1;
    if (caretX - s.scrollX < 0) s.scrollX = caretX;
    s.scrollX = std::clamp(s.scrollX, 0.f, std::max(0.f, fullW - innerW + 1));
  }
  const float selA = widthTo(std::min(s.caret, s.anchor)), selB = widthTo(std::max(s.caret, s.anchor));
  const float lineH = m.Measure(text.empty() ? std::string_view("Ag") : std::string_view(text), style).height;
  const bool hovered = el.Hovered();
  const bool editing = m.focus == n.id || focused;
  const float scrollX = s.scrollX;
  const Color textColor = m.nodes[i].textSet & kSetColor ? m.nodes[i].ownColor : t.text;
  n.paint = [t, text = text, style, editing, hovered, caretX, selA, selB, lineH, scrollX, textColor,
             pad = n.padding](toolkit::Painter& p, Rect r) {
    p.Fill(r, t.radius, hovered && !editing ? t.surfaceHovered : t.surface);
    p.Stroke(r, t.radius, 1, editing ? t.accent : t.border);
    Rect in{r.x + pad.left, r.y, std::max(0.f, r.w - pad.horizontal()), r.h};
    float y = r.y + (r.h - lineH) / 2;
    p.PushClip(in, 0);
    if (editing && selB > selA) p.Fill({in.x + selA - scrollX, y, selB - selA, lineH}, 0, t.selection);
    if (!text.empty()) p.Text({in.x - scrollX, y, 1e6f, lineH}, text, style, textColor);
    if (editing) p.Line({in.x + caretX - scrollX + 0.5f, y}, {in.x + caretX - scrollX + 0.5f, y + lineH}, 1, t.text);
    p.PopClip();
  };
  return el;
}

// ---------------------------------------------------------------------------
// Time input: "HH:MM", arrows step the focused part, digits type into it
// ---------------------------------------------------------------------------

El Context::TimeInput(int& minutes) {
  Impl& m = *impl_;
  const Theme& t = m.theme;
  int32_t i = m.NewNode(NodeKind::Box, false);
  El el(this, i);
  Node& n = m.nodes[i];
  n.sense = kSenseClick | kSenseFocus;
  n.role = AccessibleNode::Role::TimeInput;
  n.hasCursor = true;
  n.cursor = toolkit::Cursor::Hand;
  n.intrinsicH = 8 * t.spacing;
  n.padding = Edges::Symmetric(0, 2.5f * t.spacing);
  n.radius = t.radius;
  TextStyle style = StyleAt(m.nodes, i);
  style.tabular = true;
  const TextMetrics digits = m.Measure("00", style), colon = m.Measure(":", style);
  n.intrinsicW = 2 * digits.width + colon.width + n.padding.horizontal() + 2;
  State& s = m.StateOf(i);
  const int before = minutes;
  int h = std::clamp(minutes, 0, 1439) / 60, mi = std::clamp(minutes, 0, 1439) % 60;
  if (m.focus != n.id) s.typed = 0;
  if (s.pressedAt && !s.rect.empty()) {
    s.segment = s.pressPoint.x < s.rect.x + s.rect.w / 2 ? 0 : 1;
    s.typed = 0;
  }
  for (PendingEvent* e : m.FocusedEvents(i)) {
    const InputEvent& ev = e->event;
    int& part = s.segment == 0 ? h : mi;
    const int limit = s.segment == 0 ? 24 : 60;
    e->consumed = true;
    if (ev.kind == Kind::Text) {
      for (char c : ev.text) {
        if (c < '0' || c > '9') continue;
        int d = c - '0';
        int& p = s.segment == 0 ? h : mi;
        const int lim = s.segment == 0 ? 24 : 60;
        if (s.typed == 0) {
          p = d;
          s.typed = 1;
          if (d * 10 >= lim) {  // no second digit can follow
            s.typed = 0;
            if (s.segment == 0) s.segment = 1;
          }
        } else {
          p = p * 10 + d < lim ? p * 10 + d : d;
          s.typed = 0;
          if (s.segment == 0) s.segment = 1;
        }
      }
      continue;
    }
    switch (ev.key) {
      case Key::Up: part = (part + 1) % limit; s.typed = 0; break;
      case Key::Down: part = (part + limit - 1) % limit; s.typed = 0; break;
      case Key::Left: s.segment = 0; s.typed = 0; break;
      case Key::Right: s.segment = 1; s.typed = 0; break;
      case Key::Backspace: part = 0; s.typed = 0; break;
      default: e->consumed = false; break;
    }
  }
  minutes = h * 60 + mi;
  if (before == minutes && (before < 0 || before > 1439)) minutes = before;  // untouched out-of-range values stay
  n.changed = minutes != before;
  n.value = base::Sprintf("%02d:%02d", h, mi);
  const bool focused = m.focus == n.id, hovered = el.Hovered();
  const int segment = s.segment;
  const Color textColor = n.textSet & kSetColor ? n.ownColor : t.text;
  n.paint = [t, style, digits, colon, h, mi, focused, hovered, segment, textColor, pad = n.padding](toolkit::Painter& p, Rect r) {
    p.Fill(r, t.radius, hovered && !focused ? t.surfaceHovered : t.surface);
    p.Stroke(r, t.radius, 1, focused ? t.accent : t.border);
    float x = r.x + pad.left + 1, y = r.y + (r.h - digits.height) / 2;
    if (focused) {
      float sx = segment == 0 ? x : x + digits.width + colon.width;
      p.Fill({sx - 1, y, digits.width + 2, digits.height}, 2, t.selection);
    }
    p.Text({x, y, digits.width + 1, digits.height}, base::Sprintf("%02d", h), style, textColor);
    p.Text({x + digits.width, y, colon.width + 1, digits.height}, ":", style, textColor);
    p.Text({x + digits.width + colon.width, y, digits.width + 1, digits.height}, base::Sprintf("%02d", mi), style, textColor);
  };
  return el;
}

// ---------------------------------------------------------------------------
// Spinner
// ---------------------------------------------------------------------------

El Context::Spinner() {
  Impl& m = *impl_;
  int32_t i = m.NewNode(NodeKind::Painter, false);
  Node& n = m.nodes[i];
  n.role = AccessibleNode::Role::Spinner;
  n.width = n.height = 4 * m.theme.spacing;
  const double phase = std::fmod(m.frame.time * kSpinnerTurnsPerSecond, 1.0);
  m.wakeAfter = std::min(m.wakeAfter, kSpinnerFrameInterval);
  // Dots in the inherited text colour, the leading one opaque.
  n.paint = [phase](toolkit::Painter& p, Rect r) {
    const float side = std::min(r.w, r.h);
    const float cx = r.x + r.w / 2, cy = r.y + r.h / 2;
    const float dot = std::max(1.5f, side / 6), ring = side / 2 - dot / 2;
    const int lead = int(phase * kSpinnerDots);
    for (int k = 0; k < kSpinnerDots; k++) {
      float a = float(2 * kPi * k / kSpinnerDots);
      int age = (lead - k + kSpinnerDots) % kSpinnerDots;
      Color c = p.textColor().scaled(1.f - age * 0.8f / kSpinnerDots);
      p.Fill({cx + ring * std::sin(a) - dot / 2, cy - ring * std::cos(a) - dot / 2, dot, dot}, dot / 2, c);
    }
  };
  return El(this, i);
}

}  // namespace toolkit

// Layout: turns the frame's element tree into boxes, then into draw commands.
// Nodes are stored in build order, so a parent always precedes its children:
// top-down passes run forwards over the array, bottom-up passes backwards.
//
//   1. resolve inherited text attributes and opacity (forwards)
//   2. natural sizes (backwards)
//   3. widths: rows share free width among growing children (forwards)
//   4. heights for those widths: text wraps now (backwards)
//   5. positions, growth along columns, stretch across rows (forwards)
//   6. draw commands, hit list, accessibility, tooltip (depth first)
#include <algorithm>
#include <cmath>

#include "ui/toolkit/context_impl.h"

namespace toolkit {

namespace {

// A tooltip appears after the pointer rests this long on its element.
constexpr double kTooltipDelay = 0.6;

// Sizes use a negative value for "not set", while offsets use NaN because a negative offset is a
// valid position.
bool isSet(float v) { return v >= 0; }
bool hasOffset(float v) { return !std::isnan(v); }

// The minimum is applied last and so wins over a smaller maximum: clamp(50, 80, 60) gives 80. An
// unset bound is skipped, and the result is never below zero.
float clamp(float v, float lo, float hi) {
  if (isSet(hi)) v = std::min(v, hi);
  if (isSet(lo)) v = std::max(v, lo);
  return std::max(v, 0.f);
}

bool inFlow(const Node& n) { return !n.absolute; }

// Follows the sibling links from `first` until a negative index. The callback gets a reference
// into `nodes`, so it must not add or remove nodes.
template <class F>
void forChildren(std::vector<Node>& nodes, const Node& n, F&& f) {
  for (int32_t c = n.first; c >= 0; c = nodes[c].next) f(nodes[c], c);
}

}  // namespace

// Rebuilds the per-frame lists from `nodes`. Each pass relies on values the previous ones left in
// the nodes: natW and natH from pass 2, rect.w from pass 3, rect.h and contentH from pass 4. The
// passes therefore cannot be reordered.
void Context::Impl::layout() {
  commands.clear();
  access.clear();
  hits.clear();
  hitIndex.clear();
  focusOrder.clear();
  const int32_t count = int32_t(nodes.size());
  // With no nodes the lists stay empty, while the hover chain, cursor and tooltip owner keep their
  // previous values.
  if (count == 0) return;

  // 1. Inherited attributes.
  for (int32_t i = 0; i < count; i++) resolve(i);

  // 2. Natural sizes.
  for (int32_t i = count - 1; i >= 0; i--) {
    Node& n = nodes[i];
    float cw = 0, ch = 0;
    switch (n.kind) {
      // Measured with a width of 0 here; pass 4 measures again with the real width if the box
      // turns out narrower than this result.
      case NodeKind::kText: {
        TextMetrics m = measureText(n.text, n.style, 0);
        cw = m.width;
        ch = m.height;
        break;
      }
      case NodeKind::kIcon: cw = ch = n.style.size; break;
      case NodeKind::kPainter:
      case NodeKind::kSpacer: break;
      case NodeKind::kRow: {
        int k = 0;
        forChildren(nodes, n, [&](Node& c, int32_t) {
          if (!inFlow(c)) return;
          cw += c.natW + c.margin.horizontal();
          ch = std::max(ch, c.natH + c.margin.vertical());
          k++;
        });
        // Gaps lie only between children in flow: three children with a gap of 8 add 16.
        if (k > 1) cw += n.gap * (k - 1);
        break;
      }
      // Every column is as wide as the widest child, while each row has its own height. The modulo
      // needs `columns` to be at least 1.
      case NodeKind::kGrid: {
        int k = 0;
        float cell = 0, rowH = 0;
        forChildren(nodes, n, [&](Node& c, int32_t) {
          if (!inFlow(c)) return;
          cell = std::max(cell, c.natW + c.margin.horizontal());
          rowH = std::max(rowH, c.natH + c.margin.vertical());
          if (++k % n.columns == 0) {
            ch += rowH + n.gap;
            rowH = 0;
          }
        });
        // Adds a last row that is not full, then removes the gap after the final row. Five
        // children in two columns, 20 high with a gap of 4, give 3 * 24 - 4 = 68.
        if (k % n.columns) ch += rowH + n.gap;
        if (k) ch -= n.gap;
        int cols = std::min(k, n.columns);
        cw = cell * cols + n.gap * std::max(0, cols - 1);
        break;
      }
      default: {  // Box, Column, Scroll
        int k = 0;
        forChildren(nodes, n, [&](Node& c, int32_t) {
          if (!inFlow(c)) return;
          cw = std::max(cw, c.natW + c.margin.horizontal());
          ch += c.natH + c.margin.vertical();
          k++;
        });
        if (k > 1) ch += n.gap * (k - 1);
        break;
      }
    }
    // An explicit width is the outer size, so padding is added only to the measured content. The
    // intrinsic size is a lower bound for the measured case and is ignored when a width is set.
    n.natW = clamp(isSet(n.width) ? n.width : std::max(cw + n.padding.horizontal(), n.intrinsicW), n.minW, n.maxW);
    n.natH = clamp(isSet(n.height) ? n.height : std::max(ch + n.padding.vertical(), n.intrinsicH), n.minH, n.maxH);
  }

  // 3. Widths.
  nodes[0].rect.w = nodes[0].natW;
  // Each node hands widths to its children; its own was settled in an earlier step because its
  // parent comes first in the array.
  for (int32_t i = 0; i < count; i++) {
    Node& n = nodes[i];
    if (n.first < 0) continue;
    const float iw = std::max(0.f, n.rect.w - n.padding.horizontal());
    // Absolute children first: they only look at the parent's box.
    forChildren(nodes, n, [&](Node& c, int32_t) {
      if (inFlow(c)) return;
      float w = c.natW;
      // With both sides pinned and no explicit width, the child spans the distance between them: a
      // parent 200 wide with left 10 and right 20 gives 170. Offsets count from the parent's outer
      // box, not from inside its padding.
      if (!isSet(c.width) && hasOffset(c.left) && hasOffset(c.right)) w = n.rect.w - c.left - c.right;
      c.rect.w = clamp(w, c.minW, c.maxW);
    });
    if (n.kind == NodeKind::kRow) {
      int k = 0;
      // `used` collects all margins plus the widths of children that do not grow. `margins` is
      // kept apart because the overflow check below adds up the final widths itself.
      float used = 0, growSum = 0, margins = 0;
      forChildren(nodes, n, [&](Node& c, int32_t) {
        if (!inFlow(c)) return;
        k++;
        used += c.margin.horizontal();
        margins += c.margin.horizontal();
        if (c.grow > 0 && !isSet(c.width)) {
          growSum += c.grow;
        } else {
          c.rect.w = c.natW;
          used += c.natW;
        }
      });
      float available = iw - used - n.gap * std::max(0, k - 1);
      // Growing children share the rest equally by weight, but none below
      // its natural width (or its explicit minimum): freeze those and share again.
      if (growSum > 0) {
        std::vector<int32_t> growing;
        forChildren(nodes, n, [&](Node& c, int32_t ci) {
          if (inFlow(c) && c.grow > 0 && !isSet(c.width)) growing.push_back(ci);
        });
        float rest = available;
        bool again = true;
        // Freezing one child changes both the remaining width and the weight sum, so the round
        // starts over. With 300 to share, equal weights and natural widths of 200 and 50, the
        // first child's share of 150 is too small; it is frozen at 200 and the other gets the
        // remaining 100. Each repeat removes a child, so the loop ends.
        while (again && !growing.empty()) {
          again = false;
          float sum = 0;
          for (int32_t ci : growing) sum += nodes[ci].grow;
          for (size_t j = 0; j < growing.size(); j++) {
            Node& c = nodes[growing[j]];
            // natW is already at least minW, so an explicit minimum lowers the floor: a child with
            // natural width 200 and minW 80 may be squeezed to 80.
            float floor = isSet(c.minW) ? std::min(c.minW, c.natW) : c.natW;
            if (rest * c.grow / sum < floor) {
              c.rect.w = floor;
              rest -= floor;
              growing.erase(growing.begin() + j);
              again = true;
              break;
            }
          }
          // Nothing was frozen in this round, so `sum` still matches the children left in
          // `growing`. Width that maxW cuts off here is not passed on to the others.
          if (!again) {
            for (int32_t ci : growing)
              nodes[ci].rect.w = clamp(std::max(0.f, rest) * nodes[ci].grow / sum, nodes[ci].minW, nodes[ci].maxW);
          }
        }
      }
      // Still too wide: shrink children that allow it, down to their minimum.
      float total = 0, room = 0;
      // `room` is how much the shrinkable children can give up together. A child takes part only
      // if it has a minimum below its current width and no explicit width.
      forChildren(nodes, n, [&](Node& c, int32_t) {
        if (!inFlow(c)) return;
        total += c.rect.w;
        if (isSet(c.minW) && c.minW < c.rect.w && !isSet(c.width)) room += c.rect.w - c.minW;
      });
      float over = total - (iw - margins - n.gap * std::max(0, k - 1));
      if (over > 0.01f && room > 0) {
        // Each child gives up width in proportion to its own room. Widths of 100 and 200 with
        // minimums of 50 have room 50 and 150, so an excess of 60 takes 15 and 45. Capping the cut
        // at `room` keeps each child at or above its minimum.
        float cut = std::min(over, room);
        forChildren(nodes, n, [&](Node& c, int32_t) {
          if (inFlow(c) && isSet(c.minW) && c.minW < c.rect.w && !isSet(c.width)) {
            c.rect.w -= cut * (c.rect.w - c.minW) / room;
          }
        });
      }
    } else if (n.kind == NodeKind::kGrid) {
      // The gaps come off before dividing: 320 wide with three columns and a gap of 10 gives cells
      // of 100. Pass 5 repeats this formula, so the two must stay the same.
      float cell = (iw - n.gap * (n.columns - 1)) / n.columns;
      forChildren(nodes, n, [&](Node& c, int32_t) {
        if (!inFlow(c)) return;
        c.rect.w = clamp(isSet(c.width) ? c.width : cell - c.margin.horizontal(), c.minW, c.maxW);
      });
    } else {
      forChildren(nodes, n, [&](Node& c, int32_t) {
        if (!inFlow(c)) return;
        float room = std::max(0.f, iw - c.margin.horizontal());
        // An explicit width may exceed the room. Otherwise a stretched child fills the room, and
        // any other keeps its natural width, cut to the room if that is narrower.
        float w = isSet(c.width) ? c.width : n.align == toolkit::Align::kStretch ? room : std::min(c.natW, room);
        c.rect.w = clamp(w, c.minW, c.maxW);
      });
    }
  }

  // 4. Heights for the final widths.
  for (int32_t i = count - 1; i >= 0; i--) {
    Node& n = nodes[i];
    float ch = 0;
    const float iw = std::max(0.f, n.rect.w - n.padding.horizontal());
    switch (n.kind) {
      case NodeKind::kText:
        // The slack of 0.01 keeps float rounding from counting as a narrower box, so text that got
        // its natural width keeps its height from pass 2.
        if (!n.style.singleLine && iw + 0.01f < n.natW - n.padding.horizontal()) {
          ch = measureText(n.text, n.style, iw).height;
        } else {
          ch = n.natH - n.padding.vertical();
        }
        break;
      case NodeKind::kIcon: ch = n.style.size; break;
      case NodeKind::kPainter:
      case NodeKind::kSpacer: break;
      case NodeKind::kRow:
        forChildren(nodes, n, [&](Node& c, int32_t) {
          if (inFlow(c)) ch = std::max(ch, c.rect.h + c.margin.vertical());
        });
        break;
      case NodeKind::kGrid: {
        int k = 0;
        float rowH = 0;
        forChildren(nodes, n, [&](Node& c, int32_t) {
          if (!inFlow(c)) return;
          rowH = std::max(rowH, c.rect.h + c.margin.vertical());
          if (++k % n.columns == 0) {
            ch += rowH + n.gap;
            rowH = 0;
          }
        });
        if (k % n.columns) ch += rowH + n.gap;
        if (k) ch -= n.gap;
        break;
      }
      default: {
        int k = 0;
        forChildren(nodes, n, [&](Node& c, int32_t) {
          if (!inFlow(c)) return;
          ch += c.rect.h + c.margin.vertical();
          k++;
        });
        if (k > 1) ch += n.gap * (k - 1);
        break;
      }
    }
    // Stored without padding and before any explicit height or limit applies, because scrolling
    // needs the full content height even when the box is shorter.
    n.contentH = ch;
    n.rect.h = clamp(isSet(n.height) ? n.height : std::max(ch + n.padding.vertical(), n.intrinsicH), n.minH, n.maxH);
  }

  // 5. Positions.
  nodes[0].rect.x = nodes[0].rect.y = 0;
  // Forward order matters for heights too: stretching and growth change a child's rect.h here,
  // before that child places its own children.
  for (int32_t i = 0; i < count; i++) {
    Node& n = nodes[i];
    if (n.first < 0) continue;
    const Rect in{n.rect.x + n.padding.left, n.rect.y + n.padding.top, std::max(0.f, n.rect.w - n.padding.horizontal()),
                  std::max(0.f, n.rect.h - n.padding.vertical())};
    // `left` wins over `right` and `top` over `bottom` when both are set. For a parent at x 100
    // and 200 wide, right 10 puts a child 50 wide at 300 - 10 - 50 = 240. Without an offset the
    // child starts inside the padding.
    forChildren(nodes, n, [&](Node& c, int32_t) {
      if (inFlow(c)) return;
      float h = c.rect.h;
      if (!isSet(c.height) && hasOffset(c.top) && hasOffset(c.bottom))
        h = clamp(n.rect.h - c.top - c.bottom, c.minH, c.maxH);
      c.rect.h = h;
      c.rect.x = hasOffset(c.left)    ? n.rect.x + c.left
                 : hasOffset(c.right) ? n.rect.right() - c.right - c.rect.w
                                      : in.x;
      c.rect.y = hasOffset(c.top)      ? n.rect.y + c.top
                 : hasOffset(c.bottom) ? n.rect.bottom() - c.bottom - c.rect.h
                                       : in.y;
    });
    // Places a child across the main direction, where m0 and m1 are the margins before and after
    // it. Centring uses the space between the margins: size 100, extent 20, m0 10 and m1 0 give
    // start + 10 + 35.
    auto cross = [&](Node& c, float start, float size, float extent, float m0, float m1) {
      switch (n.align) {
        case toolkit::Align::kCenter: return start + m0 + (size - m0 - m1 - extent) / 2;
        case toolkit::Align::kEnd: return start + size - m1 - extent;
        default: return start + m0;
      }
      (void)c;
    };
    if (n.kind == NodeKind::kRow) {
      int k = 0;
      float used = 0;
      forChildren(nodes, n, [&](Node& c, int32_t) {
        if (!inFlow(c)) return;
        k++;
        used += c.rect.w + c.margin.horizontal();
        // The stretched height must be set before cross() runs below, which reads rect.h.
        if (n.align == toolkit::Align::kStretch && !isSet(c.height))
          c.rect.h = clamp(in.h - c.margin.vertical(), c.minH, c.maxH);
      });
      // Only spare width is used for justification; a row that overflows starts at the left
      // content edge.
      float free = in.w - used - n.gap * std::max(0, k - 1);
      float x = in.x + (free > 0 ? (n.justify == toolkit::Align::kCenter ? free / 2
                                    : n.justify == toolkit::Align::kEnd  ? free
                                                                         : 0)
                                 : 0);
      forChildren(nodes, n, [&](Node& c, int32_t) {
        if (!inFlow(c)) return;
        c.rect.x = x + c.margin.left;
        c.rect.y = cross(c, in.y, in.h, c.rect.h, c.margin.top, c.margin.bottom);
        x += c.rect.w + c.margin.horizontal() + n.gap;
      });
    } else if (n.kind == NodeKind::kGrid) {
      float cell = (in.w - n.gap * (n.columns - 1)) / n.columns;
      std::vector<int32_t> row;
      float y = in.y;
      // Finishes one grid row: the tallest child sets its height, children without an explicit
      // height are stretched to it, and `y` moves on to the next row.
      auto flush = [&] {
        float rowH = 0;
        for (int32_t ci : row) rowH = std::max(rowH, nodes[ci].rect.h + nodes[ci].margin.vertical());
        for (size_t col = 0; col < row.size(); col++) {
          Node& c = nodes[row[col]];
          if (!isSet(c.height)) c.rect.h = clamp(rowH - c.margin.vertical(), c.minH, c.maxH);
          c.rect.x = in.x + col * (cell + n.gap) + c.margin.left;
          c.rect.y = y + c.margin.top;
        }
        y += rowH + n.gap;
        row.clear();
      };
      forChildren(nodes, n, [&](Node& c, int32_t ci) {
        if (!inFlow(c)) return;
        row.push_back(ci);
        if (int(row.size()) == n.columns) flush();
      });
      // The last row may hold fewer children than there are columns.
      if (!row.empty()) flush();
    } else {
      int k = 0;
      float used = 0, growSum = 0;
      forChildren(nodes, n, [&](Node& c, int32_t) {
        if (!inFlow(c)) return;
        k++;
        used += c.rect.h + c.margin.vertical();
        if (c.grow > 0 && !isSet(c.height)) growSum += c.grow;
      });
      float free = in.h - used - n.gap * std::max(0, k - 1);
      float offset = 0;
      // Scroll containers take neither growth nor justification; their content only moves by the
      // scroll position.
      if (n.kind == NodeKind::kScroll) {
        State& s = stateOf(i);
        s.contentH = n.contentH;
        s.viewportH = in.h;
        // Content may have shrunk or the viewport grown since scrollY was set. Content of 300 in a
        // viewport of 200 limits it to 100, and content that fits resets it to 0.
        s.scrollY = std::clamp(s.scrollY, 0.f, std::max(0.f, n.contentH - in.h));
        s.laidScrollY = s.scrollY;
        offset = -s.scrollY;
      } else if (free > 0 && growSum > 0) {
        // Unlike in rows, growth adds to the height a child already has: 60 spare pixels with
        // weights 1 and 2 add 20 and 40. Justification applies only when no child can grow.
        forChildren(nodes, n, [&](Node& c, int32_t) {
          if (inFlow(c) && c.grow > 0 && !isSet(c.height))
            c.rect.h = clamp(c.rect.h + free * c.grow / growSum, c.minH, c.maxH);
        });
      } else if (free > 0) {
        offset = n.justify == toolkit::Align::kCenter ? free / 2 : n.justify == toolkit::Align::kEnd ? free : 0;
      }
      float y = in.y + offset;
      forChildren(nodes, n, [&](Node& c, int32_t) {
        if (!inFlow(c)) return;
        c.rect.y = y + c.margin.top;
        c.rect.x = cross(c, in.x, in.w, c.rect.w, c.margin.left, c.margin.right);
        y += c.rect.h + c.margin.vertical() + n.gap;
      });
    }
  }

  // 6. Commands, hits and accessibility, depth first.
  struct Emitter {
    Context::Impl& m;
    // What assistive technology may ask of a listed element.
    static uint8_t actionsOf(const Node& n) {
      using R = AccessibleNode::Role;
      uint8_t a = (n.sense & kSenseFocus) ? AccessibleNode::kFocus : 0;
      switch (n.role) {
        case R::kButton:
        case R::kTab:
        case R::kSelect: a |= AccessibleNode::kInvoke; break;
        case R::kSwitch: a |= AccessibleNode::kInvoke | AccessibleNode::kToggle; break;
        case R::kSlider: a |= AccessibleNode::kSetValue; break;
        case R::kTextInput: a |= AccessibleNode::kSetText; break;
        default: break;
      }
      // A menu makes the element invokable whatever its role is.
      if (n.hasMenu) a |= AccessibleNode::kInvoke;
      return a;
    }
    // Handles one node and then its children, so commands come out back to front and a parent's
    // hit entry precedes those of its descendants. `clip` is the visible area left by clipping
    // ancestors; parentHit and parentAccess index into `hits` and `access`, -1 meaning none.
    void emit(int32_t i, Rect clip, int32_t parentHit, int32_t parentAccess) {
      Node& n = m.nodes[i];
      const Rect r = n.rect;
      State& s = m.stateOf(i);
      s.rect = r;
      s.padding = n.padding;
      int32_t hit = int32_t(m.hits.size());
      // The hit area is cut to the visible part, so clipped content takes no input there. The
      // accessibility bounds below keep the full box.
      m.hits.push_back({n.id, i, r.intersect(clip), parentHit, n.sense, n.hasCursor, n.cursor, !n.tooltip.empty(),
                        n.kind == NodeKind::kScroll});
      m.hitIndex[n.id] = hit;
      if (n.sense & kSenseFocus) m.focusOrder.push_back(n.id);
      // A node without an entry passes on its parent's index, so its children attach to the
      // nearest listed ancestor.
      int32_t listed = parentAccess;
      if (!n.label.empty() || n.role != AccessibleNode::Role::kGroup || n.hasMenu) {
        listed = int32_t(m.access.size());
        AccessibleNode& a = m.access.emplace_back();
        a.id = n.id;
        a.parent = parentAccess;
        a.role = n.role;
        a.label = n.label.empty() && n.role == AccessibleNode::Role::kText ? n.text : n.label;
        a.value = n.value;
        a.bounds = r;
        a.focused = m.focus == n.id;
        a.focusable = n.sense & kSenseFocus;
        a.on = n.on;
        a.selectable = n.selectable;
        a.selected = n.selected;
        a.hasMenu = n.hasMenu;
        a.number = n.number;
        a.minimum = n.minimum;
        a.maximum = n.maximum;
        a.smallChange = n.smallChange;
        a.largeChange = n.largeChange;
        a.actions = actionsOf(n);
      }
      const bool visible = n.alpha > 0;
      DrawList& out = m.commands;
      auto fade = [&](Color c) { return n.alpha >= 1 ? c : c.scaled(n.alpha); };
      if (visible) {
        // Drop shadows go under the fill. Inset ones get a second loop after it, since the fill
        // would cover them.
        for (int k = 0; k < n.shadowCount; k++) {
          if (n.shadows[k].inset) continue;
          DrawCommand c{DrawCommand::Kind::kShadow, r, n.radius};
          c.shadow = n.shadows[k];
          c.shadow.color = fade(c.shadow.color);
          out.push_back(std::move(c));
        }
        // A gradient is drawn only together with hasFill, and both of its ends are faded like the
        // plain colour.
        if (n.hasFill) {
          DrawCommand c{DrawCommand::Kind::kFill, r, n.radius, fade(n.fill)};
          if (n.hasGradient) {
            c.hasGradient = true;
            c.gradient = {n.gradient.angle, fade(n.gradient.from), fade(n.gradient.to)};
          }
          out.push_back(std::move(c));
        }
        for (int k = 0; k < n.shadowCount; k++) {
          if (!n.shadows[k].inset) continue;
          DrawCommand c{DrawCommand::Kind::kShadow, r, n.radius};
          c.shadow = n.shadows[k];
          c.shadow.color = fade(c.shadow.color);
          out.push_back(std::move(c));
        }
        if (n.borderWidth > 0 && n.borderColor.a > 0) {
          DrawCommand c{DrawCommand::Kind::kBorder, r, n.radius, fade(n.borderColor)};
          c.width = n.borderWidth;
          out.push_back(std::move(c));
        }
        if (n.paint) {
          toolkit::Painter p(out, m.theme, n.alpha, n.color);
          n.paint(p, r);
        }
        const Rect in{r.x + n.padding.left, r.y + n.padding.top, std::max(0.f, r.w - n.padding.horizontal()),
                      std::max(0.f, r.h - n.padding.vertical())};
        if (n.kind == NodeKind::kText && !n.text.empty()) {
          DrawCommand c{DrawCommand::Kind::kText, in, 0, fade(n.color)};
          c.style = n.style;
          c.text = n.text;
          out.push_back(std::move(c));
        } else if (n.kind == NodeKind::kIcon && n.path) {
          // The icon stays square and centred, shrinking when the content box is smaller than its
          // nominal size.
          float side = std::min(n.style.size, std::min(in.w, in.h));
          DrawCommand c{DrawCommand::Kind::kPath,
                        {in.x + (in.w - side) / 2, in.y + (in.h - side) / 2, side, side},
                        0,
                        fade(n.color)};
          c.path = n.path;
          // Stroke width is given in the path's 24-unit space: 1.5 units at a side of 16 become 1
          // pixel.
          c.width = n.strokeUnits * side / 24;
          out.push_back(std::move(c));
        }
      }
      Rect inner = clip;
      if (n.clip) {
        // Hit areas are cut by the plain rectangle; the corner radius affects only the drawn clip.
        inner = clip.intersect(r);
        if (visible) out.push_back({DrawCommand::Kind::kPushClip, r, n.radius});
      }
      if (visible || n.first >= 0) {
        for (int32_t c = n.first; c >= 0; c = m.nodes[c].next) {
          if (visible) {
            emit(c, inner, hit, listed);
          } else {
            // The transparent node itself was already registered above. Its descendants get hit
            // entries and updated state, but no draw commands, focus order or accessibility
            // entries.
            emitHidden(c, inner, hit);
          }
        }
      }
      // Emitted after the children so it lies on top of them. The half-pixel threshold also keeps
      // the divisor below above zero.
      if (visible && n.kind == NodeKind::kScroll && s.contentH > s.viewportH + 0.5f) {
        float track = r.h - 4;
        // The thumb covers the same share of the track as the viewport does of the content, but at
        // least 20 pixels. A track of 200 with a quarter visible gives 50, and y then travels over
        // the remaining 150.
        float thumb = std::max(20.f, track * s.viewportH / s.contentH);
        float y = r.y + 2 + (track - thumb) * s.scrollY / (s.contentH - s.viewportH);
        out.push_back({DrawCommand::Kind::kFill, {r.right() - 6, y, 4, thumb}, 2, fade(m.theme.scrollbar)});
      }
      if (n.clip && visible) out.push_back({DrawCommand::Kind::kPopClip});
      // Comes after the PopClip so that the node's own clip does not cut the ring; clips of its
      // ancestors still apply.
      if (visible && (n.sense & kSenseFocus) && n.focusRing && m.focus == n.id && m.focusVisible) {
        toolkit::Painter p(out, m.theme, n.alpha, n.color);
        p.focusRing(r, n.radius);
      }
    }
    // Transparent subtrees still take input and report their bounds.
    void emitHidden(int32_t i, Rect clip, int32_t parentHit) {
      Node& n = m.nodes[i];
      State& s = m.stateOf(i);
      s.rect = n.rect;
      s.padding = n.padding;
      int32_t hit = int32_t(m.hits.size());
      m.hits.push_back({n.id, i, n.rect.intersect(clip), parentHit, n.sense, n.hasCursor, n.cursor, !n.tooltip.empty(),
                        n.kind == NodeKind::kScroll});
      m.hitIndex[n.id] = hit;
      Rect inner = n.clip ? clip.intersect(n.rect) : clip;
      for (int32_t c = n.first; c >= 0; c = m.nodes[c].next) emitHidden(c, inner, hit);
    }
  };
  // The root has no parents, and its own box is the outermost clip.
  Emitter{*this}.emit(0, {0, 0, nodes[0].rect.w, nodes[0].rect.h}, -1, -1);

  // Pointer shape and tooltip from what is under the pointer now.
  hoverChain = chainAt(pointer);
  // Needs the `hits` and `hitIndex` just built. The first element in the chain with its own cursor
  // decides; without one the arrow stays.
  cursor = toolkit::Cursor::kArrow;
  Id owner = 0;
  for (Id id : hoverChain) {
    const Hit& h = hits[hitIndex[id]];
    if (h.hasCursor) {
      cursor = h.cursor;
      break;
    }
  }
  // While the pointer is pressed there is no owner, which hides the tooltip and makes the delay
  // start afresh on release.
  if (!pointerDown) {
    for (Id id : hoverChain) {
      const Hit& h = hits[hitIndex[id]];
      if (h.hasTooltip) {
        owner = id;
        break;
      }
    }
  }
  // The delay restarts only when the owner changes, so moving within one element does not reset
  // it.
  if (owner != tooltipOwner) {
    tooltipOwner = owner;
    hoverSince = frame.time;
  }
  if (owner) {
    const Node& n = nodes[hits[hitIndex[owner]].node];
    double waited = frame.time - hoverSince;
    if (waited < kTooltipDelay) {
      // Asks for another frame when the delay runs out, keeping any earlier wake-up: after 0.2
      // seconds of waiting, 0.4 remain.
      wakeAfter = std::min(wakeAfter, kTooltipDelay - waited);
    } else {
      TextStyle st;
      st.size = 12;
      st.family = theme.fontFamily;
      constexpr float kMaxTooltipWidth = 260, kPadX = 8, kPadY = 5;
      TextMetrics tm = measureText(n.tooltip, st, kMaxTooltipWidth);
      float w = std::min(tm.width, kMaxTooltipWidth) + 2 * kPadX, h = tm.height + 2 * kPadY;
      const float viewW = nodes[0].rect.w, viewH = nodes[0].rect.h;
      // Centres the box on the pointer and keeps it 2 pixels from the sides. The inner max stops
      // the upper bound from falling below the lower one, which std::clamp requires, when the box
      // is wider than the window.
      float x = std::clamp(pointer.x - w / 2, 2.f, std::max(2.f, viewW - w - 2));
      float y = pointer.y + 20;
      // Flips above the pointer when there is no space below. With a window height of 600, the
      // pointer at 590 and a box 24 high, 610 + 24 passes 598, so y becomes 558.
      if (y + h > viewH - 2) y = std::max(2.f, pointer.y - h - 8);
      Rect box{x, y, w, h};
      DrawCommand shadow{DrawCommand::Kind::kShadow, box, 6};
      shadow.shadow = {0, 2, 8, 0, Color::hex(0x00000066)};
      // Appended after the whole tree, when each clip has been popped, so the tooltip lies over
      // everything and is not cut by its owner's ancestors.
      commands.push_back(std::move(shadow));
      Color bg = theme.background;
      bg.a = 0xf2;
      commands.push_back({DrawCommand::Kind::kFill, box, 6, bg});
      DrawCommand border{DrawCommand::Kind::kBorder, box, 6, theme.border};
      border.width = 1;
      commands.push_back(std::move(border));
      DrawCommand text{DrawCommand::Kind::kText, {x + kPadX, y + kPadY, w - 2 * kPadX, tm.height}, 0, theme.text};
      text.style = st;
      text.text = n.tooltip;
      commands.push_back(std::move(text));
    }
  }
}

}  // namespace toolkit

// The rectangles a backend redraws between two frames: every pixel that can
// change lies inside them, and unchanged commands stay out.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "ui/toolkit/damage.h"
#include "ui/toolkit/shadow_mask.h"

namespace {

using toolkit::Color;
using toolkit::DrawCommand;
using toolkit::Rect;
using K = DrawCommand::Kind;

// Colours are packed red, green, blue, alpha, with alpha in the low byte: 0x101820ff is opaque,
// 0x00000000 draws nothing. The zero before the colour is the corner radius.
DrawCommand fill(Rect r, uint32_t rgba) { return {K::kFill, r, 0, Color::hex(rgba)}; }
DrawCommand text(Rect r, const char* s) {
  DrawCommand d{K::kText, r, 0, Color::hex(0xffffffff)};
  d.text = s;
  return d;
}
// A radius of 0 gives a square clip. Each push in a list needs its own pop, since the commands
// between the two are what the clip holds.
DrawCommand push(Rect r, float radius = 0) { return {K::kPushClip, r, radius}; }
DrawCommand pop() { return {K::kPopClip}; }

// Text's box as laid out: its rect here.
Rect ink(const DrawCommand& c) {
  // inkBounds asks its callback for the size of a text. Answering with the command's own rect
  // keeps these tests free of fonts, so a text's expected box is simply the rect written in the
  // list.
  return toolkit::inkBounds(c, [](const DrawCommand& t) { return t.rect; });
}

// Edges are inclusive, so a rect covers itself. The expected boxes can therefore be the exact
// rects of the commands.
bool covers(const Rect& outer, const Rect& inner) {
  return outer.x <= inner.x && outer.y <= inner.y && outer.right() >= inner.right() && outer.bottom() >= inner.bottom();
}
// One rect must hold the whole of r. Two rects that only cover it together do not count, which
// makes this stricter than asking whether every pixel is redrawn.
bool coveredByAny(const std::vector<Rect>& rects, const Rect& r) {
  for (const Rect& o : rects)
    if (covers(o, r)) return true;
  return false;
}
// The opposite measure to coveredByAny: a partial overlap with a single rect is enough, so an
// unchanged box passes only if no damage reaches into it.
bool touchesAny(const std::vector<Rect>& rects, const Rect& r) {
  for (const Rect& o : rects)
    if (toolkit::overlaps(o, r)) return true;
  return false;
}

// A panel: a background, three rows with labels, a card clipped round.
std::vector<DrawCommand> panel() {
  // The tests address these by index, so adding or reordering commands here breaks them: 0
  // background, 1 to 6 the three rows as fill and label in turn, 7 the card's clip, 8 its fill, 9
  // the slider's fill, 10 the "50%" label, 11 the pop.
  return {
      fill({0, 0, 360, 600}, 0x101820ff),  fill({10, 10, 340, 40}, 0x00000000), text({20, 20, 200, 20}, "亮度"),
      fill({10, 60, 340, 40}, 0x00000000), text({20, 70, 200, 20}, "对比度"),   fill({10, 110, 340, 40}, 0x00000000),
      text({20, 120, 200, 20}, "色温"),    push({10, 300, 340, 200}, 12),       fill({10, 300, 340, 200}, 0x203040ff),
      fill({30, 400, 100, 6}, 0x4080ffff), text({30, 420, 300, 20}, "50%"),     pop(),
  };
}

// Each case edits a copy of the panel and compares it with an unedited one. Two bounds are
// checked: damage that is too small misses a changed box, and damage that is too large runs into
// an untouched one.
TEST(Damage, CoversWhatChangedAndLeavesTheRestOut) {
  struct Case {
    const char* what;
    std::function<void(std::vector<DrawCommand>&)> change;
    std::vector<Rect> changed;    // boxes that must be redrawn
    std::vector<Rect> untouched;  // boxes of unchanged commands that must not be
  };
  const Case kCases[] = {
      {"a row hovered",
       [](auto& l) { l[3].color = Color::hex(0xffffff14); },
       {{10, 60, 340, 40}},
       {{20, 20, 200, 20}, {20, 120, 200, 20}, {30, 420, 300, 20}}},
      {"the hover moving to another row",
       [](auto& l) {
         // Two separate rows change in one frame. Both boxes must be covered, while the labels
         // above and below them stay out.
         l[3].color = Color::hex(0xffffff14);
         l[5].color = Color::hex(0xffffff14);
       },
       {{10, 60, 340, 40}, {10, 110, 340, 40}},
       {{20, 20, 200, 20}, {30, 420, 300, 20}}},
      {"a slider's fill growing inside the card",
       [](auto& l) { l[9].rect.w = 140; },
       {{30, 400, 140, 6}},
       {{20, 70, 200, 20}, {30, 420, 300, 20}}},
      {"a typed character",
       [](auto& l) { l[10].text = "50%1"; },
       {{30, 420, 300, 20}},
       {{30, 400, 100, 6}, {20, 120, 200, 20}}},
      {"a command drawn in between",
       [](auto& l) {
         // The insertion shifts every later command by one index. Comparing the lists position by
         // position would report all of them as changed, and the label at y 120 would fail; the
         // lists have to be aligned first.
         l.insert(l.begin() + 4, fill({300, 65, 30, 30}, 0xff0000ff));
       },
       {{300, 65, 30, 30}},
       {{20, 20, 200, 20}, {20, 120, 200, 20}}},
      {"a command gone",
       [](auto& l) { l.erase(l.begin() + 9); },
       {{30, 400, 100, 6}},
       {{20, 70, 200, 20}, {30, 420, 300, 20}}},
      {"two overlapping commands drawn in the other order",
       [](auto& l) { std::swap(l[3], l[4]); },
       {{20, 70, 200, 20}},
       {{20, 20, 200, 20}, {20, 120, 200, 20}}},
      {"the card's clip moved: everything in it",
       [](auto& l) { l[7].rect.y = 301; },
       {{30, 400, 100, 6}, {30, 420, 300, 20}},
       {{20, 70, 200, 20}}},
  };
  for (const Case& c : kCases) {
    std::vector<DrawCommand> after = panel();
    c.change(after);
    const toolkit::Damage d = toolkit::damage(panel(), after, ink);
    // The ASSERTs leave the test at once, since the checks below mean little without a list of
    // rects. The EXPECTs let the remaining boxes and cases still be reported.
    ASSERT_FALSE(d.all) << c.what;
    ASSERT_FALSE(d.rects.empty()) << c.what;
    for (const Rect& r : c.changed) EXPECT_TRUE(coveredByAny(d.rects, r)) << c.what;
    for (const Rect& r : c.untouched) EXPECT_FALSE(touchesAny(d.rects, r)) << c.what;
  }
}

// The two panels are built separately, so equality has to come from the commands' contents. An
// empty list with all unset means "draw nothing"; all set would mean the opposite.
TEST(Damage, TheSameFrameNeedsNothing) {
  const toolkit::Damage d = toolkit::damage(panel(), panel(), ink);
  EXPECT_FALSE(d.all);
  EXPECT_TRUE(d.rects.empty());
}

TEST(Damage, WhatAClipHidesIsNotRedrawn) {
  std::vector<DrawCommand> after = panel();
  // Index 10 is between the card's push and pop, so the clip applies. The fill spans x 0..360 and
  // y 450..650; cut by the card (x 10..350, y 300..500) it leaves {10, 450, 340, 50}.
  after.insert(after.begin() + 10, fill({0, 450, 360, 200}, 0xff0000ff));  // reaches out of the card
  const toolkit::Damage d = toolkit::damage(panel(), after, ink);
  // Must be an ASSERT, because rects[0] is read next. The two checks then bound the rect from both
  // sides: no larger than the card, no smaller than the visible part of the fill.
  ASSERT_EQ(d.rects.size(), 1u);
  EXPECT_TRUE(covers({10, 300, 340, 200}, d.rects[0]));
  EXPECT_TRUE(covers(d.rects[0], {10, 450, 340, 50}));
}

TEST(Damage, AClipDrawnAnotherWayRedrawsWhatItHolds) {
  // The inner lambda copies m because it outlives the call that made it. The mode it returns is a
  // number the backend picks for a clip; with the same number in both frames, equal lists give no
  // damage.
  auto mode = [](uint8_t m) { return [m](std::span<const DrawCommand>, size_t) { return m; }; };
  const toolkit::Damage same = toolkit::damage(panel(), panel(), ink, 4, mode(1));
  EXPECT_TRUE(same.rects.empty());
  // Each frame's own mode: the card's clip goes from skipped to drawn.
  int calls = 0;
  // The first call answers 0 and later ones 1. Each panel has a single clip, so the two frames get
  // different modes although their commands are equal. The label inside the card must then be
  // redrawn, the one outside must not.
  toolkit::ClipMode flips = [&calls](std::span<const DrawCommand>, size_t) { return uint8_t(calls++ > 0); };
  const toolkit::Damage d = toolkit::damage(panel(), panel(), ink, 4, flips);
  EXPECT_TRUE(coveredByAny(d.rects, {30, 420, 300, 20}));
  EXPECT_FALSE(touchesAny(d.rects, {20, 70, 200, 20}));
}

// Twelve 10 x 10 boxes run down a diagonal without touching, and all change colour. With a limit
// of 1 the only rect that can cover them spans from (0,0) to (340,560), as the last box starts at
// (330,550).
TEST(Damage, ManyChangesMergeDownToTheLimitAndStillCoverThem) {
  std::vector<DrawCommand> before, after;
  for (int i = 0; i < 12; i++) {
    before.push_back(fill({float(i * 30), float(i * 50), 10, 10}, 0x000000ff));
    after.push_back(fill({float(i * 30), float(i * 50), 10, 10}, 0xffffffff));
  }
  for (size_t limit : {1u, 3u, 4u}) {
    const toolkit::Damage d = toolkit::damage(before, after, ink, limit);
    EXPECT_LE(d.rects.size(), limit);
    for (const DrawCommand& c : after) EXPECT_TRUE(coveredByAny(d.rects, c.rect)) << limit;
  }
}

// Each command moves from y 0 to y 1 and no two share an x, so no command of one frame equals any
// of the other. With 3000 on each side the answer is the all flag instead of a list of rects.
TEST(Damage, FramesTooDifferentToCompareAreRedrawnWhole) {
  std::vector<DrawCommand> before, after;
  for (int i = 0; i < 3000; i++) {
    before.push_back(fill({float(i), 0, 1, 1}, 0x000000ff));
    after.push_back(fill({float(i), 1, 1, 1}, 0x000000ff));
  }
  EXPECT_TRUE(toolkit::damage(before, after, ink).all);
}

// The box of each kind holds every pixel a backend draws for it: for
// shadows, every pixel of the mask the canvases draw.
TEST(InkBounds, HoldsEveryShadowPixel) {
  // Chosen to differ in what widens a mask: offset, blur and spread, a negative offset, a shadow
  // with none of these, and an inset one.
  const toolkit::Shadow kShadows[] = {
      {0, 2, 8, 0, Color::hex(0x00000066)},       {0, 10, 30, 0, Color::hex(0x00000080)},
      {-4, 6, 12, 3, Color::hex(0x000000ff)},     {0, 0, 0, 0, Color::hex(0x000000ff)},
      {2, 2, 6, 2, Color::hex(0xffffff40), true},
  };
  // The fractional origin puts the edges between device pixels at these scales, where a box that
  // ignored rounding would come out too small.
  const Rect box{40.3f, 50.6f, 120, 44};
  for (float scale : {1.f, 1.25f, 1.5f, 2.f}) {
    for (const toolkit::Shadow& s : kShadows) {
      DrawCommand c{K::kShadow, box, 10};
      c.shadow = s;
      const Rect b = ink(c);
      const toolkit::ShadowMask m = toolkit::renderShadowMask(box, 10, s, scale);
      for (int y = 0; y < m.h; y++)
        for (int x = 0; x < m.w; x++) {
          // The mask is stored row by row. Fully transparent pixels are skipped, so the mask
          // itself may be larger than the ink box. Converting y to size_t first makes the
          // multiplication unsigned and wide.
          if (m.alpha[size_t(y) * m.w + x] == 0) continue;
          // Mask coordinates are device pixels, the ink box is in layout units, so position and
          // size are divided by the scale. At scale 2, device column 81 becomes x 40.5, half a
          // unit wide.
          const Rect px{(m.x + x) / scale, (m.y + y) / scale, 1 / scale, 1 / scale};
          ASSERT_TRUE(covers(b, px)) << "scale " << scale << " blur " << s.blur << " at " << x << "," << y;
        }
    }
  }
}

TEST(InkBounds, HoldsStrokesAndTheirCaps) {
  DrawCommand line{K::kLine};
  // Half the width is added on every side, ends included: 2 around (10,20)..(110,20) gives x
  // 8..112 and y 18..22.
  line.from = {10, 20}, line.to = {110, 20}, line.width = 4;
  EXPECT_TRUE(covers(ink(line), {8, 18, 104, 4}));
  DrawCommand hair{K::kLine};
  hair.from = {50, 10}, hair.to = {50, 90}, hair.width = 0.5f;  // drawn a device pixel wide
  EXPECT_TRUE(covers(ink(hair), {49.5f, 9.5f, 1, 81}));
  DrawCommand border{K::kBorder, {10, 10, 50, 30}, 6};
  border.width = 1;
  EXPECT_TRUE(covers(ink(border), {10, 10, 50, 30}));
  // A clip puts down no pixels of its own, so its ink is empty even though its rect is not.
  EXPECT_TRUE(ink(push({0, 0, 100, 100})).empty());
}

}  // namespace

// A rounded clip equals its rectangle wherever its corners are not reached:
// the Wine canvas then clips by the rectangle instead of drawing offscreen.
TEST(Damage, ARoundedClipIsItsRectangleAwayFromTheCorners) {
  // The corner squares take x 10..22 and 338..350, y 300..312 and 488..500. The left strip (y
  // 312..488) fits exactly between two of them, so meeting an edge is no hit, while the box at
  // (21,311) overlaps by one pixel each way. A radius of 500 is limited to half the height, 100;
  // the corners then meet at y 400 and the box at 395..405 reaches them.
  const Rect card{10, 300, 340, 200};  // radius 12: corner squares 12 wide
  struct Case {
    const char* what;
    Rect box;
    float radius;
    bool misses;
  } cases[] = {
      {"a button well inside", {40, 380, 28, 28}, 12, true},
      {"a row across the middle, edge to edge", {10, 380, 340, 40}, 12, true},
      {"a strip down the left edge, below the top corner", {10, 312, 20, 176}, 12, true},
      {"one pixel into the top left corner", {21, 311, 10, 10}, 12, false},
      {"the bottom right corner", {340, 490, 20, 20}, 12, false},
      {"a fill of the whole card", card, 12, false},
      {"the whole card, unrounded", card, 0, true},
      {"a radius larger than the card: half its height", {10, 395, 340, 10}, 500, false},
      {"an empty box", {0, 0, 0, 0}, 12, true},
  };
  for (const Case& c : cases) EXPECT_EQ(toolkit::missesCorners(card, c.radius, c.box), c.misses) << c.what;
}

// Walks the commands a clip holds, with each box cut by the clips nested inside. In the third case
// the fill covers all four corners, but the nested clip leaves only x 40..240, y 340..440.
// Counting pushes and pops decides where a nested clip ends and where the outer one does.
TEST(Damage, WhatARoundedClipHoldsTellsWhetherItsCornersAreTouched) {
  struct Case {
    const char* what;
    std::vector<DrawCommand> list;  // the clip is the first command
    bool untouched;
  } cases[] = {
      {"a hover fill and a label inside",
       {push({10, 300, 340, 200}, 12), fill({40, 380, 28, 28}, 0xffffff20), text({80, 384, 100, 20}, "对比度"), pop()},
       true},
      {"the card's own fill reaches the corners",
       {push({10, 300, 340, 200}, 12), fill({10, 300, 340, 200}, 0x203040ff), pop()},
       false},
      {"a fill into a corner, cut by a nested clip away from it",
       {push({10, 300, 340, 200}, 12), push({40, 340, 200, 100}), fill({0, 290, 360, 220}, 0x203040ff), pop(), pop()},
       true},
      {"after the nested clip's pop the card's corners count again",
       {push({10, 300, 340, 200}, 12), push({40, 340, 200, 100}), pop(), fill({10, 300, 30, 30}, 0x203040ff), pop()},
       false},
      {"what follows the clip's pop is not its own",
       {push({10, 300, 340, 200}, 12), fill({40, 380, 28, 28}, 0xffffff20), pop(), fill({0, 0, 360, 600}, 0x101820ff)},
       true},
  };
  for (const Case& c : cases) EXPECT_EQ(toolkit::cornersUntouched(c.list, 0, ink), c.untouched) << c.what;
}

// Commands a redraw box can leave out: nothing they draw lands in it.
TEST(Damage, ACommandThatDrawsNothingInTheBoxIsLeftOut) {
  // The border runs from x 14 to 346. A box ending at 332 is clear of the stroke and one spanning
  // 330..360 crosses it. Near the rounded corner the stroke curves inward, so a box at (16,144)
  // counts as touched.
  DrawCommand card{K::kBorder, {14, 142, 332, 156}, 18, Color::hex(0xffffff33)};
  card.width = 1;
  DrawCommand thick = card;
  // The box tested against this one starts at x 20, exactly the stroke's width in from the edge at
  // 14, and must still count as touched.
  thick.width = 6;
  DrawCommand clear = fill({0, 0, 360, 600}, 0x00000000);
  // The flat colour is transparent but a gradient is set, so the stops decide. One stop with alpha
  // 0x10 is enough to keep the command; only with both at zero can it be left out.
  DrawCommand fade = fill({0, 0, 360, 600}, 0x00000000);
  fade.hasGradient = true;
  fade.gradient.from = Color::hex(0xffffff00);
  fade.gradient.to = Color::hex(0xffffff10);
  DrawCommand faded = fade;
  faded.gradient.to = Color::hex(0xffffff00);
  struct Case {
    const char* what;
    DrawCommand c;
    Rect box;
    bool untouched;
  } cases[] = {
      {"a button well inside the card's border", card, {60, 190, 30, 28}, true},
      {"a button near the card's right edge, clear of the stroke", card, {302, 195, 30, 28}, true},
      {"a box across the card's edge", card, {330, 195, 30, 28}, false},
      {"a box in the card's rounded corner, inside its rectangle", card, {16, 144, 6, 6}, false},
      {"a box inside a thin border's edge is within a thick one's stroke", thick, {20, 195, 30, 28}, false},
      {"the whole surface", card, {0, 0, 360, 600}, false},
      {"a transparent fill", clear, {0, 0, 360, 600}, true},
      {"a gradient with a visible stop", fade, {0, 0, 360, 600}, false},
      {"a gradient transparent at both stops", faded, {0, 0, 360, 600}, true},
      {"an opaque fill", fill({0, 0, 10, 10}, 0x000000ff), {0, 0, 10, 10}, false},
      {"a clip", push({0, 0, 10, 10}, 4), {0, 0, 10, 10}, false},
  };
  // A clip is expected to be kept although it draws nothing: dropping it would change what the
  // commands up to its pop show.
  for (const Case& c : cases) EXPECT_EQ(toolkit::leavesUntouched(c.c, c.box), c.untouched) << c.what;
}

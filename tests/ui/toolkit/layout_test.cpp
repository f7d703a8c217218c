/*
 * Checks where elements end up after layout and what they draw. The table test builds one small
 * tree per case, keeps handles to the interesting elements in a map and compares their bounds with
 * expected rectangles once the harness has finished the build. The tests after it build their own
 * trees and mostly read the context's draw commands or their text dump: clips, icons, decorations,
 * opacity and inherited text style. The last one calls the gradient helper directly. Bounds are
 * read only after build() returns, and input fed between two builds shows in the later one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "harness.h"

namespace {

using toolkit::Align;
using toolkit::Context;
using toolkit::El;
using toolkit::Rect;
using Probes = std::map<std::string, El>;

// Text in these cases measures 5 per character and 12.5 per line, so four letters are 20 wide; the
// expected numbers follow from that.
struct LayoutCase {
  const char* name;
  // Stores handles under the names that want uses. Each begin call is paired with an end(); text()
  // and spacer() open nothing and take none.
  std::function<void(Context&, Probes&)> build;
  // Lists only the elements worth checking, by probe name.
  std::vector<std::pair<const char*, Rect>> want;
};

// The root is 200 x 200 and stretches its children to its width.
const std::vector<LayoutCase>& cases() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const std::vector<LayoutCase> kCases = {
      {"row gap and padding",
       [](Context& c, Probes& p) {
         // Padding counts on both sides, which makes the row 10 + 10 + 10 = 30 high; b starts at
         // 10 + 20 + 5 = 35.
         p["row"] = c.beginRow().padding(10).gap(5);
         p["a"] = c.beginBox().size(20, 10);
         c.end();
         p["b"] = c.beginBox().size(30, 10);
         c.end();
         c.end();
       },
       {{"row", {0, 0, 200, 30}}, {"a", {10, 10, 20, 10}}, {"b", {35, 10, 30, 10}}}},
      {"grow shares the free width by weight",
       [](Context& c, Probes& p) {
         c.beginRow();
         p["fixed"] = c.beginBox().size(40, 10);
         c.end();
         // The fixed box leaves 200 - 40 = 160, split 1:3 into 40 and 120. The spacers have no
         // height, so centring in the 10-high row puts them at y 5.
         p["one"] = c.spacer().grow(1);
         p["three"] = c.spacer().grow(3);
         c.end();
       },
       {{"fixed", {0, 0, 40, 10}}, {"one", {40, 5, 40, 0}}, {"three", {80, 5, 120, 0}}}},
      {"growing children share equally whatever their content",
       [](Context& c, Probes& p) {
         c.beginRow();
         // The contents are 20 and 5 wide, yet both get 200 / 2 = 100. Sharing out only the space
         // left over would give 107.5 and 92.5.
         p["long"] = c.text("aaaa").grow();
         p["short"] = c.text("a").grow();
         c.end();
       },
       {{"long", {0, 0, 100, 12.5}}, {"short", {100, 0, 100, 12.5}}}},
      {"a growing child is never squeezed below its content",
       [](Context& c, Probes& p) {
         c.beginRow().width(100);
         // An even split would be 50 each, but 16 characters need 80. The text keeps its 80 and
         // the spacer takes the remaining 20.
         p["text"] = c.text("aaaaaaaaaaaaaaaa").grow();
         p["box"] = c.spacer();
         c.end();
       },
       {{"text", {0, 0, 80, 12.5}}, {"box", {80, 6.25, 20, 0}}}},
      {"minimum width 0 lets a growing text give way",
       [](Context& c, Probes& p) {
         c.beginRow().width(100).gap(0);
         // The content is 100 wide; with the minimum at 0 it can drop to the 100 - 60 = 40 that
         // the chip leaves. The line stays 12.5 high, so the chip sits at (12.5 - 10) / 2 = 1.25.
         p["text"] = c.text("aaaaaaaaaaaaaaaaaaaa").grow().minWidth(0).singleLine();
         p["chip"] = c.beginBox().size(60, 10);
         c.end();
         c.end();
       },
       {{"text", {0, 0, 40, 12.5}}, {"chip", {40, 1.25, 60, 10}}}},
      {"an explicit minimum shrinks a plain child down to it",
       [](Context& c, Probes& p) {
         c.beginRow().width(100);
         p["fixed"] = c.beginBox().size(80, 10);
         c.end();
         // 80 + 40 is 20 too much for the row. The text gives up all of it and ends at 20, still
         // above its minimum of 10, while the box keeps its fixed size.
         p["text"] = c.text("aaaaaaaa").minWidth(10).singleLine();
         c.end();
       },
       {{"fixed", {0, 1.25, 80, 10}}, {"text", {80, 0, 20, 12.5}}}},
      {"rows centre across their height by default",
       [](Context& c, Probes& p) {
         c.beginRow().height(50);
         p["a"] = c.beginBox().size(10, 10);
         c.end();
         c.end();
       },
       {{"a", {0, 20, 10, 10}}}},
      {"a row aligned to its end puts children on its bottom edge",
       [](Context& c, Probes& p) {
         // Tops differ while bottoms meet at 50: 50 - 10 = 40 and 50 - 30 = 20. The gap puts the
         // second child at 10 + 8 = 18.
         c.beginRow().height(50).align(Align::kEnd).gap(8);
         p["short"] = c.beginBox().size(10, 10);
         c.end();
         p["tall"] = c.beginBox().size(10, 30);
         c.end();
         c.end();
       },
       {{"short", {0, 40, 10, 10}}, {"tall", {18, 20, 10, 30}}}},
      {"columns stretch children to their width; centred ones keep their own",
       [](Context& c, Probes& p) {
         c.beginColumn().width(100);
         p["stretched"] = c.text("ab");
         c.end();
         // The root stacks the two columns, so this one begins at y 12.5. Its text keeps its 10
         // and sits at (100 - 10) / 2 = 45.
         c.beginColumn().width(100).align(Align::kCenter);
         p["centred"] = c.text("ab");
         c.end();
       },
       {{"stretched", {0, 0, 100, 12.5}}, {"centred", {45, 12.5, 10, 12.5}}}},
      {"a centred box centres its content both ways",
       [](Context& c, Probes& p) {
         // Across (30 - 5) / 2 = 12.5, down (28 - 12.5) / 2 = 7.75.
         c.beginBox().size(30, 28).center();
         p["icon"] = c.text("a");
         c.end();
       },
       {{"icon", {12.5, 7.75, 5, 12.5}}}},
      {"free height in a column goes to growing children",
       [](Context& c, Probes& p) {
         c.beginColumn().height(100).gap(4);
         p["top"] = c.beginBox().height(10);
         c.end();
         // Gets 100 - 10 - 4 = 86, starting below the top box and the gap at 14.
         p["rest"] = c.beginBox().grow();
         c.end();
         c.end();
       },
       {{"top", {0, 0, 200, 10}}, {"rest", {0, 14, 200, 86}}}},
      {"a grid has equal columns and rows as tall as their tallest cell",
       [](Context& c, Probes& p) {
         // Three gaps leave 200 - 18 = 182, or 45.5 per column, so columns start 51.5 apart. The
         // second row starts at 20 + 6 = 26, below the tallest cell of the first.
         c.beginGrid(4).gap(6);
         for (int i = 0; i < 6; i++) {
           if (i == 2) {  // no height of its own: stretched to the row
             p["c2"] = c.spacer();
             // A spacer has no end() of its own, so the one below must be skipped to keep the
             // calls balanced.
             continue;
           }
           p["c" + std::to_string(i)] = c.beginBox().height(i == 1 ? 20 : 10);
           c.end();
         }
         c.end();
       },
       {{"c0", {0, 0, 45.5, 10}},
        {"c1", {51.5, 0, 45.5, 20}},
        {"c2", {103, 0, 45.5, 20}},
        {"c3", {154.5, 0, 45.5, 10}},
        {"c4", {0, 26, 45.5, 10}},
        {"c5", {51.5, 26, 45.5, 10}}}},
      {"absolute children sit at the parent's edges and take no room",
       [](Context& c, Probes& p) {
         c.beginRow();
         p["area"] = c.beginBox().size(50, 110);
         // Nested in the area, so its edges refer to that box: left and right 0 stretch it to 50,
         // and bottom 0 puts it at 110 - 27.5 = 82.5.
         p["bar"] = c.beginBox().left(0).right(0).bottom(0).height(27.5);
         c.end();
         // Measured from the right edge: 50 - 5 - 4 = 41.
         p["corner"] = c.beginBox().right(5).top(5).size(4, 4);
         c.end();
         c.end();
         // Starts at 50, right after the area, which shows that the absolute boxes added nothing
         // to the row.
         p["next"] = c.beginBox().size(10, 10);
         c.end();
         c.end();
       },
       {{"area", {0, 0, 50, 110}},
        {"bar", {0, 82.5, 50, 27.5}},
        {"corner", {41, 5, 4, 4}},
        {"next", {50, 50, 10, 10}}}},
      {"margins keep siblings apart",
       [](Context& c, Probes& p) {
         c.beginColumn();
         // The third margin value is the bottom one: b starts at 10 + 12 = 22.
         p["a"] = c.beginBox().height(10).margin({0, 0, 12, 0});
         c.end();
         // The second and fourth values are the sides, which narrow the stretched width to 200 - 8
         // = 192.
         p["b"] = c.beginBox().height(10).margin({0, 4, 0, 4});
         c.end();
         c.end();
       },
       {{"a", {0, 0, 200, 10}}, {"b", {4, 22, 192, 10}}}},
      {"text wraps at its width",
       [](Context& c, Probes& p) {
         c.beginColumn().width(50);
         // Two words and a space take 45 of the 50; the third word would need 70 in all, so it
         // moves to a second line and the height doubles to 25.
         p["text"] = c.text("aaaa aaaa aaaa");
         p["after"] = c.beginBox().height(1);
         c.end();
         c.end();
       },
       {{"text", {0, 0, 50, 25}}, {"after", {0, 25, 50, 1}}}},
      {"fixed sizes win over content; minimum over fixed",
       [](Context& c, Probes& p) {
         c.beginRow();
         p["fixed"] = c.text("aaaaaaaa").width(12).singleLine();
         // The minimum of 9 beats the width of 5, and centring gives (12.5 - 3) / 2 = 4.75.
         p["min"] = c.beginBox().width(5).minWidth(9).height(3);
         c.end();
         c.end();
       },
       {{"fixed", {0, 0, 12, 12.5}}, {"min", {12, 4.75, 9, 3}}}},
  };
  return kCases;
}

TEST(Layout, Cases) {
  for (const LayoutCase& tc : cases()) {
    // A fresh harness per case keeps state from one tree out of the next.
    uitest::Harness h;
    Probes probes;
    h.build([&](Context& c) { tc.build(c, probes); });
    for (const auto& [key, want] : tc.want) {
      // Checked first because operator[] below would quietly insert an empty handle for a missing
      // key.
      ASSERT_TRUE(probes.contains(key)) << tc.name << ": no probe " << key;
      Rect got = probes[key].bounds();
      // Compared with a tolerance, as the layout works in floats.
      bool same = std::fabs(got.x - want.x) < 0.01f && std::fabs(got.y - want.y) < 0.01f &&
                  std::fabs(got.w - want.w) < 0.01f && std::fabs(got.h - want.h) < 0.01f;
      EXPECT_TRUE(same) << tc.name << ": " << key << " is " << uitest::str(got) << ", want " << uitest::str(want);
    }
  }
}

TEST(Layout, ScrollAreaClipsAndClampsItsOffset) {
  uitest::Harness h;
  toolkit::El content;
  auto build = [&](Context& c) {
    // Every build sets the same key before the scroll area, which is built anew each time.
    c.key("list");
    c.beginScroll().height(50).radius(8);
    // Assigned again in each build, so the bounds read below belong to the latest one.
    content = c.beginColumn();
    for (int i = 0; i < 10; i++) {
      c.beginBox().height(20);
      c.end();
    }
    c.end();
    c.end();
  };
  h.build(build);
  EXPECT_EQ(content.bounds().y, 0);
  // Children are clipped to the area's rounded box.
  bool clipped = false;
  for (const toolkit::DrawCommand& d : h.ctx.commands()) {
    // A later clip overwrites the result, so the area's clip has to be the last one pushed.
    if (d.kind == toolkit::DrawCommand::Kind::kPushClip) clipped = d.rect == Rect{0, 0, 200, 50} && d.radius == 8;
  }
  EXPECT_TRUE(clipped) << h.dump();

  h.ctx.feed(toolkit::InputEvent::wheelAt(10, 10, 1));
  h.build(build);
  EXPECT_EQ(content.bounds().y, -48) << "one notch scrolls 48 pixels";
  // Far more than the content allows: ten boxes of 20 make 200, which leaves 200 - 50 = 150 to
  // scroll.
  h.ctx.feed(toolkit::InputEvent::wheelAt(10, 10, 100));
  h.build(build);
  EXPECT_EQ(content.bounds().y, -150) << "never past the end: 200 of content in a 50-high area";
  h.ctx.feed(toolkit::InputEvent::wheelAt(10, 10, -100));
  h.build(build);
  EXPECT_EQ(content.bounds().y, 0) << "never before the start";
}

TEST(Layout, IconIsASquareOfTheFontSizeStrokedInTheTextColour) {
  uitest::Harness h;
  // Must outlive the commands: the draw command points at this object, as the address comparison
  // below requires.
  toolkit::Path path;
  path.moveTo({2, 12});
  path.lineTo({22, 12});
  toolkit::El icon;
  h.build([&](Context& c) {
    c.beginRow().textColor(toolkit::Color::hex(0x8ee9e1ff));
    icon = c.icon(path).fontSize(16);
    c.end();
  });
  EXPECT_EQ(icon.bounds().w, 16);
  EXPECT_EQ(icon.bounds().h, 16);
  const toolkit::DrawCommand* drawn = nullptr;
  for (const toolkit::DrawCommand& d : h.ctx.commands()) {
    if (d.kind == toolkit::DrawCommand::Kind::kPath) drawn = &d;
  }
  ASSERT_NE(drawn, nullptr) << h.dump();
  EXPECT_EQ(drawn->path, &path);
  EXPECT_EQ(drawn->rect.w, 16);
  EXPECT_EQ(drawn->color, toolkit::Color::hex(0x8ee9e1ff)) << "inherited from the row";
  // Stroke width scales with the icon: 2 * 16 / 24 is about 1.33 pixels.
  EXPECT_FLOAT_EQ(drawn->width, 2 * 16 / 24.f) << "two units of the 24-unit grid";
}

TEST(Layout, DecorationsComeInPaintOrder) {
  uitest::Harness h;
  // The inset shadow is set before the drop shadow, yet the drop shadow is painted first, under
  // the fill, and the inset one over it. The paint callback comes after the border and before the
  // child text.
  h.build([&](Context& c) {
    c.beginBox()
        .size(100, 40)
        .radius(12)
        .gradient(140, toolkit::Color::hex(0x8ee9e140), toolkit::Color::hex(0x4baecd17))
        .border(0.9f, toolkit::Color::hex(0x8ee9e199))
        .shadow({0, 1, 0, 0, toolkit::Color::hex(0xffffff40), true})
        .shadow({0, 2, 6, 0, toolkit::Color::hex(0x00000040)})
        .paint([](toolkit::Painter& p, Rect r) {
          p.line({r.x + 18, r.y + 1}, {r.right() - 18, r.y + 1}, 0.6f, toolkit::Color::hex(0xffffff33));
        });
    c.text("x").textColor(toolkit::Color::hex(0xff0000ff));
    c.end();
  });
  // The whole dump is compared, so an extra or missing command fails as well as a wrong order.
  std::string want =
      "shadow 0,0 100x40 r12 drop 0,2 blur 6 spread 0 #00000040\n"
      "fill 0,0 100x40 r12 gradient 140 #8ee9e140 #4baecd17\n"
      "shadow 0,0 100x40 r12 inset 0,1 blur 0 spread 0 #ffffff40\n"
      "border 0,0 100x40 r12 w0.9 #8ee9e199\n"
      "line 18,1-82,1 w0.6 #ffffff33\n"
      "text 0,0 100x12.5 \"x\" 10/400 #ff0000ff\n";
  EXPECT_EQ(h.dump(), want);
}

TEST(Layout, OpacityFadesTheSubtreeButKeepsItsPlace) {
  uitest::Harness h;
  toolkit::El after;
  h.build([&](Context& c) {
    c.beginRow();
    c.text("ab").opacity(0);
    after = c.text("c").textColor(toolkit::Color::hex(0xffffff80));
    c.end();
  });
  // The invisible text still takes its two characters, 2 * 5 = 10, although the dump holds no
  // command for it.
  EXPECT_EQ(after.bounds().x, 10);
  std::string dump = h.dump();
  EXPECT_EQ(dump.find("\"ab\""), std::string::npos) << dump;
  EXPECT_NE(dump.find("\"c\""), std::string::npos) << dump;
}

TEST(Layout, TextAttributesAreInherited) {
  uitest::Harness h;
  h.build([&](Context& c) {
    c.beginColumn().fontSize(12).fontWeight(600).tabular().textColor(toolkit::Color::hex(0x112233ff));
    // Spacing is set on the row and the rest on the column, so the text has to collect its style
    // from two levels.
    c.beginRow().letterSpacing(0.8f);
    c.text("1");
    c.end();
    c.end();
  });
  const toolkit::DrawCommand* text = nullptr;
  for (const toolkit::DrawCommand& d : h.ctx.commands()) {
    if (d.kind == toolkit::DrawCommand::Kind::kText) text = &d;
  }
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->style.size, 12);
  EXPECT_EQ(text->style.weight, 600);
  EXPECT_TRUE(text->style.tabular);
  EXPECT_FLOAT_EQ(text->style.letterSpacing, 0.8f);
  EXPECT_EQ(text->color, toolkit::Color::hex(0x112233ff));
  // One character is half the font size wide, plus its letter spacing: 6 + 0.8 = 6.8.
  EXPECT_EQ(text->rect.w, 12 / 2.f + 0.8f);
}

TEST(Layout, GradientLineSpansTheBoxAlongItsAngle) {
  struct Case {
    float angle;
    toolkit::Point start, end;
  };
  constexpr Case kCases[] = {
      {180, {50, 0}, {50, 20}},  // downwards
      {90, {0, 10}, {100, 10}},  // to the right
      {0, {50, 20}, {50, 0}},    // upwards
  };
  for (const Case& c : kCases) {
    // The line runs through the centre of the box, (50, 10), and for these angles ends on its
    // edges.
    toolkit::GradientLine g = toolkit::gradientLineFor({0, 0, 100, 20}, c.angle);
    EXPECT_NEAR(g.start.x, c.start.x, 1e-3) << c.angle;
    EXPECT_NEAR(g.start.y, c.start.y, 1e-3) << c.angle;
    EXPECT_NEAR(g.end.x, c.end.x, 1e-3) << c.angle;
    EXPECT_NEAR(g.end.y, c.end.y, 1e-3) << c.angle;
  }
  // At 145 degrees the corners get the end colours: the line's projection
  // of the top-left corner is its start.
  toolkit::GradientLine g = toolkit::gradientLineFor({0, 0, 100, 20}, 145);
  float dx = g.end.x - g.start.x, dy = g.end.y - g.start.y;
  // Projects the corner onto the line as a fraction of its length: 0 is the start, 1 the end.
  float along = ((0 - g.start.x) * dx + (0 - g.start.y) * dy) / (dx * dx + dy * dy);
  EXPECT_NEAR(along, 0, 1e-4);
}

}  // namespace

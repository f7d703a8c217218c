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

struct LayoutCase {
  const char* name;
  std::function<void(Context&, Probes&)> build;
  std::vector<std::pair<const char*, Rect>> want;
};

// The root is 200 x 200 and stretches its children to its width.
const std::vector<LayoutCase>& Cases() {
  static const std::vector<LayoutCase> cases = {
      {"row gap and padding",
       [](Context& c, Probes& p) {
         p["row"] = c.BeginRow().Padding(10).Gap(5);
         p["a"] = c.BeginBox().Size(20, 10);
         c.End();
         p["b"] = c.BeginBox().Size(30, 10);
         c.End();
         c.End();
       },
       {{"row", {0, 0, 200, 30}}, {"a", {10, 10, 20, 10}}, {"b", {35, 10, 30, 10}}}},
      {"grow shares the free width by weight",
       [](Context& c, Probes& p) {
         c.BeginRow();
         p["fixed"] = c.BeginBox().Size(40, 10);
         c.End();
         p["one"] = c.Spacer().Grow(1);
         p["three"] = c.Spacer().Grow(3);
         c.End();
       },
       {{"fixed", {0, 0, 40, 10}}, {"one", {40, 5, 40, 0}}, {"three", {80, 5, 120, 0}}}},
      {"growing children share equally whatever their content",
       [](Context& c, Probes& p) {
         c.BeginRow();
         p["long"] = c.Text("aaaa").Grow();
         p["short"] = c.Text("a").Grow();
         c.End();
       },
       {{"long", {0, 0, 100, 12.5}}, {"short", {100, 0, 100, 12.5}}}},
      {"a growing child is never squeezed below its content",
       [](Context& c, Probes& p) {
         c.BeginRow().Width(100);
         p["text"] = c.Text("aaaaaaaaaaaaaaaa").Grow();
         p["box"] = c.Spacer();
         c.End();
       },
       {{"text", {0, 0, 80, 12.5}}, {"box", {80, 6.25, 20, 0}}}},
      {"minimum width 0 lets a growing text give way",
       [](Context& c, Probes& p) {
         c.BeginRow().Width(100).Gap(0);
         p["text"] = c.Text("aaaaaaaaaaaaaaaaaaaa").Grow().MinWidth(0).SingleLine();
         p["chip"] = c.BeginBox().Size(60, 10);
         c.End();
         c.End();
       },
       {{"text", {0, 0, 40, 12.5}}, {"chip", {40, 1.25, 60, 10}}}},
      {"an explicit minimum shrinks a plain child down to it",
       [](Context& c, Probes& p) {
         c.BeginRow().Width(100);
         p["fixed"] = c.BeginBox().Size(80, 10);
         c.End();
         p["text"] = c.Text("aaaaaaaa").MinWidth(10).SingleLine();
         c.End();
       },
       {{"fixed", {0, 1.25, 80, 10}}, {"text", {80, 0, 20, 12.5}}}},
      {"rows centre across their height by default",
       [](Context& c, Probes& p) {
         c.BeginRow().Height(50);
         p["a"] = c.BeginBox().Size(10, 10);
         c.End();
         c.End();
       },
       {{"a", {0, 20, 10, 10}}}},
      {"a row aligned to its end puts children on its bottom edge",
       [](Context& c, Probes& p) {
         c.BeginRow().Height(50).Align(Align::End).Gap(8);
         p["short"] = c.BeginBox().Size(10, 10);
         c.End();
         p["tall"] = c.BeginBox().Size(10, 30);
         c.End();
         c.End();
       },
       {{"short", {0, 40, 10, 10}}, {"tall", {18, 20, 10, 30}}}},
      {"columns stretch children to their width; centred ones keep their own",
       [](Context& c, Probes& p) {
         c.BeginColumn().Width(100);
         p["stretched"] = c.Text("ab");
         c.End();
         c.BeginColumn().Width(100).Align(Align::Center);
         p["centred"] = c.Text("ab");
         c.End();
       },
       {{"stretched", {0, 0, 100, 12.5}}, {"centred", {45, 12.5, 10, 12.5}}}},
      {"a centred box centres its content both ways",
       [](Context& c, Probes& p) {
         c.BeginBox().Size(30, 28).Center();
         p["icon"] = c.Text("a");
         c.End();
       },
       {{"icon", {12.5, 7.75, 5, 12.5}}}},
      {"free height in a column goes to growing children",
       [](Context& c, Probes& p) {
         c.BeginColumn().Height(100).Gap(4);
         p["top"] = c.BeginBox().Height(10);
         c.End();
         p["rest"] = c.BeginBox().Grow();
         c.End();
         c.End();
       },
       {{"top", {0, 0, 200, 10}}, {"rest", {0, 14, 200, 86}}}},
      {"a grid has equal columns and rows as tall as their tallest cell",
       [](Context& c, Probes& p) {
         c.BeginGrid(4).Gap(6);
         for (int i = 0; i < 6; i++) {
           if (i == 2) {  // no height of its own: stretched to the row
             p["c2"] = c.Spacer();
             continue;
           }
           p["c" + std::to_string(i)] = c.BeginBox().Height(i == 1 ? 20 : 10);
           c.End();
         }
         c.End();
       },
       {{"c0", {0, 0, 45.5, 10}}, {"c1", {51.5, 0, 45.5, 20}}, {"c2", {103, 0, 45.5, 20}}, {"c3", {154.5, 0, 45.5, 10}}, {"c4", {0, 26, 45.5, 10}},
        {"c5", {51.5, 26, 45.5, 10}}}},
      {"absolute children sit at the parent's edges and take no room",
       [](Context& c, Probes& p) {
         c.BeginRow();
         p["area"] = c.BeginBox().Size(50, 110);
         p["bar"] = c.BeginBox().Left(0).Right(0).Bottom(0).Height(27.5);
         c.End();
         p["corner"] = c.BeginBox().Right(5).Top(5).Size(4, 4);
         c.End();
         c.End();
         p["next"] = c.BeginBox().Size(10, 10);
         c.End();
         c.End();
       },
       {{"area", {0, 0, 50, 110}}, {"bar", {0, 82.5, 50, 27.5}}, {"corner", {41, 5, 4, 4}}, {"next", {50, 50, 10, 10}}}},
      {"margins keep siblings apart",
       [](Context& c, Probes& p) {
         c.BeginColumn();
         p["a"] = c.BeginBox().Height(10).Margin({0, 0, 12, 0});
         c.End();
         p["b"] = c.BeginBox().Height(10).Margin({0, 4, 0, 4});
         c.End();
         c.End();
       },
       {{"a", {0, 0, 200, 10}}, {"b", {4, 22, 192, 10}}}},
      {"text wraps at its width",
       [](Context& c, Probes& p) {
         c.BeginColumn().Width(50);
         p["text"] = c.Text("aaaa aaaa aaaa");
         p["after"] = c.BeginBox().Height(1);
         c.End();
         c.End();
       },
       {{"text", {0, 0, 50, 25}}, {"after", {0, 25, 50, 1}}}},
      {"fixed sizes win over content; minimum over fixed",
       [](Context& c, Probes& p) {
         c.BeginRow();
         p["fixed"] = c.Text("aaaaaaaa").Width(12).SingleLine();
         p["min"] = c.BeginBox().Width(5).MinWidth(9).Height(3);
         c.End();
         c.End();
       },
       {{"fixed", {0, 0, 12, 12.5}}, {"min", {12, 4.75, 9, 3}}}},
  };
  return cases;
}

TEST(Layout, Cases) {
  for (const LayoutCase& tc : Cases()) {
    uitest::Harness h;
    Probes probes;
    h.Build([&](Context& c) { tc.build(c, probes); });
    for (const auto& [key, want] : tc.want) {
      ASSERT_TRUE(probes.contains(key)) << tc.name << ": no probe " << key;
      Rect got = probes[key].Bounds();
      bool same = std::fabs(got.x - want.x) < 0.01f && std::fabs(got.y - want.y) < 0.01f && std::fabs(got.w - want.w) < 0.01f &&
                  std::fabs(got.h - want.h) < 0.01f;
      EXPECT_TRUE(same) << tc.name << ": " << key << " is " << uitest::Str(got) << ", want " << uitest::Str(want);
    }
  }
}

TEST(Layout, ScrollAreaClipsAndClampsItsOffset) {
  uitest::Harness h;
  toolkit::El content;
  auto build = [&](Context& c) {
    c.Key("list");
    c.BeginScroll().Height(50).Radius(8);
    content = c.BeginColumn();
    for (int i = 0; i < 10; i++) {
      c.BeginBox().Height(20);
      c.End();
    }
    c.End();
    c.End();
  };
  h.Build(build);
  EXPECT_EQ(content.Bounds().y, 0);
  // Children are clipped to the area's rounded box.
  bool clipped = false;
  for (const toolkit::DrawCommand& d : h.ctx.commands()) {
    if (d.kind == toolkit::DrawCommand::Kind::PushClip) clipped = d.rect == Rect{0, 0, 200, 50} && d.radius == 8;
  }
  EXPECT_TRUE(clipped) << h.Dump();

  h.ctx.Feed(toolkit::InputEvent::WheelAt(10, 10, 1));
  h.Build(build);
  EXPECT_EQ(content.Bounds().y, -48) << "one notch scrolls 48 pixels";
  h.ctx.Feed(toolkit::InputEvent::WheelAt(10, 10, 100));
  h.Build(build);
  EXPECT_EQ(content.Bounds().y, -150) << "never past the end: 200 of content in a 50-high area";
  h.ctx.Feed(toolkit::InputEvent::WheelAt(10, 10, -100));
  h.Build(build);
  EXPECT_EQ(content.Bounds().y, 0) << "never before the start";
}

TEST(Layout, IconIsASquareOfTheFontSizeStrokedInTheTextColour) {
  uitest::Harness h;
  toolkit::Path path;
  path.MoveTo({2, 12});
  path.LineTo({22, 12});
  toolkit::El icon;
  h.Build([&](Context& c) {
    c.BeginRow().TextColor(toolkit::Color::Hex(0x8ee9e1ff));
    icon = c.Icon(path).FontSize(16);
    c.End();
  });
  EXPECT_EQ(icon.Bounds().w, 16);
  EXPECT_EQ(icon.Bounds().h, 16);
  const toolkit::DrawCommand* drawn = nullptr;
  for (const toolkit::DrawCommand& d : h.ctx.commands()) {
    if (d.kind == toolkit::DrawCommand::Kind::Path) drawn = &d;
  }
  ASSERT_NE(drawn, nullptr) << h.Dump();
  EXPECT_EQ(drawn->path, &path);
  EXPECT_EQ(drawn->rect.w, 16);
  EXPECT_EQ(drawn->color, toolkit::Color::Hex(0x8ee9e1ff)) << "inherited from the row";
  EXPECT_FLOAT_EQ(drawn->width, 2 * 16 / 24.f) << "two units of the 24-unit grid";
}

TEST(Layout, DecorationsComeInPaintOrder) {
  uitest::Harness h;
  h.Build([&](Context& c) {
    c.BeginBox()
        .Size(100, 40)
        .Radius(12)
        .Gradient(140, toolkit::Color::Hex(0x8ee9e140), toolkit::Color::Hex(0x4baecd17))
        .Border(0.9f, toolkit::Color::Hex(0x8ee9e199))
        .Shadow({0, 1, 0, 0, toolkit::Color::Hex(0xffffff40), true})
        .Shadow({0, 2, 6, 0, toolkit::Color::Hex(0x00000040)})
        .Paint([](toolkit::Painter& p, Rect r) { p.Line({r.x + 18, r.y + 1}, {r.right() - 18, r.y + 1}, 0.6f, toolkit::Color::Hex(0xffffff33)); });
    c.Text("x").TextColor(toolkit::Color::Hex(0xff0000ff));
    c.End();
  });
  std::string want =
      "shadow 0,0 100x40 r12 drop 0,2 blur 6 spread 0 #00000040\n"
      "fill 0,0 100x40 r12 gradient 140 #8ee9e140 #4baecd17\n"
      "shadow 0,0 100x40 r12 inset 0,1 blur 0 spread 0 #ffffff40\n"
      "border 0,0 100x40 r12 w0.9 #8ee9e199\n"
      "line 18,1-82,1 w0.6 #ffffff33\n"
      "text 0,0 100x12.5 \"x\" 10/400 #ff0000ff\n";
  EXPECT_EQ(h.Dump(), want);
}

TEST(Layout, OpacityFadesTheSubtreeButKeepsItsPlace) {
  uitest::Harness h;
  toolkit::El after;
  h.Build([&](Context& c) {
    c.BeginRow();
    c.Text("ab").Opacity(0);
    after = c.Text("c").TextColor(toolkit::Color::Hex(0xffffff80));
    c.End();
  });
  EXPECT_EQ(after.Bounds().x, 10);
  std::string dump = h.Dump();
  EXPECT_EQ(dump.find("\"ab\""), std::string::npos) << dump;
  EXPECT_NE(dump.find("\"c\""), std::string::npos) << dump;
}

TEST(Layout, TextAttributesAreInherited) {
  uitest::Harness h;
  h.Build([&](Context& c) {
    c.BeginColumn().FontSize(12).FontWeight(600).Tabular().TextColor(toolkit::Color::Hex(0x112233ff));
    c.BeginRow().LetterSpacing(0.8f);
    c.Text("1");
    c.End();
    c.End();
  });
  const toolkit::DrawCommand* text = nullptr;
  for (const toolkit::DrawCommand& d : h.ctx.commands()) {
    if (d.kind == toolkit::DrawCommand::Kind::Text) text = &d;
  }
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->style.size, 12);
  EXPECT_EQ(text->style.weight, 600);
  EXPECT_TRUE(text->style.tabular);
  EXPECT_FLOAT_EQ(text->style.letterSpacing, 0.8f);
  EXPECT_EQ(text->color, toolkit::Color::Hex(0x112233ff));
  EXPECT_EQ(text->rect.w, 12 / 2.f + 0.8f);
}

TEST(Layout, GradientLineSpansTheBoxAlongItsAngle) {
  struct Case {
    float angle;
    toolkit::Point start, end;
  };
  constexpr Case cases[] = {
      {180, {50, 0}, {50, 20}},    // downwards
      {90, {0, 10}, {100, 10}},    // to the right
      {0, {50, 20}, {50, 0}},      // upwards
  };
  for (const Case& c : cases) {
    toolkit::GradientLine g = toolkit::GradientLineFor({0, 0, 100, 20}, c.angle);
    EXPECT_NEAR(g.start.x, c.start.x, 1e-3) << c.angle;
    EXPECT_NEAR(g.start.y, c.start.y, 1e-3) << c.angle;
    EXPECT_NEAR(g.end.x, c.end.x, 1e-3) << c.angle;
    EXPECT_NEAR(g.end.y, c.end.y, 1e-3) << c.angle;
  }
  // At 145 degrees the corners get the end colours: the line's projection
  // of the top-left corner is its start.
  toolkit::GradientLine g = toolkit::GradientLineFor({0, 0, 100, 20}, 145);
  float dx = g.end.x - g.start.x, dy = g.end.y - g.start.y;
  float along = ((0 - g.start.x) * dx + (0 - g.start.y) * dy) / (dx * dx + dy * dy);
  EXPECT_NEAR(along, 0, 1e-4);
}

}  // namespace

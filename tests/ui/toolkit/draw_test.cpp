// The key under which backends keep a finished frame: any change that draws
// differently changes it, and nothing else does.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "ui/toolkit/draw.h"

namespace {

using toolkit::DrawCommand;

// One command of each of five kinds, with the fields that matter to it filled in. The path command
// points at the icon inside the same Frame, so a copied or moved Frame would still refer to the
// old one's icon; build a new Frame instead.
struct Frame {
  toolkit::Path icon;
  std::vector<DrawCommand> list;
  Frame() {
    icon.moveTo({2, 2});
    icon.lineTo({22, 12});
    DrawCommand fill{DrawCommand::Kind::kFill, {0, 0, 360, 98}, 24, toolkit::Color::hex(0x102030ff)};
    fill.hasGradient = true;
    fill.gradient = {155, toolkit::Color::hex(0x1e2e3fa3), toolkit::Color::hex(0x0d1829c2)};
    DrawCommand text{DrawCommand::Kind::kText, {16, 20, 210, 18}, 0, toolkit::Color::hex(0xffffffff)};
    text.text = "当前显示器";
    text.style.weight = 600;
    DrawCommand line{DrawCommand::Kind::kLine, {}, 0, toolkit::Color::hex(0xffffff33)};
    line.from = {32, 143.9f};
    line.to = {328, 143.9f};
    line.width = 0.6f;
    DrawCommand shadow{DrawCommand::Kind::kShadow, {10, 10, 50, 20}, 6};
    shadow.shadow = {0, 2, 8, 0, toolkit::Color::hex(0x00000066)};
    DrawCommand path{DrawCommand::Kind::kPath, {300, 30, 16, 16}, 0, toolkit::Color::hex(0xdffffdff)};
    path.width = 1.5f;
    path.path = &icon;
    // The cases below pick commands by this order: 0 fill, 1 text, 2 line, 3 shadow, 4 path.
    list = {fill, text, line, shadow, path};
  }
};

std::string keyOf(const Frame& f) { return toolkit::drawListKey(f.list); }

TEST(DrawListKey, EveryChangeThatDrawsDifferentlyChangesIt) {
  struct Case {
    const char* what;
    std::function<void(Frame&)> change;
  };
  // Each case alters a single thing, some by the smallest step: the gradient's green goes from
  // 0x18 to 0x19. A field left out of the key would let a backend show a stale frame.
  const Case kCases[] = {
      {"a command's kind", [](Frame& f) { f.list[2].kind = DrawCommand::Kind::kBorder; }},
      {"a rect", [](Frame& f) { f.list[0].rect.h = 99; }},
      {"a radius", [](Frame& f) { f.list[0].radius = 12; }},
      {"a colour", [](Frame& f) { f.list[1].color.a = 0x80; }},
      {"a gradient stop", [](Frame& f) { f.list[0].gradient.to.g++; }},
      {"a gradient angle", [](Frame& f) { f.list[0].gradient.angle = 180; }},
      {"a stroke width", [](Frame& f) { f.list[2].width = 1; }},
      {"a line end", [](Frame& f) { f.list[2].to.x = 300; }},
      {"a shadow's blur", [](Frame& f) { f.list[3].shadow.blur = 9; }},
      {"a shadow turned inset", [](Frame& f) { f.list[3].shadow.inset = true; }},
      {"a text", [](Frame& f) { f.list[1].text = "选择显示器"; }},
      {"a text's weight", [](Frame& f) { f.list[1].style.weight = 400; }},
      {"a text's family", [](Frame& f) { f.list[1].style.family = "Segoe UI"; }},
      {"a text made single-line", [](Frame& f) { f.list[1].style.singleLine = true; }},
      {"a path's point, changed in place",
       [](Frame& f) {
         // The command's pointer stays the same while the path behind it grows, so the key has to
         // be made from the path's points and not from its address.
         f.icon.lineTo({12, 22});
       }},
      {"a command more", [](Frame& f) { f.list.push_back(f.list[1]); }},
      {"two commands swapped", [](Frame& f) { std::swap(f.list[1], f.list[2]); }},
  };
  Frame base;
  const std::string before = keyOf(base);
  for (const Case& c : kCases) {
    // A fresh Frame for each case keeps changes from adding up, so a failure names the one field
    // responsible.
    Frame f;
    c.change(f);
    EXPECT_NE(keyOf(f), before) << c.what;
  }
}

TEST(DrawListKey, TheSameDrawingElsewhereInMemoryKeepsIt) {
  auto a = std::make_unique<Frame>();
  const std::string first = keyOf(*a);
  // Another frame's commands, its own path at another address: the same picture.
  auto b = std::make_unique<Frame>();
  a.reset();
  EXPECT_EQ(keyOf(*b), first);
  // No commands give an empty key.
  EXPECT_EQ(toolkit::drawListKey({}), "");
}

// Strings are kept apart by their lengths, not run together.
TEST(DrawListKey, TextAndFamilyDoNotRunTogether) {
  Frame a, b;
  // Family followed by text reads "bca" in both frames, as "bc" + "a" and "b" + "ca". Plain
  // joining would give two different drawings one key.
  a.list[1].style.family = "bc";
  a.list[1].text = "a";
  b.list[1].style.family = "b";
  b.list[1].text = "ca";
  EXPECT_NE(keyOf(a), keyOf(b));
}

}  // namespace

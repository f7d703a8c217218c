#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"

namespace {

using toolkit::Context;
using toolkit::InputEvent;

// A 100 x 40 button at the top left whose results are recorded per build.
struct Button {
  bool clicked = false, hovered = false, pressed = false;
  void operator()(Context& c) {
    c.Key("button");
    toolkit::El b = c.BeginBox().Size(100, 40).Cursor(toolkit::Cursor::Hand);
    c.Text("ok");
    c.End();
    clicked = b.Clicked();
    hovered = b.Hovered();
    pressed = b.Pressed();
  }
};

TEST(Input, ClickIsReportedInTheBuildAfterTheRelease) {
  uitest::Harness h;
  Button b;
  h.Build(std::ref(b));
  h.ctx.Feed(InputEvent::Move(10, 10));
  h.ctx.Feed(InputEvent::Down(10, 10));
  EXPECT_TRUE(h.ctx.wantsFrame());
  h.Build(std::ref(b));
  EXPECT_TRUE(b.pressed);
  EXPECT_TRUE(b.hovered);
  EXPECT_FALSE(b.clicked);
  h.ctx.Feed(InputEvent::Up(10, 10));
  h.Build(std::ref(b));
  EXPECT_TRUE(b.clicked);
  EXPECT_FALSE(b.pressed);
  h.Build(std::ref(b));
  EXPECT_FALSE(b.clicked) << "reported once";
  EXPECT_EQ(h.ctx.cursor(), toolkit::Cursor::Hand);
}

TEST(Input, ReleaseElsewhereIsNoClick) {
  uitest::Harness h;
  Button b;
  h.Build(std::ref(b));
  h.ctx.Feed(InputEvent::Down(10, 10));
  h.ctx.Feed(InputEvent::Up(150, 150));
  h.Build(std::ref(b));
  EXPECT_FALSE(b.clicked);
  // And a press that began elsewhere does not click on release over it.
  h.ctx.Feed(InputEvent::Down(150, 150));
  h.ctx.Feed(InputEvent::Up(10, 10));
  h.Build(std::ref(b));
  EXPECT_FALSE(b.clicked);
  EXPECT_TRUE(b.hovered);
}

TEST(Input, ClickGoesToTheInnermostInteractiveElement) {
  uitest::Harness h;
  bool outer = false, inner = false;
  auto build = [&](Context& c) {
    c.Key("card");
    toolkit::El card = c.BeginColumn().Padding(10).Cursor(toolkit::Cursor::Hand);
    c.Key("chip");
    toolkit::El chip = c.BeginBox().Size(50, 20);
    c.Text("x");
    c.End();
    c.End();
    outer = card.Clicked();
    inner = chip.Clicked();
  };
  h.Build(build);
  h.Click(15, 15);  // on the chip's text
  h.Build(build);
  EXPECT_TRUE(inner);
  EXPECT_FALSE(outer);
  h.Click(150, 15);  // on the card beside the chip
  h.Build(build);
  EXPECT_FALSE(inner);
  EXPECT_TRUE(outer);
}

TEST(Input, WheelGoesInnermostFirstAndUnclaimedNotchesScroll) {
  uitest::Harness h;
  std::vector<std::string> seen;
  bool claim = true;
  toolkit::El content;
  auto build = [&](Context& c) {
    c.Key("scroll");
    c.BeginScroll().Height(100);
    content = c.BeginColumn().Height(400);
    c.Key("card");
    toolkit::El card = c.BeginColumn().Height(50);
    c.Key("inner");
    c.BeginBox().Height(20).OnInput([&](const InputEvent&) {
      seen.push_back("inner");
      return false;
    });
    c.End();
    c.End();
    // Attached after the card is complete, as a widget does.
    card.OnInput([&](const InputEvent& e) {
      seen.push_back("card");
      return e.kind == InputEvent::Kind::Wheel && claim;
    });
    c.End();
    c.End();
  };
  h.Build(build);
  h.ctx.Feed(InputEvent::WheelAt(10, 10, 1));
  h.Build(build);
  EXPECT_EQ(seen, (std::vector<std::string>{"inner", "card"}));
  h.Build(build);
  EXPECT_EQ(content.Bounds().y, 0) << "the card claimed the notch";

  claim = false;
  seen.clear();
  h.ctx.Feed(InputEvent::WheelAt(10, 10, 1));
  h.Build(build);
  EXPECT_EQ(seen, (std::vector<std::string>{"inner", "card"}));
  EXPECT_EQ(content.Bounds().y, -48) << "unclaimed, it scrolled the area in the same build";

  seen.clear();
  h.ctx.Feed(InputEvent::WheelAt(10, 80, 1));  // below the card: neither handler sees it
  h.Build(build);
  EXPECT_TRUE(seen.empty());
}

TEST(Input, TooltipAppearsAfterTheDelay) {
  uitest::Harness h;
  auto build = [&](Context& c) {
    c.Key("tab");
    c.BeginBox().Size(40, 30).Tooltip("画面");
    c.End();
  };
  auto hasTooltip = [&] {
    for (const toolkit::DrawCommand& d : h.ctx.commands()) {
      if (d.kind == toolkit::DrawCommand::Kind::Text && d.text == "画面") return true;
    }
    return false;
  };
  h.Build(build);
  h.ctx.Feed(InputEvent::Move(10, 10));
  h.time = 1.0;
  h.Build(build);
  EXPECT_FALSE(hasTooltip());
  EXPECT_NEAR(h.ctx.wakeAfter(), 0.6, 1e-9) << "the host should come back when it is due";
  h.time = 1.7;
  h.Build(build);
  EXPECT_TRUE(hasTooltip()) << h.Dump();
  h.ctx.Feed(InputEvent::Move(100, 100));
  h.Build(build);
  EXPECT_FALSE(hasTooltip());
}

TEST(Input, TabMovesKeyboardFocusAndShowsTheRing) {
  uitest::Harness h;
  bool a = false, b = false;
  toolkit::El first, second;
  auto build = [&](Context& c) {
    c.BeginRow().Gap(10);
    c.Key("a");
    first = c.Switch(a);
    c.Key("b");
    second = c.Switch(b);
    c.End();
  };
  auto rings = [&] {
    int n = 0;
    for (const toolkit::DrawCommand& d : h.ctx.commands()) {
      if (d.kind == toolkit::DrawCommand::Kind::Border && d.color == h.ctx.theme().focusRing) n++;
    }
    return n;
  };
  h.Build(build);
  h.ctx.Feed(InputEvent::KeyPress(toolkit::Key::Tab));
  h.Build(build);
  EXPECT_TRUE(first.FocusVisible());
  EXPECT_EQ(rings(), 1);
  h.ctx.Feed(InputEvent::KeyPress(toolkit::Key::Tab));
  h.ctx.Feed(InputEvent::KeyPress(toolkit::Key::Space));
  h.Build(build);
  EXPECT_TRUE(second.Focused());
  EXPECT_TRUE(second.Changed());
  EXPECT_TRUE(b);
  EXPECT_FALSE(a);
  // Focus by the pointer draws no ring.
  h.Click(5, 5);
  h.Build(build);
  EXPECT_TRUE(first.Focused());
  EXPECT_FALSE(first.FocusVisible());
  EXPECT_EQ(rings(), 0);
}

TEST(Input, TabScrollsTheFocusedControlIntoView) {
  uitest::Harness h;
  bool flags[8] = {};
  toolkit::El content;
  auto build = [&](Context& c) {
    c.Key("content");
    c.BeginScroll().Height(60);
    content = c.BeginColumn().Gap(20);
    for (int i = 0; i < 8; i++) {
      c.Key(i);
      c.Switch(flags[i]);  // 20 high: one every 40 pixels
    }
    c.End();
    c.End();
  };
  h.Build(build);
  for (int i = 0; i < 4; i++) h.ctx.Feed(InputEvent::KeyPress(toolkit::Key::Tab));
  h.Build(build);
  EXPECT_EQ(content.Bounds().y, -80) << "the fourth switch (120..140) ends at the bottom of the area";
  h.ctx.Feed(InputEvent::KeyPress(toolkit::Key::Tab, toolkit::kShift));
  h.ctx.Feed(InputEvent::KeyPress(toolkit::Key::Tab, toolkit::kShift));
  h.ctx.Feed(InputEvent::KeyPress(toolkit::Key::Tab, toolkit::kShift));
  h.Build(build);
  EXPECT_EQ(content.Bounds().y, 0) << "back to the first";
}

TEST(Input, AccessibleLabelsReachTheTree) {
  uitest::Harness h;
  double v = 40;
  h.Build([&](Context& c) {
    c.Key("backlight");
    c.Slider(v, 0, 100).Label("亮度").Width(100);
    c.BeginBox().Size(30, 28).Label("减小");
    c.End();
  });
  auto nodes = h.ctx.accessibility();
  ASSERT_GE(nodes.size(), 2u);
  bool slider = false, button = false;
  for (const toolkit::AccessibleNode& n : nodes) {
    if (n.label == "亮度") slider = n.role == toolkit::AccessibleNode::Role::Slider && n.value == "40";
    if (n.label == "减小") button = n.bounds.w == 30;
  }
  EXPECT_TRUE(slider);
  EXPECT_TRUE(button);
}

}  // namespace

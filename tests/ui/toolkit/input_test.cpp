/*
 * Checks how events fed between frames turn into clicks, hover, scrolling, focus and tooltips.
 * Events are matched against the elements laid out by an earlier build, so the tests build once
 * before feeding any; the next build then reports the results through the element handles.
 * Positions are picked from the laid-out sizes, and time moves only when a test sets it. The later
 * tests do the same with the keyboard and read the accessibility tree.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"

namespace {

using toolkit::Context;
using toolkit::InputEvent;

// A 100 x 40 button at the top left whose results are recorded per build.
struct Button {
  // Results of the latest build, overwritten each time. A test that wants to see a click has to
  // look before it builds again.
  bool clicked = false, hovered = false, pressed = false;
  void operator()(Context& c) {
    c.key("button");
    toolkit::El b = c.beginBox().size(100, 40).cursor(toolkit::Cursor::kHand);
    c.text("ok");
    c.end();
    clicked = b.clicked();
    hovered = b.hovered();
    pressed = b.pressed();
  }
};

// Press and release are split over two builds to see each state alone: pressed after the first,
// clicked after the second, neither after the third. The host learns from wantsFrame() that fed
// input is waiting for a build.
TEST(Input, ClickIsReportedInTheBuildAfterTheRelease) {
  uitest::Harness h;
  Button b;
  h.build(std::ref(b));
  h.ctx.feed(InputEvent::move(10, 10));
  h.ctx.feed(InputEvent::down(10, 10));
  EXPECT_TRUE(h.ctx.wantsFrame());
  h.build(std::ref(b));
  EXPECT_TRUE(b.pressed);
  EXPECT_TRUE(b.hovered);
  EXPECT_FALSE(b.clicked);
  h.ctx.feed(InputEvent::up(10, 10));
  h.build(std::ref(b));
  EXPECT_TRUE(b.clicked);
  EXPECT_FALSE(b.pressed);
  h.build(std::ref(b));
  EXPECT_FALSE(b.clicked) << "reported once";
  EXPECT_EQ(h.ctx.cursor(), toolkit::Cursor::kHand);
}

TEST(Input, ReleaseElsewhereIsNoClick) {
  uitest::Harness h;
  Button b;
  h.build(std::ref(b));
  h.ctx.feed(InputEvent::down(10, 10));
  // A click needs both press and release on the same element. (150,150) is on the surface but
  // outside the 100 x 40 button.
  h.ctx.feed(InputEvent::up(150, 150));
  h.build(std::ref(b));
  EXPECT_FALSE(b.clicked);
  // And a press that began elsewhere does not click on release over it.
  h.ctx.feed(InputEvent::down(150, 150));
  h.ctx.feed(InputEvent::up(10, 10));
  h.build(std::ref(b));
  EXPECT_FALSE(b.clicked);
  // Hover follows the last position alone, so it is set although the release made no click.
  EXPECT_TRUE(b.hovered);
}

TEST(Input, ClickGoesToTheInnermostInteractiveElement) {
  uitest::Harness h;
  bool outer = false, inner = false;
  auto build = [&](Context& c) {
    c.key("card");
    toolkit::El card = c.beginColumn().padding(10).cursor(toolkit::Cursor::kHand);
    c.key("chip");
    toolkit::El chip = c.beginBox().size(50, 20);
    c.text("x");
    c.end();
    c.end();
    outer = card.clicked();
    inner = chip.clicked();
  };
  h.build(build);
  // With a padding of 10 the chip covers x 10..60 and y 10..30. The text under the pointer does
  // not take the click; it goes to the chip, and not to the card as well.
  h.click(15, 15);  // on the chip's text
  h.build(build);
  EXPECT_TRUE(inner);
  EXPECT_FALSE(outer);
  h.click(150, 15);  // on the card beside the chip
  h.build(build);
  EXPECT_FALSE(inner);
  EXPECT_TRUE(outer);
}

TEST(Input, WheelGoesInnermostFirstAndUnclaimedNotchesScroll) {
  uitest::Harness h;
  std::vector<std::string> seen;
  // The handlers refer to this variable, so changing it between builds switches the card from
  // claiming to passing on.
  bool claim = true;
  toolkit::El content;
  auto build = [&](Context& c) {
    c.key("scroll");
    c.beginScroll().height(100);
    content = c.beginColumn().height(400);
    c.key("card");
    toolkit::El card = c.beginColumn().height(50);
    c.key("inner");
    // Returning false passes the event outward. The handler still records it, which is how the
    // test sees the order.
    c.beginBox().height(20).onInput([&](const InputEvent&) {
      seen.push_back("inner");
      return false;
    });
    c.end();
    c.end();
    // Attached after the card is complete, as a widget does.
    card.onInput([&](const InputEvent& e) {
      seen.push_back("card");
      return e.kind == InputEvent::Kind::kWheel && claim;
    });
    c.end();
    c.end();
  };
  h.build(build);
  h.ctx.feed(InputEvent::wheelAt(10, 10, 1));
  h.build(build);
  EXPECT_EQ(seen, (std::vector<std::string>{"inner", "card"}));
  // One more build without input, in case a claimed notch were applied late.
  h.build(build);
  EXPECT_EQ(content.bounds().y, 0) << "the card claimed the notch";

  claim = false;
  seen.clear();
  h.ctx.feed(InputEvent::wheelAt(10, 10, 1));
  h.build(build);
  EXPECT_EQ(seen, (std::vector<std::string>{"inner", "card"}));
  EXPECT_EQ(content.bounds().y, -48) << "unclaimed, it scrolled the area in the same build";

  seen.clear();
  // The pointer is over the scroll area (100 high) but below the card, which is 50 high and has by
  // now moved up by 48. Handlers hear only events over their own element.
  h.ctx.feed(InputEvent::wheelAt(10, 80, 1));  // below the card: neither handler sees it
  h.build(build);
  EXPECT_TRUE(seen.empty());
}

TEST(Input, TooltipAppearsAfterTheDelay) {
  uitest::Harness h;
  auto build = [&](Context& c) {
    c.key("tab");
    c.beginBox().size(40, 30).tooltip("画面");
    c.end();
  };
  auto hasTooltip = [&] {
    for (const toolkit::DrawCommand& d : h.ctx.commands()) {
      if (d.kind == toolkit::DrawCommand::Kind::kText && d.text == "画面") return true;
    }
    return false;
  };
  h.build(build);
  h.ctx.feed(InputEvent::move(10, 10));
  // The delay runs from the build that first sees the hover, at 1.0. With 0.6 to go the tooltip is
  // due at 1.6, so the build at 1.7 draws it.
  h.time = 1.0;
  h.build(build);
  EXPECT_FALSE(hasTooltip());
  EXPECT_NEAR(h.ctx.wakeAfter(), 0.6, 1e-9) << "the host should come back when it is due";
  h.time = 1.7;
  h.build(build);
  EXPECT_TRUE(hasTooltip()) << h.dump();
  h.ctx.feed(InputEvent::move(100, 100));
  h.build(build);
  EXPECT_FALSE(hasTooltip());
}

TEST(Input, TabMovesKeyboardFocusAndShowsTheRing) {
  uitest::Harness h;
  bool a = false, b = false;
  toolkit::El first, second;
  auto build = [&](Context& c) {
    c.beginRow().gap(10);
    c.key("a");
    first = c.switchControl(a);
    c.key("b");
    second = c.switchControl(b);
    c.end();
  };
  // Counts focus rings in the finished draw list by border kind and theme colour, so the check is
  // on what is drawn and not only on the handle's state.
  auto rings = [&] {
    int n = 0;
    for (const toolkit::DrawCommand& d : h.ctx.commands()) {
      if (d.kind == toolkit::DrawCommand::Kind::kBorder && d.color == h.ctx.theme().focusRing) n++;
    }
    return n;
  };
  h.build(build);
  h.ctx.feed(InputEvent::keyPress(toolkit::Key::kTab));
  h.build(build);
  EXPECT_TRUE(first.focusVisible());
  EXPECT_EQ(rings(), 1);
  // Both keys are fed before one build and are handled in order: Tab moves the focus to the second
  // switch, then Space flips that one. In the wrong order a would change.
  h.ctx.feed(InputEvent::keyPress(toolkit::Key::kTab));
  h.ctx.feed(InputEvent::keyPress(toolkit::Key::kSpace));
  h.build(build);
  EXPECT_TRUE(second.focused());
  EXPECT_TRUE(second.changed());
  EXPECT_TRUE(b);
  EXPECT_FALSE(a);
  // Focus by the pointer draws no ring.
  h.click(5, 5);
  h.build(build);
  EXPECT_TRUE(first.focused());
  EXPECT_FALSE(first.focusVisible());
  EXPECT_EQ(rings(), 0);
}

TEST(Input, TabScrollsTheFocusedControlIntoView) {
  uitest::Harness h;
  bool flags[8] = {};
  toolkit::El content;
  auto build = [&](Context& c) {
    c.key("content");
    c.beginScroll().height(60);
    content = c.beginColumn().gap(20);
    for (int i = 0; i < 8; i++) {
      c.key(i);
      c.switchControl(flags[i]);  // 20 high: one every 40 pixels
    }
    c.end();
    c.end();
  };
  h.build(build);
  // The first Tab focuses switch 0, so four reach switch 3 at y 120..140. The area is 60 high, and
  // 140 - 60 = 80 is the least scroll that shows it whole.
  for (int i = 0; i < 4; i++) h.ctx.feed(InputEvent::keyPress(toolkit::Key::kTab));
  h.build(build);
  EXPECT_EQ(content.bounds().y, -80) << "the fourth switch (120..140) ends at the bottom of the area";
  h.ctx.feed(InputEvent::keyPress(toolkit::Key::kTab, toolkit::kShift));
  h.ctx.feed(InputEvent::keyPress(toolkit::Key::kTab, toolkit::kShift));
  // Three steps back from switch 3 lead to switch 0 at y 0, above the visible part, so the content
  // scrolls all the way back.
  h.ctx.feed(InputEvent::keyPress(toolkit::Key::kTab, toolkit::kShift));
  h.build(build);
  EXPECT_EQ(content.bounds().y, 0) << "back to the first";
}

// A box made a button is reached by Tab, announced as a button, and Enter
// or Space click it only while it has the focus.
TEST(Input, ButtonsTakeFocusAndClickFromTheKeyboard) {
  uitest::Harness h;
  int clicks[2] = {};
  auto build = [&](Context& c) {
    c.beginRow().gap(10);
    for (int i = 0; i < 2; i++) {
      c.key(i);
      toolkit::El b = c.beginBox().size(30, 20).label(i == 0 ? "甲" : "乙").button();
      c.end();
      // Counting clicks, where a flag would do for one build, also catches a click reported twice
      // across the builds below.
      if (b.clicked()) clicks[i]++;
    }
    c.end();
  };
  h.build(build);
  h.ctx.feed(InputEvent::keyPress(toolkit::Key::kEnter));
  h.build(build);
  EXPECT_EQ(clicks[0] + clicks[1], 0) << "a key with nothing focused clicks nothing";

  // Two Tabs pass the first button and stop on the second. The first must stay at 0, so Space acts
  // on where the focus ends up.
  h.ctx.feed(InputEvent::keyPress(toolkit::Key::kTab));
  h.ctx.feed(InputEvent::keyPress(toolkit::Key::kTab));
  h.ctx.feed(InputEvent::keyPress(toolkit::Key::kSpace));
  h.build(build);
  EXPECT_EQ(clicks[0], 0);
  EXPECT_EQ(clicks[1], 1);
  h.ctx.feed(InputEvent::keyPress(toolkit::Key::kTab, toolkit::kShift));
  h.ctx.feed(InputEvent::keyPress(toolkit::Key::kEnter));
  h.build(build);
  EXPECT_EQ(clicks[0], 1);
  h.ctx.feed(InputEvent::keyPress(toolkit::Key::kLeft));
  h.build(build);
  EXPECT_EQ(clicks[0], 1) << "only Enter and Space press";

  int buttons = 0;
  for (const toolkit::AccessibleNode& n : h.ctx.accessibility()) {
    if (n.role != toolkit::AccessibleNode::Role::kButton) continue;
    buttons++;
    // The tree must show the focus on the first button, where Shift+Tab left it, and on no other
    // button.
    EXPECT_EQ(n.focused, n.label == "甲") << n.label;
  }
  EXPECT_EQ(buttons, 2);
}

TEST(Input, AccessibleLabelsReachTheTree) {
  uitest::Harness h;
  double v = 40;
  h.build([&](Context& c) {
    c.key("backlight");
    c.slider(v, 0, 100).label("亮度").width(100);
    c.beginBox().size(30, 28).label("减小");
    c.end();
  });
  auto nodes = h.ctx.accessibility();
  ASSERT_GE(nodes.size(), 2u);
  bool slider = false, button = false;
  for (const toolkit::AccessibleNode& n : nodes) {
    // The slider's number is announced as text, "40", next to the label and role. Assigning the
    // whole condition means a wrong role or value fails just like a missing node.
    if (n.label == "亮度") slider = n.role == toolkit::AccessibleNode::Role::kSlider && n.value == "40";
    // The width ties the label to the box it was set on.
    if (n.label == "减小") button = n.bounds.w == 30;
  }
  EXPECT_TRUE(slider);
  EXPECT_TRUE(button);
}

}  // namespace

#include <gtest/gtest.h>

#include <string>

#include "harness.h"
#include "support/fake_menu.h"

namespace {

using toolkit::Context;
using toolkit::InputEvent;
using toolkit::Key;

// A slider 116 wide with 8 of padding each side: its inner width is 100.
struct SliderRig {
  uitest::Harness h;
  double value = 0, lo = 0, hi = 100, step = 0;
  bool changed = false;
  void Build() {
    h.Build([&](Context& c) {
      c.Key("slider");
      changed = c.Slider(value, lo, hi, step).Width(116).Padding(toolkit::Edges::Symmetric(0, 8)).Changed();
    });
  }
};

TEST(Slider, PointerMapsLinearlyAcrossTheInnerWidth) {
  struct Case {
    const char* name;
    double lo, hi, step;
    float x;
    double want;
  };
  constexpr Case cases[] = {
      {"left end of the inner width", 0, 100, 0, 8, 0},
      {"in the left padding", 0, 100, 0, 2, 0},
      {"middle", 0, 100, 0, 58, 50},
      {"a quarter of an offset range", 20, 100, 0, 33, 40},
      {"right end", 0, 100, 0, 108, 100},
      {"past the right end", 0, 100, 0, 115, 100},
      {"with a step the value snaps", 0, 100, 5, 60.6f, 55},
      {"device units", 0, 50, 1, 45, 19},
  };
  for (const Case& tc : cases) {
    SliderRig r;
    r.lo = tc.lo, r.hi = tc.hi, r.step = tc.step, r.value = tc.lo;
    r.Build();
    r.h.ctx.Feed(InputEvent::Down(tc.x, 10));
    r.Build();
    EXPECT_NEAR(r.value, tc.want, 1e-9) << tc.name;
  }
}

TEST(Slider, DragChangesTheValueContinuouslyAndReportsChangedOnlyWhenItMoves) {
  SliderRig r;
  r.value = 10;
  r.Build();
  EXPECT_FALSE(r.changed);
  r.h.ctx.Feed(InputEvent::Down(58, 10));
  r.Build();
  EXPECT_TRUE(r.changed);
  EXPECT_EQ(r.value, 50);
  r.Build();
  EXPECT_FALSE(r.changed) << "held still";
  r.h.ctx.Feed(InputEvent::Move(78, 60));  // dragging may leave the element
  r.Build();
  EXPECT_TRUE(r.changed);
  EXPECT_EQ(r.value, 70);
  r.h.ctx.Feed(InputEvent::Leave());  // ... and the window
  r.Build();
  EXPECT_FALSE(r.changed);
  EXPECT_EQ(r.value, 70);
  r.h.ctx.Feed(InputEvent::Up(78, 60));
  r.h.ctx.Feed(InputEvent::Move(20, 10));
  r.Build();
  EXPECT_FALSE(r.changed) << "released";
  EXPECT_EQ(r.value, 70);
}

TEST(Slider, EmptyRangeKeepsTheValue) {
  SliderRig r;
  r.lo = r.hi = r.value = 30;
  r.Build();
  r.h.ctx.Feed(InputEvent::Down(100, 10));
  r.Build();
  EXPECT_EQ(r.value, 30);
  EXPECT_FALSE(r.changed);
}

TEST(Slider, KeysMoveByAHundredthOfTheRangeOrTheStep) {
  SliderRig r;
  r.hi = 50;
  r.value = 20;
  r.Build();
  r.h.ctx.Feed(InputEvent::KeyPress(Key::Tab));
  r.h.ctx.Feed(InputEvent::KeyPress(Key::Right));
  r.Build();
  EXPECT_DOUBLE_EQ(r.value, 20.5);
  EXPECT_TRUE(r.changed);
  r.h.ctx.Feed(InputEvent::KeyPress(Key::Home));
  r.Build();
  EXPECT_EQ(r.value, 0);
  r.h.ctx.Feed(InputEvent::KeyPress(Key::Left));
  r.Build();
  EXPECT_EQ(r.value, 0) << "clamped";
  EXPECT_FALSE(r.changed);
  r.step = 5;
  r.h.ctx.Feed(InputEvent::KeyPress(Key::PageUp));
  r.Build();
  EXPECT_EQ(r.value, 50);
}

TEST(Switch, ToggleByClickAndKey) {
  uitest::Harness h;
  bool on = false, changed = false;
  auto build = [&](Context& c) {
    c.Key("auto");
    changed = c.Switch(on).Label("启用自动切换").Changed();
  };
  h.Build(build);
  h.Click(10, 10);
  h.Build(build);
  EXPECT_TRUE(on);
  EXPECT_TRUE(changed);
  h.Build(build);
  EXPECT_FALSE(changed);
  h.ctx.Feed(InputEvent::KeyPress(Key::Enter));  // focused by the click
  h.Build(build);
  EXPECT_FALSE(on);
  EXPECT_TRUE(changed);
}

struct TextRig {
  uitest::Harness h;
  std::string text;
  bool changed = false;
  void Build() {
    h.Build([&](Context& c) {
      c.Key("host");
      changed = c.TextInput(text).Changed();
    });
  }
  void Focus() {
    Build();
    h.Click(30, 10);
    Build();
  }
};

TEST(TextInput, TypingAndEditingKeys) {
  struct Step {
    InputEvent event;
    const char* want;
  };
  const Step steps[] = {
      {InputEvent::Typed("192.168"), "192.168"},
      {InputEvent::Typed("\n\t.1"), "192.168.1"},  // control characters are dropped
      {InputEvent::KeyPress(Key::Backspace), "192.168."},
      {InputEvent::KeyPress(Key::Home), "192.168."},
      {InputEvent::KeyPress(Key::Delete), "92.168."},
      {InputEvent::Typed("显示"), "显示92.168."},
      {InputEvent::KeyPress(Key::Left), "显示92.168."},
      {InputEvent::KeyPress(Key::Backspace), "示92.168."},  // whole characters, never half a UTF-8 sequence
      {InputEvent::KeyPress(Key::End), "示92.168."},
      {InputEvent::KeyPress(Key::Left, toolkit::kShift), "示92.168."},
      {InputEvent::KeyPress(Key::Left, toolkit::kShift), "示92.168."},
      {InputEvent::Typed("x"), "示92.16x"},
      {InputEvent::KeyPress(Key::A, toolkit::kCtrl), "示92.16x"},
      {InputEvent::Typed("10.0.0.2"), "10.0.0.2"},
  };
  TextRig r;
  r.Focus();
  for (const Step& s : steps) {
    std::string before = r.text;
    r.h.ctx.Feed(s.event);
    r.Build();
    EXPECT_EQ(r.text, s.want) << "after " << before;
    EXPECT_EQ(r.changed, r.text != before) << "after " << before;
  }
}

TEST(TextInput, CopyCutAndPasteGoThroughTheClipboard) {
  TextRig r;
  std::string board = "1.2\n";
  r.h.ctx.SetClipboard({[&] { return board; }, [&](const std::string& t) { board = t; }});
  r.text = "10.0.0.";
  r.Focus();
  r.h.ctx.Feed(InputEvent::KeyPress(Key::End));
  r.h.ctx.Feed(InputEvent::KeyPress(Key::V, toolkit::kCtrl));
  r.Build();
  EXPECT_EQ(r.text, "10.0.0.1.2") << "the line break is not pasted";
  EXPECT_TRUE(r.changed);
  r.h.ctx.Feed(InputEvent::KeyPress(Key::Left, toolkit::kShift));
  r.h.ctx.Feed(InputEvent::KeyPress(Key::Left, toolkit::kShift));
  r.h.ctx.Feed(InputEvent::KeyPress(Key::C, toolkit::kCtrl));
  r.Build();
  EXPECT_EQ(board, ".2");
  EXPECT_FALSE(r.changed);
  r.h.ctx.Feed(InputEvent::KeyPress(Key::X, toolkit::kCtrl));
  r.Build();
  EXPECT_EQ(r.text, "10.0.0.1");
  EXPECT_TRUE(r.changed);
}

TEST(TextInput, UnfocusedInputIgnoresTyping) {
  TextRig r;
  r.text = "keep";
  r.Build();
  r.h.ctx.Feed(InputEvent::Typed("x"));
  r.Build();
  EXPECT_EQ(r.text, "keep");
  EXPECT_FALSE(r.changed);
}

TEST(TextInput, ClickPlacesTheCaret) {
  TextRig r;
  r.text = "abcdef";  // 5 pixels a character, after 10 of padding
  r.Build();
  r.h.Click(10 + 15 + 1, 10);
  r.Build();
  r.h.ctx.Feed(InputEvent::Typed("|"));
  r.Build();
  EXPECT_EQ(r.text, "abc|def");
}

TEST(TimeInput, DigitsAndArrows) {
  struct Step {
    InputEvent event;
    int want;
  };
  const Step steps[] = {
      {InputEvent::Typed("0"), 0 * 60 + 30},
      {InputEvent::Typed("7"), 7 * 60 + 30},   // two digits fill the hours, then the minutes take over
      {InputEvent::Typed("4"), 7 * 60 + 4},
      {InputEvent::Typed("5"), 7 * 60 + 45},
      {InputEvent::KeyPress(Key::Up), 7 * 60 + 46},
      {InputEvent::KeyPress(Key::Left), 7 * 60 + 46},
      {InputEvent::KeyPress(Key::Down), 6 * 60 + 46},
      {InputEvent::Typed("9"), 9 * 60 + 46},   // no hour starts with 9x: on to the minutes
      {InputEvent::Typed("7"), 9 * 60 + 7},
      {InputEvent::Typed("8"), 9 * 60 + 8},    // 78 minutes is no time: the digit starts again
      {InputEvent::KeyPress(Key::Left), 9 * 60 + 8},
      {InputEvent::KeyPress(Key::Down), 8 * 60 + 8},
      {InputEvent::KeyPress(Key::Up), 9 * 60 + 8},
  };
  uitest::Harness h;
  int minutes = 22 * 60 + 30;
  bool changed = false;
  auto build = [&](Context& c) {
    c.Key("day-time");
    changed = c.TimeInput(minutes).Changed();
  };
  h.Build(build);
  h.Click(5, 10);  // the hours half
  h.Build(build);
  for (const Step& s : steps) {
    int before = minutes;
    h.ctx.Feed(s.event);
    h.Build(build);
    EXPECT_EQ(minutes, s.want) << "from " << before;
    EXPECT_EQ(changed, minutes != before) << "from " << before;
  }
  h.Build(build);
  h.ctx.Feed(InputEvent::KeyPress(Key::Down));
  h.ctx.Feed(InputEvent::KeyPress(Key::Right));
  h.ctx.Feed(InputEvent::KeyPress(Key::Down));
  h.Build(build);
  EXPECT_EQ(minutes, 8 * 60 + 7);
}

TEST(Select, ChoosingAnOptionThroughTheMenu) {
  uitest::Harness h;
  fake::MenuPresenter menu;
  const std::string options[] = {"日间", "阅读", "观影", "夜间"};
  int index = 1;
  bool changed = false;
  auto build = [&](Context& c) {
    c.Key("night-scene");
    changed = c.Select(index, options).Width(96).Changed();
  };
  h.Build(build);
  h.Click(20, 10);
  h.Build(build);
  ASSERT_TRUE(h.ctx.menuPending());
  menu.choice = 3;
  h.ctx.PresentMenu(menu);
  ASSERT_EQ(menu.items.size(), 4u);
  EXPECT_EQ(menu.items[1], (toolkit::MenuItem{toolkit::MenuItem::Kind::Check, "阅读", true}));
  EXPECT_FALSE(menu.items[3].checked);
  EXPECT_EQ(menu.anchor.w, 96);
  EXPECT_EQ(index, 1) << "nothing changes before the next build";
  h.Build(build);
  EXPECT_EQ(index, 3);
  EXPECT_TRUE(changed);
  h.Build(build);
  EXPECT_FALSE(changed);
}

TEST(Spinner, AsksForFramesWhileShown) {
  uitest::Harness h;
  h.Build([](Context& c) { c.Spinner().Size(12, 12); });
  EXPECT_LT(h.ctx.wakeAfter(), 0.1);
  int dots = 0;
  for (const toolkit::DrawCommand& d : h.ctx.commands()) dots += d.kind == toolkit::DrawCommand::Kind::Fill;
  EXPECT_EQ(dots, 8);
  h.Build([](Context& c) { c.Spacer(); });
  EXPECT_GT(h.ctx.wakeAfter(), 1e9);
}

}  // namespace

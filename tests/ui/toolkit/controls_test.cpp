/*
 * Drives the toolkit's input controls through a harness: build a frame, feed events to the
 * context, build again, then compare the variable the control edits. The variables belong to the
 * test, and a control writes to them during a build, not when the event is fed. The first build
 * matters because pointer events need a layout to hit. changed() speaks for a single build, which
 * is why many tests build once more without input and expect false.
 */
#include <gtest/gtest.h>

#include <functional>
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
  // The slider edits value in place, while the test may change any of these between builds. A step
  // of 0 makes the slider continuous.
  double value = 0, lo = 0, hi = 100, step = 0;
  bool changed = false;
  void build() {
    h.build([&](Context& c) {
      c.key("slider");
      changed = c.slider(value, lo, hi, step).width(116).padding(toolkit::Edges::symmetric(0, 8)).changed();
    });
  }
};

// The expected value is lo + (x - 8) / 100 * (hi - lo), held within the range. For 20 to 100 at x
// = 33 that is 20 + 0.25 * 80 = 40. With a step it is rounded to the nearest one: 60.6 gives 52.6,
// which becomes 55, and 45 on a range of 50 gives 18.5, which becomes 19.
TEST(Slider, PointerMapsLinearlyAcrossTheInnerWidth) {
  struct Case {
    const char* name;
    double lo, hi, step;
    float x;
    double want;
  };
  constexpr Case kCases[] = {
      {"left end of the inner width", 0, 100, 0, 8, 0},
      {"in the left padding", 0, 100, 0, 2, 0},
      {"middle", 0, 100, 0, 58, 50},
      {"a quarter of an offset range", 20, 100, 0, 33, 40},
      {"right end", 0, 100, 0, 108, 100},
      {"past the right end", 0, 100, 0, 115, 100},
      {"with a step the value snaps", 0, 100, 5, 60.6f, 55},
      {"device units", 0, 50, 1, 45, 19},
  };
  for (const Case& tc : kCases) {
    // A new rig for each case, so no press or focus carries over from the one before.
    SliderRig r;
    r.lo = tc.lo, r.hi = tc.hi, r.step = tc.step, r.value = tc.lo;
    r.build();
    r.h.ctx.feed(InputEvent::down(tc.x, 10));
    r.build();
    EXPECT_NEAR(r.value, tc.want, 1e-9) << tc.name;
  }
}

// One drag followed from press to release. The inner width is 100 and the range 0 to 100, so the
// value is simply x - 8: 58 gives 50 and 78 gives 70.
TEST(Slider, DragChangesTheValueContinuouslyAndReportsChangedOnlyWhenItMoves) {
  SliderRig r;
  r.value = 10;
  r.build();
  EXPECT_FALSE(r.changed);
  r.h.ctx.feed(InputEvent::down(58, 10));
  r.build();
  EXPECT_TRUE(r.changed);
  EXPECT_EQ(r.value, 50);
  r.build();
  EXPECT_FALSE(r.changed) << "held still";
  r.h.ctx.feed(InputEvent::move(78, 60));  // dragging may leave the element
  r.build();
  EXPECT_TRUE(r.changed);
  EXPECT_EQ(r.value, 70);
  r.h.ctx.feed(InputEvent::leave());  // ... and the window
  r.build();
  EXPECT_FALSE(r.changed);
  EXPECT_EQ(r.value, 70);
  // The release and a later move arrive in the same frame. Had the drag still been active, x = 20
  // would have set the value to 12.
  r.h.ctx.feed(InputEvent::up(78, 60));
  r.h.ctx.feed(InputEvent::move(20, 10));
  r.build();
  EXPECT_FALSE(r.changed) << "released";
  EXPECT_EQ(r.value, 70);
}

// With lo equal to hi there is no span to map the pointer onto, so a press well to the right must
// neither move the value nor report a change.
TEST(Slider, EmptyRangeKeepsTheValue) {
  SliderRig r;
  r.lo = r.hi = r.value = 30;
  r.build();
  r.h.ctx.feed(InputEvent::down(100, 10));
  r.build();
  EXPECT_EQ(r.value, 30);
  EXPECT_FALSE(r.changed);
}

// Without a step an arrow moves by (50 - 0) / 100 = 0.5, hence 20.5. With a step of 5, Page Up
// moves ten steps, from 0 to 50, which is also the top of the range.
TEST(Slider, KeysMoveByAHundredthOfTheRangeOrTheStep) {
  SliderRig r;
  r.hi = 50;
  r.value = 20;
  r.build();
  r.h.ctx.feed(InputEvent::keyPress(Key::kTab));
  r.h.ctx.feed(InputEvent::keyPress(Key::kRight));
  r.build();
  EXPECT_DOUBLE_EQ(r.value, 20.5);
  EXPECT_TRUE(r.changed);
  r.h.ctx.feed(InputEvent::keyPress(Key::kHome));
  r.build();
  EXPECT_EQ(r.value, 0);
  r.h.ctx.feed(InputEvent::keyPress(Key::kLeft));
  r.build();
  EXPECT_EQ(r.value, 0) << "clamped";
  EXPECT_FALSE(r.changed);
  r.step = 5;
  r.h.ctx.feed(InputEvent::keyPress(Key::kPageUp));
  r.build();
  EXPECT_EQ(r.value, 50);
}

// The last argument of slider() is the key step. A hundredth of the range 1 to 25 would be 0.24;
// the key step of 1 gives 6 instead. Page Down then aims at 6 - 10 = -4 and stops at 1. A press at
// x = 58 is halfway: 1 + 24 / 2 = 13.
TEST(Slider, AKeyStepOverridesTheStepForKeysAndAssistiveTechnologyOnly) {
  uitest::Harness h;
  double value = 5;
  auto build = [&] {
    h.build([&](Context& c) {
      c.key("slider");
      c.slider(value, 1, 25, 0, 1).label("步长").width(116).padding(toolkit::Edges::symmetric(0, 8));
    });
  };
  build();
  h.ctx.feed(InputEvent::keyPress(Key::kTab));
  h.ctx.feed(InputEvent::keyPress(Key::kRight));
  build();
  EXPECT_EQ(value, 6) << "not 5.24, which an owner rounding to whole numbers would take back";
  h.ctx.feed(InputEvent::keyPress(Key::kPageDown));
  build();
  EXPECT_EQ(value, 1) << "ten key steps, clamped";
  ASSERT_EQ(h.ctx.accessibility().size(), 1u);
  EXPECT_EQ(h.ctx.accessibility()[0].smallChange, 1);
  EXPECT_EQ(h.ctx.accessibility()[0].largeChange, 10);
  h.ctx.feed(InputEvent::down(58, 10));  // the middle of the inner width
  build();
  EXPECT_EQ(value, 13) << "the pointer stays continuous";
}

// A held pointer must not write its position again in each build, or it would undo a value the
// owner sets meanwhile. Only a new move, here to x = 68, takes the value to 60.
TEST(Slider, ADropOfTheValueWhileHeldStillIsKept) {
  SliderRig r;
  r.build();
  r.h.ctx.feed(InputEvent::down(58, 10));
  r.build();
  ASSERT_EQ(r.value, 50);
  r.value = 47;  // the owner's own reading arrives
  r.build();
  EXPECT_EQ(r.value, 47);
  EXPECT_FALSE(r.changed);
  r.h.ctx.feed(InputEvent::move(68, 10));
  r.build();
  EXPECT_EQ(r.value, 60) << "a move takes over again";
  EXPECT_TRUE(r.changed);
}

// Press and release are both fed before the build, so the button is already up when the slider
// runs. The press must still count, at the place where it happened: 33 - 8 = 25.
TEST(Slider, AQuickClickBetweenTwoBuildsSetsTheValue) {
  SliderRig r;
  r.build();
  r.h.ctx.feed(InputEvent::move(33, 10));
  r.h.ctx.feed(InputEvent::down(33, 10));
  r.h.ctx.feed(InputEvent::up(33, 10));
  r.build();
  EXPECT_EQ(r.value, 25);
  EXPECT_TRUE(r.changed);
  r.build();
  EXPECT_FALSE(r.changed) << "once";
}

// + and - come as typed text; other text leaves the slider alone.
TEST(Slider, PlusAndMinusMoveLikeTheArrows) {
  // The range is 20 to 100, so one key press moves by 0.8.
  SliderRig r;
  r.lo = 20;
  r.value = 50;
  r.build();
  r.h.ctx.feed(InputEvent::keyPress(Key::kTab));
  const struct {
    const char* typed;
    double want;
  } cases[] = {{"+", 50.8}, {"=", 51.6}, {"-", 50.8}, {"x", 50.8}, {"5", 50.8}};
  // The cases run on one slider, each starting from the value the last one left. The equals sign
  // acts as plus.
  for (const auto& c : cases) {
    r.h.ctx.feed(InputEvent::typed(c.typed));
    r.build();
    EXPECT_DOUBLE_EQ(r.value, c.want) << c.typed;
  }
  // From 50.8 a step of 5 leads to 55.8, which snaps to 55, the nearest of 20, 25, 30 and so on.
  r.step = 5;
  r.h.ctx.feed(InputEvent::typed("+"));
  r.build();
  EXPECT_DOUBLE_EQ(r.value, 55) << "snapped to the step from lo";
  r.value = 100;
  r.h.ctx.feed(InputEvent::typed("+"));
  r.build();
  EXPECT_EQ(r.value, 100) << "clamped";
}

// The click toggles the switch in the next build and also leaves it focused, so Enter can turn it
// off again without a Tab.
TEST(Switch, ToggleByClickAndKey) {
  uitest::Harness h;
  bool on = false, changed = false;
  auto build = [&](Context& c) {
    c.key("auto");
    changed = c.switchControl(on).label("启用自动切换").changed();
  };
  h.build(build);
  h.click(10, 10);
  h.build(build);
  EXPECT_TRUE(on);
  EXPECT_TRUE(changed);
  h.build(build);
  EXPECT_FALSE(changed);
  h.ctx.feed(InputEvent::keyPress(Key::kEnter));  // focused by the click
  h.build(build);
  EXPECT_FALSE(on);
  EXPECT_TRUE(changed);
}

// A single text field with its text held outside the control. A maxChars of 0 sets no limit, as
// the typing tests rely on.
struct TextRig {
  uitest::Harness h;
  std::string text;
  size_t maxChars = 0;
  bool changed = false;
  void build() {
    h.build([&](Context& c) {
      c.key("host");
      changed = c.textInput(text, maxChars).label("地址").changed();
    });
  }
  // The first build gives the click something to hit, and the second handles it, so the field has
  // the focus on return. The click also places the caret, so tests that need it at the end press
  // End afterwards.
  void focus() {
    build();
    h.click(30, 10);
    build();
  }
};

// The steps share one field, so each depends on the text, caret and selection left by those before
// it. Shift+Left twice selects the last two characters, "8.", and the typed x replaces both.
TEST(TextInput, TypingAndEditingKeys) {
  struct Step {
    InputEvent event;
    const char* want;
  };
  const Step steps[] = {
      {InputEvent::typed("192.168"), "192.168"},
      {InputEvent::typed("\n\t.1"), "192.168.1"},  // control characters are dropped
      {InputEvent::keyPress(Key::kBackspace), "192.168."},
      {InputEvent::keyPress(Key::kHome), "192.168."},
      {InputEvent::keyPress(Key::kDelete), "92.168."},
      {InputEvent::typed("显示"), "显示92.168."},
      {InputEvent::keyPress(Key::kLeft), "显示92.168."},
      {InputEvent::keyPress(Key::kBackspace), "示92.168."},  // whole characters, never half a UTF-8 sequence
      {InputEvent::keyPress(Key::kEnd), "示92.168."},
      {InputEvent::keyPress(Key::kLeft, toolkit::kShift), "示92.168."},
      {InputEvent::keyPress(Key::kLeft, toolkit::kShift), "示92.168."},
      {InputEvent::typed("x"), "示92.16x"},
      {InputEvent::keyPress(Key::kA, toolkit::kCtrl), "示92.16x"},
      {InputEvent::typed("10.0.0.2"), "10.0.0.2"},
  };
  TextRig r;
  r.focus();
  for (const Step& s : steps) {
    std::string before = r.text;
    r.h.ctx.feed(s.event);
    r.build();
    EXPECT_EQ(r.text, s.want) << "after " << before;
    // Moving the caret or selecting leaves the text alone and must not be reported as a change.
    EXPECT_EQ(r.changed, r.text != before) << "after " << before;
  }
}

// The clipboard is a pair of callbacks, one to read and one to write, both bound to a local string
// here. The selection of ".2" has to survive the build between copy and cut, since the cut removes
// it without selecting again.
TEST(TextInput, CopyCutAndPasteGoThroughTheClipboard) {
  TextRig r;
  std::string board = "1.2\n";
  r.h.ctx.setClipboard({[&] { return board; }, [&](const std::string& t) { board = t; }});
  r.text = "10.0.0.";
  r.focus();
  r.h.ctx.feed(InputEvent::keyPress(Key::kEnd));
  r.h.ctx.feed(InputEvent::keyPress(Key::kV, toolkit::kCtrl));
  r.build();
  EXPECT_EQ(r.text, "10.0.0.1.2") << "the line break is not pasted";
  EXPECT_TRUE(r.changed);
  r.h.ctx.feed(InputEvent::keyPress(Key::kLeft, toolkit::kShift));
  r.h.ctx.feed(InputEvent::keyPress(Key::kLeft, toolkit::kShift));
  r.h.ctx.feed(InputEvent::keyPress(Key::kC, toolkit::kCtrl));
  r.build();
  EXPECT_EQ(board, ".2");
  EXPECT_FALSE(r.changed);
  r.h.ctx.feed(InputEvent::keyPress(Key::kX, toolkit::kCtrl));
  r.build();
  EXPECT_EQ(r.text, "10.0.0.1");
  EXPECT_TRUE(r.changed);
}

// A paste of megabytes into a field the settings keep would make a file the
// next start refuses: every way in stops at the limit, in whole characters.
TEST(TextInput, NoWayInAddsMoreThanTheLimit) {
  // The limit is 10 characters and the field starts with 7, so three more fit: typing "6789" adds
  // "678". Replacing the whole text counts from nothing, so two characters of the address word
  // leave room for eight x.
  const std::string huge(2 << 20, 'x');
  struct Case {
    const char* name;
    std::function<void(TextRig&)> add;
    const char* want;
  };
  const Case kCases[] = {
      {"typing", [](TextRig& r) { r.h.ctx.feed(InputEvent::typed("6789")); }, "显示12345678"},
      {"pasting",
       [&huge](TextRig& r) {
         r.h.ctx.setClipboard({[&huge] { return huge; }, [](const std::string&) {}});
         r.h.ctx.feed(InputEvent::keyPress(Key::kV, toolkit::kCtrl));
       },
       "显示12345xxx"},
      {"multi-byte characters count as one", [](TextRig& r) { r.h.ctx.feed(InputEvent::typed("示示示示")); },
       "显示12345示示示"},
      {"assistive technology replaces within the limit",
       [&huge](TextRig& r) {
         // The element's id comes from the accessibility list of the last build. A failed ASSERT
         // leaves only this lambda, not the test around it.
         ASSERT_EQ(r.h.ctx.accessibility().size(), 1u);
         r.h.ctx.setText(r.h.ctx.accessibility()[0].id, "地址" + huge);
       },
       "地址xxxxxxxx"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TextRig r;
    r.maxChars = 10;
    r.text = "显示12345";
    r.focus();
    // The click that gave the focus left the caret inside the text; End makes the additions go
    // after it.
    r.h.ctx.feed(InputEvent::keyPress(Key::kEnd));
    c.add(r);
    r.build();
    EXPECT_EQ(r.text, c.want);
  }
  TextRig full;
  full.maxChars = 3;
  full.text = "12345";  // loaded before a limit: left as it is, and nothing more goes in
  full.focus();
  full.h.ctx.feed(InputEvent::keyPress(Key::kEnd));
  full.h.ctx.feed(InputEvent::typed("6"));
  full.build();
  EXPECT_EQ(full.text, "12345");
  full.h.ctx.feed(InputEvent::keyPress(Key::kBackspace));
  full.build();
  EXPECT_EQ(full.text, "1234") << "editing still works";
}

// The field is built but not clicked, so it has no focus and typed text has nowhere to go.
TEST(TextInput, UnfocusedInputIgnoresTyping) {
  TextRig r;
  r.text = "keep";
  r.build();
  r.h.ctx.feed(InputEvent::typed("x"));
  r.build();
  EXPECT_EQ(r.text, "keep");
  EXPECT_FALSE(r.changed);
}

// Keys arrive faster than frames: what was typed before a Tab in the same
// frame still belongs to the field that had the focus then.
TEST(TextInput, TextTypedJustBeforeTabStaysInItsField) {
  uitest::Harness h;
  std::string host, port;
  auto build = [&] {
    h.build([&](Context& c) {
      c.key("host");
      c.textInput(host);
      c.key("port");
      c.textInput(port);
    });
  };
  build();
  h.click(30, 10);
  build();
  // All three events wait for the same build, so they must be handled in the order they came: the
  // first text, the focus change, then the second text.
  h.ctx.feed(InputEvent::typed("10.0.0.2"));
  h.ctx.feed(InputEvent::keyPress(Key::kTab));
  h.ctx.feed(InputEvent::typed("80"));
  build();
  EXPECT_EQ(host, "10.0.0.2");
  EXPECT_EQ(port, "80");
}

TEST(TextInput, ClickPlacesTheCaret) {
  TextRig r;
  r.text = "abcdef";  // 5 pixels a character, after 10 of padding
  r.build();
  // This is 16 pixels into the text, closest to the boundary at 15, so the caret goes between c
  // and d.
  r.h.click(10 + 15 + 1, 10);
  r.build();
  r.h.ctx.feed(InputEvent::typed("|"));
  r.build();
  EXPECT_EQ(r.text, "abc|def");
}

// The value is minutes since midnight, edited as separate hour and minute halves. The steps
// continue from one another, starting at 22:30 with the hours active: 0 gives 00:30, 7 gives 07:30
// and moves on to the minutes, then 4 and 5 give 07:04 and 07:45. Up and Down change just the
// active half, and Left goes back to the hours.
TEST(TimeInput, DigitsAndArrows) {
  struct Step {
    InputEvent event;
    int want;
  };
  const Step steps[] = {
      {InputEvent::typed("0"), 0 * 60 + 30},
      {InputEvent::typed("7"), 7 * 60 + 30},  // two digits fill the hours, then the minutes take over
      {InputEvent::typed("4"), 7 * 60 + 4},
      {InputEvent::typed("5"), 7 * 60 + 45},
      {InputEvent::keyPress(Key::kUp), 7 * 60 + 46},
      {InputEvent::keyPress(Key::kLeft), 7 * 60 + 46},
      {InputEvent::keyPress(Key::kDown), 6 * 60 + 46},
      {InputEvent::typed("9"), 9 * 60 + 46},  // no hour starts with 9x: on to the minutes
      {InputEvent::typed("7"), 9 * 60 + 7},
      {InputEvent::typed("8"), 9 * 60 + 8},  // 78 minutes is no time: the digit starts again
      {InputEvent::keyPress(Key::kLeft), 9 * 60 + 8},
      {InputEvent::keyPress(Key::kDown), 8 * 60 + 8},
      {InputEvent::keyPress(Key::kUp), 9 * 60 + 8},
  };
  uitest::Harness h;
  int minutes = 22 * 60 + 30;
  bool changed = false;
  auto build = [&](Context& c) {
    c.key("day-time");
    changed = c.timeInput(minutes).changed();
  };
  h.build(build);
  h.click(5, 10);  // the hours half
  h.build(build);
  for (const Step& s : steps) {
    int before = minutes;
    h.ctx.feed(s.event);
    h.build(build);
    EXPECT_EQ(minutes, s.want) << "from " << before;
    EXPECT_EQ(changed, minutes != before) << "from " << before;
  }
  h.build(build);
  // Three keys in one frame must apply in order: the hours go from 9 to 8, Right moves to the
  // minutes, and those go from 8 to 7.
  h.ctx.feed(InputEvent::keyPress(Key::kDown));
  h.ctx.feed(InputEvent::keyPress(Key::kRight));
  h.ctx.feed(InputEvent::keyPress(Key::kDown));
  h.build(build);
  EXPECT_EQ(minutes, 8 * 60 + 7);
}

// The choice takes several stages: the click makes a menu pending at the next build, presentMenu()
// shows it through the presenter, and the build after that writes the chosen index. The fake
// presenter answers with the preset choice, 3.
TEST(Select, ChoosingAnOptionThroughTheMenu) {
  uitest::Harness h;
  fake::MenuPresenter menu;
  const std::string options[] = {"日间", "阅读", "观影", "夜间"};
  int index = 1;
  bool changed = false;
  auto build = [&](Context& c) {
    c.key("night-scene");
    changed = c.select(index, options).width(96).changed();
  };
  h.build(build);
  h.click(20, 10);
  h.build(build);
  ASSERT_TRUE(h.ctx.menuPending());
  menu.choice = 3;
  h.ctx.presentMenu(menu);
  ASSERT_EQ(menu.items.size(), 4u);
  // The current option, index 1, carries the check mark.
  EXPECT_EQ(menu.items[1], (toolkit::MenuItem{toolkit::MenuItem::Kind::kCheck, "阅读", true}));
  EXPECT_FALSE(menu.items[3].checked);
  EXPECT_EQ(menu.anchor.w, 96);
  EXPECT_EQ(index, 1) << "nothing changes before the next build";
  h.build(build);
  EXPECT_EQ(index, 3);
  EXPECT_TRUE(changed);
  h.build(build);
  EXPECT_FALSE(changed);
}

// An animated control has to ask for its next frame itself, through wakeAfter(). While the spinner
// is shown the wait is under a tenth of a second.
TEST(Spinner, AsksForFramesWhileShown) {
  uitest::Harness h;
  h.build([](Context& c) { c.spinner().size(12, 12); });
  EXPECT_LT(h.ctx.wakeAfter(), 0.1);
  int dots = 0;
  // Each comparison adds 0 or 1, so the sum counts the filled shapes, one per dot.
  for (const toolkit::DrawCommand& d : h.ctx.commands()) dots += d.kind == toolkit::DrawCommand::Kind::kFill;
  EXPECT_EQ(dots, 8);
  // A build without the spinner must drop its request, or an idle window would keep waking up.
  h.build([](Context& c) { c.spacer(); });
  EXPECT_GT(h.ctx.wakeAfter(), 1e9);
}

}  // namespace

// The accessibility tree (structure, states, actions) and the requests of
// assistive technology, which act in the next build as the user's input.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "harness.h"

namespace {

using toolkit::AccessibleNode;
using toolkit::Context;
using toolkit::Id;
using toolkit::InputEvent;
using Role = AccessibleNode::Role;

// Short names for the action bits, which the table of expected nodes combines with |.
constexpr uint8_t kInvoke = AccessibleNode::kInvoke, kToggle = AccessibleNode::kToggle,
                  kSetValue = AccessibleNode::kSetValue, kSetText = AccessibleNode::kSetText,
                  kFocus = AccessibleNode::kFocus;

// One of each control, with what each build reported.
struct View {
  bool on = false;
  double level = 50, free = 100;
  std::string name = "ab";
  int minutes = 600, option = 0, tab = 0;
  bool chipSelected = true;
  bool built = true;  // false: the view builds only its text
  // Results of the latest build.
  int buttonClicks = 0, chipClicks = 0;
  // The click counts above add up over builds, and this keeps the last tab clicked, -1 before the
  // first. The flags below are set afresh whenever the controls are built.
  int tabClicked = -1;
  bool switchChanged = false, levelChanged = false, nameChanged = false;
  bool buttonFocused = false, buttonRing = false;
  Id rowId = 0;

  // Runs once per build. The controls write their new values straight into the fields, and what
  // they report is stored for the tests to read afterwards.
  void operator()(Context& c) {
    c.text("说明");
    // Leaves before the first begin call, so no container stays open.
    if (!built) return;
    c.key("card");
    c.beginColumn().label("卡片");
    rowId = c.beginRow().id();  // unlabelled: not listed, its children are the card's
    c.key("button");
    toolkit::El b = c.beginBox().size(40, 20).label("确定").button();
    c.end();
    if (b.clicked()) buttonClicks++;
    buttonFocused = b.focused();
    buttonRing = b.focusVisible();
    c.key("switch");
    switchChanged = c.switchControl(on).label("开关").changed();
    // Closes the row, since the switch needs no end of its own. The sliders that follow are direct
    // children of the card.
    c.end();
    c.key("level");
    levelChanged = c.slider(level, 0, 100, 5).label("级别").width(100).changed();
    c.key("free");
    c.slider(free, 0, 200).label("连续").width(100);
    // Closes the card; everything from here on is at the top level.
    c.end();
    c.key("name");
    nameChanged = c.textInput(name).label("名称").changed();
    c.key("time");
    c.timeInput(minutes).label("时间");
    static const std::vector<std::string> kOptions{"一", "二"};
    c.key("select");
    c.select(option, kOptions).label("选项");
    c.key("tabs");
    c.beginRow().tabList();
    for (int k = 0; k < 2; k++) {
      c.key(k);
      // The click is recorded but the selected tab is left as it was, so invoking the second tab
      // does not change which one is reported as selected.
      toolkit::El t = c.beginBox().size(30, 20).label(k == 0 ? "甲" : "乙").tab(tab == k);
      c.end();
      if (t.clicked()) tabClicked = k;
    }
    c.end();
    c.key("chip");
    toolkit::El chip = c.beginBox().size(30, 20).label("片").button().selectable(chipSelected);
    c.end();
    if (chip.clicked()) chipClicks++;
    c.key("more");
    // With neither a button role nor keyboard focus, this is listed as a group whose one action is
    // to open its menu.
    c.beginBox().size(20, 20).label("更多").menu([](toolkit::MenuBuilder& m) { m.item("退出", [] {}); });
    c.end();
  }
};

// A harness with one view, already built once, so that the tree and its ids exist before a test
// makes its first request.
struct Fixture {
  uitest::Harness h;
  View v;
  Fixture() {
    h.height = 600;
    // Passed by reference, so the results of a build end up in v; a copy would take them with it.
    h.build(std::ref(v));
  }
  // Gives the first node with that label. The pointer leads into the context's own list, so look
  // the label up again after a build instead of keeping it.
  const AccessibleNode* find(const std::string& label) const {
    for (const AccessibleNode& a : h.ctx.accessibility())
      if (a.label == label) return &a;
    return nullptr;
  }
  // A label that is not there fails the test and gives 0, an id the context refuses.
  Id id(const std::string& label) const {
    const AccessibleNode* a = find(label);
    EXPECT_TRUE(a) << label;
    return a ? a->id : 0;
  }
  int index(const std::string& label) const {
    auto all = h.ctx.accessibility();
    for (size_t i = 0; i < all.size(); i++)
      if (all[i].label == label) return int(i);
    // Not -1, which marks a node at the top: a parent missing from the tree must not pass for "no
    // parent".
    return -2;
  }
  void build() { h.build(std::ref(v)); }
};

// Compares each labelled node with a table. The unlabelled row must not show up, so the button and
// the switch have the card as their parent.
TEST(Accessibility, TheTreeNamesRolesParentsStatesAndActions) {
  Fixture f;
  struct Want {
    const char* label;
    Role role;
    const char* parent;  // "" at the top
    uint8_t actions;
    bool selectable, selected, hasMenu;
    const char* value;
  };
  const Want wants[] = {
      {"说明", Role::kText, "", 0, false, false, false, ""},
      {"卡片", Role::kGroup, "", 0, false, false, false, ""},
      {"确定", Role::kButton, "卡片", kInvoke | kFocus, false, false, false, ""},
      {"开关", Role::kSwitch, "卡片", kInvoke | kToggle | kFocus, false, false, false, "off"},
      {"级别", Role::kSlider, "卡片", kSetValue | kFocus, false, false, false, "50"},
      {"名称", Role::kTextInput, "", kSetText | kFocus, false, false, false, "ab"},
      {"时间", Role::kTimeInput, "", kFocus, false, false, false, "10:00"},
      {"选项", Role::kSelect, "", kInvoke | kFocus, false, false, true, "一"},
      {"甲", Role::kTab, "", kInvoke | kFocus, true, true, false, ""},
      {"乙", Role::kTab, "", kInvoke | kFocus, true, false, false, ""},
      {"片", Role::kButton, "", kInvoke | kFocus, true, true, false, ""},
      {"更多", Role::kGroup, "", kInvoke, false, false, true, ""},
  };
  auto all = f.h.ctx.accessibility();
  for (const Want& w : wants) {
    SCOPED_TRACE(w.label);
    const AccessibleNode* a = f.find(w.label);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->role, w.role);
    EXPECT_EQ(a->actions, w.actions);
    // Being focusable and offering the focus action must go together.
    EXPECT_EQ(a->focusable, (w.actions & kFocus) != 0);
    EXPECT_EQ(a->selectable, w.selectable);
    EXPECT_EQ(a->selected, w.selected);
    EXPECT_EQ(a->hasMenu, w.hasMenu);
    EXPECT_EQ(a->value, w.value);
    // The tab list has no label to look up, so the parent of the two tabs is recognised by its
    // role.
    if (std::string(w.label) == "甲" || std::string(w.label) == "乙") {
      ASSERT_GE(a->parent, 0);
      EXPECT_EQ(all[a->parent].role, Role::kTabList);
    } else if (*w.parent) {
      EXPECT_EQ(a->parent, f.index(w.parent));
    } else {
      EXPECT_EQ(a->parent, -1);
    }
  }
  // Holds for top nodes too, as -1 is below any index. A reader can thus build the tree in one
  // pass, with the parent already there for each child.
  for (size_t i = 0; i < all.size(); i++) EXPECT_LT(all[i].parent, int(i)) << "a parent comes before its children";
}

// The large change is ten small ones: 5 and 50 for the stepped slider, 200 / 100 = 2 and 20 for
// the continuous one. The keys are then tried to show that the reported steps are the real ones.
TEST(Accessibility, SlidersReportTheirNumberRangeAndKeyboardSteps) {
  Fixture f;
  struct Want {
    const char* label;
    double number, minimum, maximum, smallChange, largeChange;
  };
  // A stepped slider moves by its step, a continuous one by a hundredth.
  for (const Want& w : {Want{"级别", 50, 0, 100, 5, 50}, Want{"连续", 100, 0, 200, 2, 20}}) {
    SCOPED_TRACE(w.label);
    const AccessibleNode* a = f.find(w.label);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->number, w.number);
    EXPECT_EQ(a->minimum, w.minimum);
    EXPECT_EQ(a->maximum, w.maximum);
    EXPECT_EQ(a->smallChange, w.smallChange);
    EXPECT_EQ(a->largeChange, w.largeChange);
  }
  // What the keys do, the steps say.
  ASSERT_TRUE(f.h.ctx.focus(f.id("级别")));
  // The focus request takes effect in this build; the key after it needs the slider to have the
  // focus.
  f.build();
  f.h.ctx.feed(InputEvent::keyPress(toolkit::Key::kPageUp));
  f.build();
  // Page Up adds the large change, 50 + 50, and Left then takes off the small one, 100 - 5.
  EXPECT_EQ(f.v.level, 100);
  f.h.ctx.feed(InputEvent::keyPress(toolkit::Key::kLeft));
  f.build();
  EXPECT_EQ(f.v.level, 95);
  EXPECT_EQ(f.find("级别")->number, 95);
}

// Every case starts from a fresh fixture and goes the same way: the request is accepted and asks
// for a frame, one build delivers it, and a further build must not deliver it again. The check
// runs between the two builds because the changed flags last for one build.
TEST(Accessibility, RequestsActInTheNextBuildAsTheUsersInput) {
  struct Case {
    const char* name;
    std::function<bool(Fixture&)> request;
    std::function<void(Fixture&)> check;  // after the build that delivers it
  };
  const Case cases[] = {
      {"invoke a button clicks it", [](Fixture& f) { return f.h.ctx.invoke(f.id("确定")); },
       [](Fixture& f) { EXPECT_EQ(f.v.buttonClicks, 1); }},
      {"invoke a switch flips it", [](Fixture& f) { return f.h.ctx.invoke(f.id("开关")); },
       [](Fixture& f) {
         EXPECT_TRUE(f.v.on);
         EXPECT_TRUE(f.v.switchChanged);
       }},
      {"toggle a switch flips it", [](Fixture& f) { return f.h.ctx.toggle(f.id("开关")); },
       [](Fixture& f) {
         EXPECT_TRUE(f.v.on);
         EXPECT_TRUE(f.v.switchChanged);
       }},
      {"invoke a tab clicks it", [](Fixture& f) { return f.h.ctx.invoke(f.id("乙")); },
       [](Fixture& f) { EXPECT_EQ(f.v.tabClicked, 1); }},
      {"invoke a chip clicks it", [](Fixture& f) { return f.h.ctx.invoke(f.id("片")); },
       [](Fixture& f) { EXPECT_EQ(f.v.chipClicks, 1); }},
      {"invoke a select opens its menu", [](Fixture& f) { return f.h.ctx.invoke(f.id("选项")); },
       [](Fixture& f) { EXPECT_TRUE(f.h.ctx.menuPending()); }},
      {"invoke a menu owner opens its menu", [](Fixture& f) { return f.h.ctx.invoke(f.id("更多")); },
       [](Fixture& f) { EXPECT_TRUE(f.h.ctx.menuPending()); }},
      {"setValue steps", [](Fixture& f) { return f.h.ctx.setValue(f.id("级别"), 37.4); },
       [](Fixture& f) {
         // 37.4 / 5 = 7.48, and the nearest whole step is 7, so 35.
         EXPECT_EQ(f.v.level, 35);
         EXPECT_TRUE(f.v.levelChanged);
       }},
      {"setValue clamps above", [](Fixture& f) { return f.h.ctx.setValue(f.id("级别"), 250); },
       [](Fixture& f) { EXPECT_EQ(f.v.level, 100); }},
      {"setValue clamps below", [](Fixture& f) { return f.h.ctx.setValue(f.id("级别"), -3); },
       [](Fixture& f) { EXPECT_EQ(f.v.level, 0); }},
      {"setValue to the value changes nothing", [](Fixture& f) { return f.h.ctx.setValue(f.id("级别"), 51); },
       [](Fixture& f) {
         // 51 / 5 = 10.2 snaps back to 10 steps, the 50 it already had. The request is accepted
         // and delivered all the same, but no change is reported.
         EXPECT_EQ(f.v.level, 50);
         EXPECT_FALSE(f.v.levelChanged);
       }},
      {"the latest setValue wins",
       [](Fixture& f) { return f.h.ctx.setValue(f.id("级别"), 10) && f.h.ctx.setValue(f.id("级别"), 80); },
       [](Fixture& f) { EXPECT_EQ(f.v.level, 80); }},
      {"setText replaces the content", [](Fixture& f) { return f.h.ctx.setText(f.id("名称"), "新的名字"); },
       [](Fixture& f) {
         EXPECT_EQ(f.v.name, "新的名字");
         EXPECT_TRUE(f.v.nameChanged);
         // The tree of the build that delivers the text already shows it; no extra build is
         // needed.
         EXPECT_EQ(f.find("名称")->value, "新的名字");
       }},
      {"setText keeps what typing keeps", [](Fixture& f) { return f.h.ctx.setText(f.id("名称"), "x\ny\tz"); },
       [](Fixture& f) { EXPECT_EQ(f.v.name, "xyz"); }},
      {"setText to empty clears", [](Fixture& f) { return f.h.ctx.setText(f.id("名称"), ""); },
       [](Fixture& f) {
         EXPECT_EQ(f.v.name, "");
         EXPECT_TRUE(f.v.nameChanged);
       }},
      {"focus moves the keyboard focus", [](Fixture& f) { return f.h.ctx.focus(f.id("确定")); },
       [](Fixture& f) {
         EXPECT_TRUE(f.v.buttonFocused);
         EXPECT_TRUE(f.v.buttonRing) << "as by Tab";
         EXPECT_TRUE(f.find("确定")->focused);
         // Moving the focus to a button must not press it.
         EXPECT_EQ(f.v.buttonClicks, 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    // The view is idle at first, so the frame wanted after the request can come from nothing else.
    ASSERT_FALSE(f.h.ctx.wantsFrame());
    ASSERT_TRUE(c.request(f));
    EXPECT_TRUE(f.h.ctx.wantsFrame());
    f.build();
    EXPECT_TRUE(f.h.ctx.frameHasInput());
    c.check(f);
    // Delivered once: the build after does it again for nobody.
    const View before = f.v;
    f.build();
    EXPECT_EQ(f.v.buttonClicks, before.buttonClicks);
    EXPECT_EQ(f.v.chipClicks, before.chipClicks);
    EXPECT_EQ(f.v.on, before.on);
    // These are set anew by each build, so they must have fallen back to false, whereas the counts
    // above must merely stand still.
    EXPECT_FALSE(f.v.switchChanged || f.v.levelChanged || f.v.nameChanged);
    EXPECT_EQ(f.v.tabClicked, before.tabClicked);
  }
}

// The requested focus behaves like one reached with the keyboard: Enter presses the button, and
// Tab moves on to the switch, which is built right after it.
TEST(Accessibility, AFocusRequestLeadsTheKeysThatFollow) {
  Fixture f;
  ASSERT_TRUE(f.h.ctx.focus(f.id("确定")));
  f.build();
  f.h.ctx.feed(InputEvent::keyPress(toolkit::Key::kEnter));
  f.build();
  EXPECT_EQ(f.v.buttonClicks, 1);
  f.h.ctx.feed(InputEvent::keyPress(toolkit::Key::kTab));
  f.build();
  EXPECT_TRUE(f.find("开关")->focused) << "Tab goes on from the requested focus";
}

// A refusal is reported at once by the return value and leaves no trace: no frame is asked for,
// and the next build sees no input and changes nothing.
TEST(Accessibility, RequestsForUnknownIdsOrMissingActionsAreRefused) {
  struct Case {
    const char* name;
    std::function<bool(Fixture&)> request;
  };
  const Case cases[] = {
      {"no id", [](Fixture& f) { return f.h.ctx.invoke(0); }},
      {"an id never laid out", [](Fixture& f) { return f.h.ctx.invoke(f.id("确定") ^ 0x100); }},
      {"an unlisted element", [](Fixture& f) { return f.h.ctx.focus(f.v.rowId); }},
      {"toggle a button", [](Fixture& f) { return f.h.ctx.toggle(f.id("确定")); }},
      {"invoke a slider", [](Fixture& f) { return f.h.ctx.invoke(f.id("级别")); }},
      {"setText on a slider", [](Fixture& f) { return f.h.ctx.setText(f.id("级别"), "7"); }},
      {"setValue on a text input", [](Fixture& f) { return f.h.ctx.setValue(f.id("名称"), 7); }},
      {"setText on a time input", [](Fixture& f) { return f.h.ctx.setText(f.id("时间"), "08:00"); }},
      {"setValue not a number", [](Fixture& f) { return f.h.ctx.setValue(f.id("级别"), NAN); }},
      {"setValue infinite", [](Fixture& f) { return f.h.ctx.setValue(f.id("级别"), INFINITY); }},
      {"focus a text", [](Fixture& f) { return f.h.ctx.focus(f.id("说明")); }},
      {"focus a menu owner that takes no focus", [](Fixture& f) { return f.h.ctx.focus(f.id("更多")); }},
      {"invoke a group", [](Fixture& f) { return f.h.ctx.invoke(f.id("卡片")); }},
      {"an element gone from the latest layout",
       [](Fixture& f) {
         // The id is taken while the button is still listed; the build without the controls then
         // makes it stale.
         const Id gone = f.id("确定");
         f.v.built = false;
         f.build();
         // The next build shows the button again, so a request queued by mistake would turn up
         // there as a click.
         f.v.built = true;
         return f.h.ctx.invoke(gone);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    const View before = f.v;
    EXPECT_FALSE(c.request(f));
    EXPECT_FALSE(f.h.ctx.wantsFrame()) << "nothing was queued";
    f.build();
    EXPECT_FALSE(f.h.ctx.frameHasInput());
    EXPECT_EQ(f.v.buttonClicks, 0);
    EXPECT_EQ(f.v.on, before.on);
    EXPECT_EQ(f.v.level, before.level);
    EXPECT_EQ(f.v.name, before.name);
    EXPECT_FALSE(f.v.buttonFocused);
    EXPECT_FALSE(f.h.ctx.menuPending());
  }
}

TEST(Accessibility, ARequestForAnElementTheNextBuildDropsIsLost) {
  Fixture f;
  // Both requests are accepted because the latest layout still has the controls. They are meant
  // for the very next build, and when that one leaves the controls out they do not wait for a
  // later one.
  ASSERT_TRUE(f.h.ctx.invoke(f.id("确定")));
  ASSERT_TRUE(f.h.ctx.setValue(f.id("级别"), 20));
  f.v.built = false;
  f.build();
  f.v.built = true;
  // The controls are back with the same labels and keys; a request left over would act here.
  f.build();
  EXPECT_EQ(f.v.buttonClicks, 0);
  EXPECT_EQ(f.v.level, 50);
}

}  // namespace

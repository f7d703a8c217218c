/*
 * Follows a popup menu from the click to the chosen action. A click makes the next build collect
 * the items and leave a menu pending, presentMenu() hands them to the presenter and takes its
 * choice, and the build after that runs the matching action. The fake presenter answers with a
 * preset index.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"
#include "support/fake_menu.h"

namespace {

using toolkit::Context;
using toolkit::MenuItem;

// Passed to build() through std::ref, so that counters and results stay in this one object.
struct MoreMenu {
  std::vector<std::string> ran;
  bool launchAtLogin = true;
  int generation = 0;  // changes every build: actions must see the latest
  toolkit::El button;
  void operator()(Context& c) {
    generation++;
    c.key("more");
    button = c.beginBox().size(24, 30).label("更多").cursor(toolkit::Cursor::kHand);
    c.end();
    // A copy fixed for this build; its number in the result tells which build's closure ran.
    int seen = generation;
    button.menu([&, seen](toolkit::MenuBuilder& m) {
      m.item("重新检测显示器", [&, seen] { ran.push_back("detect@" + std::to_string(seen)); });
      m.check("登录时启动", launchAtLogin, [&] { ran.push_back("login"); });
      m.separator();
      m.item("退出 Vexo", [&] { ran.push_back("quit"); });
    });
  }
};

TEST(Menu, ItemsAreCollectedOnClickAndTheChoiceRunsInTheNextBuild) {
  uitest::Harness h;
  fake::MenuPresenter presenter;
  MoreMenu more;
  h.build(std::ref(more));
  EXPECT_FALSE(h.ctx.menuPending());
  h.click(10, 10);
  h.build(std::ref(more));
  ASSERT_TRUE(h.ctx.menuPending());
  // An index into the collected items, separators included.
  presenter.choice = 0;
  h.ctx.presentMenu(presenter);
  EXPECT_FALSE(h.ctx.menuPending());
  const std::vector<MenuItem> want = {
      {MenuItem::Kind::kItem, "重新检测显示器"},
      {MenuItem::Kind::kCheck, "登录时启动", true},
      {MenuItem::Kind::kSeparator},
      {MenuItem::Kind::kItem, "退出 Vexo"},
  };
  EXPECT_EQ(presenter.items, want);
  EXPECT_EQ(presenter.anchor, (toolkit::Rect{0, 0, 24, 30}));
  EXPECT_TRUE(more.ran.empty()) << "not while presenting";
  // The choice waits for a build, so another frame has to be requested.
  EXPECT_TRUE(h.ctx.wantsFrame());
  h.build(std::ref(more));
  EXPECT_EQ(more.ran, (std::vector<std::string>{"detect@3"})) << "with the captures of the build after the choice";
  h.build(std::ref(more));
  EXPECT_EQ(more.ran.size(), 1u) << "runs once";
}

// Choices that must have no effect, not even on the new item under the same index.
TEST(Menu, DismissedOrStaleChoicesRunNothing) {
  struct Case {
    const char* name;
    int choice;
    bool renameFirst;  // the item under the chosen index changed meanwhile
  };
  constexpr Case kCases[] = {
      {"dismissed", -1, false},
      {"separator", 2, false},
      {"the item changed", 0, true},
  };
  for (const Case& tc : kCases) {
    uitest::Harness h;
    fake::MenuPresenter presenter;
    std::vector<std::string> ran;
    bool renamed = false;
    auto build = [&](Context& c) {
      c.key("more");
      toolkit::El b = c.beginBox().size(24, 30);
      c.end();
      b.menu([&](toolkit::MenuBuilder& m) {
        m.item(renamed ? "其他" : "重新检测显示器", [&] { ran.push_back("first"); });
        m.item("立即熄屏", [&] { ran.push_back("sleep"); });
        m.separator();
      });
    };
    h.build(build);
    h.click(5, 5);
    h.build(build);
    presenter.choice = tc.choice;
    h.ctx.presentMenu(presenter);
    // Switched between the choice and the build that would run it, so index 0 now carries another
    // label.
    renamed = tc.renameFirst;
    h.build(build);
    EXPECT_TRUE(ran.empty()) << tc.name;
  }
}

// The click alone runs nothing, however many builds follow.
TEST(Menu, NoPresenterCallMeansNoMenu) {
  uitest::Harness h;
  MoreMenu more;
  h.build(std::ref(more));
  h.click(10, 10);
  h.build(std::ref(more));
  h.build(std::ref(more));
  EXPECT_TRUE(more.ran.empty());
}

}  // namespace

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"
#include "support/fake_menu.h"

namespace {

using toolkit::Context;
using toolkit::MenuItem;

struct MoreMenu {
  std::vector<std::string> ran;
  bool launchAtLogin = true;
  int generation = 0;  // changes every build: actions must see the latest
  toolkit::El button;
  void operator()(Context& c) {
    generation++;
    c.Key("more");
    button = c.BeginBox().Size(24, 30).Label("更多").Cursor(toolkit::Cursor::Hand);
    c.End();
    int seen = generation;
    button.Menu([&, seen](toolkit::MenuBuilder& m) {
      m.Item("重新检测显示器", [&, seen] { ran.push_back("detect@" + std::to_string(seen)); });
      m.Check("登录时启动", launchAtLogin, [&] { ran.push_back("login"); });
      m.Separator();
      m.Item("退出 Vexo", [&] { ran.push_back("quit"); });
    });
  }
};

TEST(Menu, ItemsAreCollectedOnClickAndTheChoiceRunsInTheNextBuild) {
  uitest::Harness h;
  fake::MenuPresenter presenter;
  MoreMenu more;
  h.Build(std::ref(more));
  EXPECT_FALSE(h.ctx.menuPending());
  h.Click(10, 10);
  h.Build(std::ref(more));
  ASSERT_TRUE(h.ctx.menuPending());
  presenter.choice = 0;
  h.ctx.PresentMenu(presenter);
  EXPECT_FALSE(h.ctx.menuPending());
  const std::vector<MenuItem> want = {
      {MenuItem::Kind::Item, "重新检测显示器"},
      {MenuItem::Kind::Check, "登录时启动", true},
      {MenuItem::Kind::Separator},
      {MenuItem::Kind::Item, "退出 Vexo"},
  };
  EXPECT_EQ(presenter.items, want);
  EXPECT_EQ(presenter.anchor, (toolkit::Rect{0, 0, 24, 30}));
  EXPECT_TRUE(more.ran.empty()) << "not while presenting";
  EXPECT_TRUE(h.ctx.wantsFrame());
  h.Build(std::ref(more));
  EXPECT_EQ(more.ran, (std::vector<std::string>{"detect@3"})) << "with the captures of the build after the choice";
  h.Build(std::ref(more));
  EXPECT_EQ(more.ran.size(), 1u) << "runs once";
}

TEST(Menu, DismissedOrStaleChoicesRunNothing) {
  struct Case {
    const char* name;
    int choice;
    bool renameFirst;  // the item under the chosen index changed meanwhile
  };
  constexpr Case cases[] = {
      {"dismissed", -1, false},
      {"separator", 2, false},
      {"the item changed", 0, true},
  };
  for (const Case& tc : cases) {
    uitest::Harness h;
    fake::MenuPresenter presenter;
    std::vector<std::string> ran;
    bool renamed = false;
    auto build = [&](Context& c) {
      c.Key("more");
      toolkit::El b = c.BeginBox().Size(24, 30);
      c.End();
      b.Menu([&](toolkit::MenuBuilder& m) {
        m.Item(renamed ? "其他" : "重新检测显示器", [&] { ran.push_back("first"); });
        m.Item("立即熄屏", [&] { ran.push_back("sleep"); });
        m.Separator();
      });
    };
    h.Build(build);
    h.Click(5, 5);
    h.Build(build);
    presenter.choice = tc.choice;
    h.ctx.PresentMenu(presenter);
    renamed = tc.renameFirst;
    h.Build(build);
    EXPECT_TRUE(ran.empty()) << tc.name;
  }
}

TEST(Menu, NoPresenterCallMeansNoMenu) {
  uitest::Harness h;
  MoreMenu more;
  h.Build(std::ref(more));
  h.Click(10, 10);
  h.Build(std::ref(more));
  h.Build(std::ref(more));
  EXPECT_TRUE(more.ran.empty());
}

}  // namespace

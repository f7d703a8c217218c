#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "harness.h"

namespace {

using toolkit::Context;

TEST(Identity, KeyHashesWithTheParent) {
  uitest::Harness h;
  toolkit::Id a1 = 0, a2 = 0, b = 0, again = 0;
  h.Build([&](Context& c) {
    c.Key("left");
    c.BeginColumn();
    c.Key("x");
    a1 = c.Spacer().id();
    c.End();
    c.Key("right");
    c.BeginColumn();
    c.Key("x");
    a2 = c.Spacer().id();
    c.Key("y");
    b = c.Spacer().id();
    c.End();
  });
  h.Build([&](Context& c) {
    c.Key("left");
    c.BeginColumn();
    c.Spacer();  // a new sibling before it does not move a keyed element
    c.Key("x");
    again = c.Spacer().id();
    c.End();
  });
  EXPECT_NE(a1, a2) << "same key under different parents";
  EXPECT_NE(a2, b);
  EXPECT_EQ(a1, again) << "same key under the same parent in the next frame";
}

TEST(Identity, ScrollOffsetSurvivesFramesAndIsDroppedWhenStale) {
  uitest::Harness h;
  toolkit::El content;
  auto build = [&](bool show) {
    return [&, show](Context& c) {
      c.BeginColumn();
      if (show) {
        c.Key("content");
        c.BeginScroll().Height(50);
        content = c.BeginColumn().Height(300);
        c.End();
        c.End();
      }
      c.End();
    };
  };
  h.Build(build(true));
  h.ctx.Feed(toolkit::InputEvent::WheelAt(10, 10, 1));
  h.Build(build(true));
  h.Build(build(true));
  EXPECT_EQ(content.Bounds().y, -48) << "kept across frames";
  h.Build(build(false));  // one frame without it drops its state
  h.Build(build(true));
  EXPECT_EQ(content.Bounds().y, 0);
}

TEST(Identity, FocusFollowsTheKeyWhenSiblingsMove) {
  uitest::Harness h;
  std::string first = "a", second = "b";
  toolkit::El focusedFirst, focusedSecond;
  auto build = [&](bool swapped) {
    return [&, swapped](Context& c) {
      c.BeginColumn();
      auto one = [&] {
        c.Key("first");
        focusedFirst = c.TextInput(first);
      };
      auto two = [&] {
        c.Key("second");
        focusedSecond = c.TextInput(second);
      };
      if (swapped) {
        two();
        one();
      } else {
        one();
        two();
      }
      c.End();
    };
  };
  h.Build(build(false));
  h.Click(20, 5);  // the first input, on top
  h.Build(build(false));
  ASSERT_TRUE(focusedFirst.Focused());
  h.Build(build(true));
  EXPECT_TRUE(focusedFirst.Focused()) << "now the lower one";
  EXPECT_FALSE(focusedSecond.Focused());
  h.ctx.Feed(toolkit::InputEvent::Typed("z"));
  h.Build(build(true));
  EXPECT_EQ(first, "az");
  EXPECT_EQ(second, "b");
}

TEST(Identity, MisuseIsReportedWithWhatToFix) {
  struct Case {
    const char* name;
    std::function<void(Context&)> build;
    const char* says;
  };
  const Case cases[] = {
      {"a Begin without End", [](Context& c) { c.BeginRow(); c.BeginColumn(); c.End(); },
       "1 element(s) still open at the end of the frame (innermost: a row); call End() once for each Begin"},
      {"an End too many", [](Context& c) { c.BeginRow(); c.End(); c.End(); }, "End() without a matching Begin"},
      {"a key no element used", [](Context& c) { c.BeginRow(); c.Key("lost"); c.End(); },
       "Key(\"lost\") was not followed by an element before End()"},
      {"a key given twice", [](Context& c) { c.Key("a"); c.Key("b"); c.Spacer(); }, "Key(\"a\") replaced by Key(\"b\")"},
      {"two siblings with one key", [](Context& c) { c.Key("dup"); c.Spacer(); c.Key("dup"); c.Spacer(); },
       "two elements under one parent share the key \"dup\""},
  };
  for (const Case& tc : cases) {
    uitest::Harness h;
    base::Error err = h.Frame(tc.build);
    ASSERT_TRUE(err) << tc.name;
    EXPECT_NE(err.message().find(tc.says), std::string::npos) << tc.name << ": " << err.message();
    EXPECT_EQ(err.message().rfind("ui: ", 0), 0u) << tc.name;
    // The next frame starts clean.
    base::Error next = h.Frame([](Context& c) { c.Spacer(); });
    EXPECT_FALSE(next) << tc.name << ": " << next.message();
  }
}

TEST(Identity, HandlesFromAnEarlierFrameAreRefused) {
  uitest::Harness h;
  toolkit::El kept, fresh;
  h.Build([&](Context& c) { kept = c.BeginBox().Size(10, 10); c.End(); });
  base::Error err = h.Frame([&](Context& c) {
    fresh = c.BeginBox().Size(50, 50);
    c.End();
    kept.Width(99);  // same position in the tree: it would land on this frame's box
  });
  ASSERT_TRUE(err);
  EXPECT_NE(err.message().find("element handle from an earlier frame"), std::string::npos) << err.message();
  EXPECT_EQ(fresh.Bounds().w, 50);
}

TEST(Identity, BoundsComeFromTheLatestLayout) {
  uitest::Harness h;
  float seen = -1;
  auto build = [&](float width) {
    return [&, width](Context& c) {
      seen = c.BoundsOf("box").w;
      c.Key("box");
      c.BeginBox().Size(width, 10);
      c.End();
    };
  };
  h.Build(build(30));
  EXPECT_EQ(seen, 0) << "nothing laid out yet";
  h.Build(build(40));
  EXPECT_EQ(seen, 30) << "the previous frame's layout";
  h.Build(build(40));
  EXPECT_EQ(seen, 40);
}

}  // namespace

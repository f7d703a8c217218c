/*
 * Checks how a context recognises the same element from one frame to the next, and what it says
 * when a build is malformed. Each test runs a few frames through the harness: input is fed between
 * frames, the build function declares the tree again, and handles or bounds are read afterwards.
 * Identity comes from a key together with its parent, and scroll offsets and focus hang on that
 * identity. The last tests cover errors, handles kept too long and the time at which bounds become
 * available.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "harness.h"

namespace {

using toolkit::Context;

TEST(Identity, KeyHashesWithTheParent) {
  uitest::Harness h;
  toolkit::Id a1 = 0, a2 = 0, b = 0, again = 0;
  h.build([&](Context& c) {
    c.key("left");
    c.beginColumn();
    c.key("x");
    a1 = c.spacer().id();
    c.end();
    c.key("right");
    c.beginColumn();
    c.key("x");
    a2 = c.spacer().id();
    c.key("y");
    b = c.spacer().id();
    c.end();
  });
  h.build([&](Context& c) {
    c.key("left");
    c.beginColumn();
    // This unkeyed spacer takes the place "x" had in the first frame. An identity counted by
    // position would change here; the keyed one must not.
    c.spacer();  // a new sibling before it does not move a keyed element
    c.key("x");
    again = c.spacer().id();
    c.end();
  });
  EXPECT_NE(a1, a2) << "same key under different parents";
  EXPECT_NE(a2, b);
  EXPECT_EQ(a1, again) << "same key under the same parent in the next frame";
}

TEST(Identity, ScrollOffsetSurvivesFramesAndIsDroppedWhenStale) {
  uitest::Harness h;
  toolkit::El content;
  auto build = [&](bool show) {
    // The returned lambda runs after this call has ended, so show is copied; everything else
    // refers to locals of the test, which live on.
    return [&, show](Context& c) {
      c.beginColumn();
      if (show) {
        c.key("content");
        // The area shows 50 of 300 pixels, so there is room to scroll. One wheel notch moves the
        // content by 48.
        c.beginScroll().height(50);
        content = c.beginColumn().height(300);
        c.end();
        c.end();
      }
      c.end();
    };
  };
  h.build(build(true));
  h.ctx.feed(toolkit::InputEvent::wheelAt(10, 10, 1));
  h.build(build(true));
  // The notch was used up by the build before. This one gets no input, so an offset of -48 can
  // only come from kept state.
  h.build(build(true));
  EXPECT_EQ(content.bounds().y, -48) << "kept across frames";
  h.build(build(false));  // one frame without it drops its state
  h.build(build(true));
  EXPECT_EQ(content.bounds().y, 0);
}

TEST(Identity, FocusFollowsTheKeyWhenSiblingsMove) {
  uitest::Harness h;
  std::string first = "a", second = "b";
  toolkit::El focusedFirst, focusedSecond;
  // Both orders use the same keys and the same strings; only the position of the two inputs
  // changes.
  auto build = [&](bool swapped) {
    return [&, swapped](Context& c) {
      c.beginColumn();
      auto one = [&] {
        c.key("first");
        focusedFirst = c.textInput(first);
      };
      auto two = [&] {
        c.key("second");
        focusedSecond = c.textInput(second);
      };
      if (swapped) {
        two();
        one();
      } else {
        one();
        two();
      }
      c.end();
    };
  };
  h.build(build(false));
  h.click(20, 5);  // the first input, on top
  h.build(build(false));
  ASSERT_TRUE(focusedFirst.focused());
  h.build(build(true));
  EXPECT_TRUE(focusedFirst.focused()) << "now the lower one";
  EXPECT_FALSE(focusedSecond.focused());
  // Typed text goes to the focused input, which edits the caller's string. "az" shows that the
  // text reached the right input after the move, behind what was there.
  h.ctx.feed(toolkit::InputEvent::typed("z"));
  h.build(build(true));
  EXPECT_EQ(first, "az");
  EXPECT_EQ(second, "b");
}

TEST(Identity, MisuseIsReportedWithWhatToFix) {
  struct Case {
    const char* name;
    std::function<void(Context&)> build;
    const char* says;
  };
  // Each message names the mistake and, where there is one, the key involved. In the first case
  // the column is closed and the row is not, hence a count of 1 and "a row" as the innermost.
  const Case cases[] = {
      {"a Begin without End",
       [](Context& c) {
         c.beginRow();
         c.beginColumn();
         c.end();
       },
       "1 element(s) still open at the end of the frame (innermost: a row); call end() once for each begin"},
      {"an End too many",
       [](Context& c) {
         c.beginRow();
         c.end();
         c.end();
       },
       "end() without a matching begin"},
      {"a key no element used",
       [](Context& c) {
         c.beginRow();
         c.key("lost");
         c.end();
       },
       "key(\"lost\") was not followed by an element before end()"},
      {"a key given twice",
       [](Context& c) {
         c.key("a");
         c.key("b");
         c.spacer();
       },
       "key(\"a\") replaced by key(\"b\")"},
      {"two siblings with one key",
       [](Context& c) {
         c.key("dup");
         c.spacer();
         c.key("dup");
         c.spacer();
       },
       "two elements under one parent share the key \"dup\""},
  };
  for (const Case& tc : cases) {
    uitest::Harness h;
    // Calls frame() and not build(), which would fail the test on the very error expected here.
    base::Error err = h.frame(tc.build);
    ASSERT_TRUE(err.failed()) << tc.name;
    EXPECT_NE(err.message().find(tc.says), std::string::npos) << tc.name << ": " << err.message();
    // rfind from position 0 can match only at the start, so this tests for the prefix.
    EXPECT_EQ(err.message().rfind("ui: ", 0), 0u) << tc.name;
    // The next frame starts clean.
    base::Error next = h.frame([](Context& c) { c.spacer(); });
    EXPECT_TRUE(next.ok()) << tc.name << ": " << next.message();
  }
}

TEST(Identity, HandlesFromAnEarlierFrameAreRefused) {
  uitest::Harness h;
  toolkit::El kept, fresh;
  h.build([&](Context& c) {
    kept = c.beginBox().size(10, 10);
    c.end();
  });
  base::Error err = h.frame([&](Context& c) {
    fresh = c.beginBox().size(50, 50);
    c.end();
    kept.width(99);  // same position in the tree: it would land on this frame's box
  });
  ASSERT_TRUE(err.failed());
  EXPECT_NE(err.message().find("element handle from an earlier frame"), std::string::npos) << err.message();
  // The refused call changes nothing: the new box keeps its 50, and the frame is still laid out
  // although it ends with an error.
  EXPECT_EQ(fresh.bounds().w, 50);
}

TEST(Identity, BoundsComeFromTheLatestLayout) {
  uitest::Harness h;
  // Starts at -1 so that the 0 expected after the first frame is known to come from boundsOf.
  float seen = -1;
  auto build = [&](float width) {
    return [&, width](Context& c) {
      // Asked before the box is declared, so the answer is one layout behind: widths 30, 40, 40
      // are seen as 0, 30, 40. A build that sizes something by it needs another frame to settle.
      seen = c.boundsOf("box").w;
      c.key("box");
      c.beginBox().size(width, 10);
      c.end();
    };
  };
  h.build(build(30));
  EXPECT_EQ(seen, 0) << "nothing laid out yet";
  h.build(build(40));
  EXPECT_EQ(seen, 30) << "the previous frame's layout";
  h.build(build(40));
  EXPECT_EQ(seen, 40);
}

}  // namespace

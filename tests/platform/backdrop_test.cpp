// The flyout's backdrop and region on a simulated Windows: when the backdrop
// is granted and which one, and the rounded region and its cache.
#include "platform/backdrop.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

#include "support/simulated_windows.h"

namespace platform {
namespace {

using Sim = support::SimulatedWindows;
// Any nonzero value would do as the handle; zero is kept for the "no window" test.
constexpr uintptr_t kWindow = 0x4242;

// Gives each test one simulated window, reached through an installed ScopedBackdropApi. Tests that
// loop over cases build their own Sim inside the loop, so calls recorded for one case cannot leak
// into the next.
class BackdropTest : public ::testing::Test {
 protected:
  BackdropTest() { win_.glass.windows[kWindow] = {}; }
  // Returns a reference into the simulation, so a change to size, DPI or result takes effect on
  // the next call under test.
  Sim::SimWindow& window() { return win_.glass.windows[kWindow]; }

  // Must be declared before use_, which is built from it and, as members are destroyed in reverse
  // order, goes away first.
  Sim win_;
  ScopedBackdropApi use_{win_};
};

// The fields are window, attribute and value. Attribute 20 is dark mode and 38 the system
// backdrop, as the refusal cases below name them.
constexpr Sim::SimAttribute kDark{kWindow, 20, 1};
constexpr Sim::SimAttribute kSystemBackdrop{kWindow, 38, 3};
constexpr Sim::SimAccent kAccent{kWindow, 19, 3, 0, 0, 0, 16};
// Margins of -1 on all sides tell DWM to extend the frame over the whole client area.
constexpr Sim::SimMargins kWholeClientArea{kWindow, -1, -1, -1, -1};
constexpr Backdrop kAcrylic = Backdrop::kAcrylic, kBlur = Backdrop::kBlurBehind, kOpaque = Backdrop::kOpaque;

// Each row changes the simulated system or the composed flag and lists the calls expected. Refused
// calls are listed too: when attribute 38 is refused, it still appears, followed by the accent
// tried in its place. Where a setting rules the effect out, both lists are empty, so not even dark
// mode is set.
TEST(BackdropRequest, FollowsTheSystemStepByStep) {
  struct Case {
    const char* name;
    std::function<void(Sim::Glass&)> given;
    Backdrop got;
    std::vector<Sim::SimAttribute> attributes;
    std::vector<Sim::SimAccent> accents;
    // Rows that leave this out get true. When it is false the window must stay opaque without a
    // single attribute or accent being set, even on a build that grants acrylic.
    bool composed = true;  // the window is composed on the GPU
  };
  // The system backdrop starts at build 22621: that build gets acrylic, while 22000 and an unknown
  // version get the accent. Failed queries do not all fall the same way: an unreadable
  // high-contrast setting still allows the backdrop, but an unreadable composition state does not.
  const Case cases[] = {
      {"build 22631: the acrylic system backdrop", [](Sim::Glass&) {}, kAcrylic, {kDark, kSystemBackdrop}, {}},
      {"build 22621 exactly", [](Sim::Glass& g) { g.build = 22621; }, kAcrylic, {kDark, kSystemBackdrop}, {}},
      {"build 22000: the blur-behind accent", [](Sim::Glass& g) { g.build = 22000; }, kBlur, {kDark}, {kAccent}},
      {"the backdrop attribute refused: the accent",
       [](Sim::Glass& g) { g.attributeResults[38] = int32_t(0x80070057); },
       kBlur,
       {kDark, kSystemBackdrop},
       {kAccent}},
      {"the dark-mode attribute refused changes nothing",
       [](Sim::Glass& g) { g.attributeResults[20] = int32_t(0x80070057); },
       kAcrylic,
       {kDark, kSystemBackdrop},
       {}},
      {"no version: the accent", [](Sim::Glass& g) { g.build.reset(); }, kBlur, {kDark}, {kAccent}},
      {"the accent refused",
       [](Sim::Glass& g) { g.build = 19045, g.compositionAttributeResult = false; },
       kOpaque,
       {kDark},
       {kAccent}},
      {"neither available",
       [](Sim::Glass& g) { g.build = 19045, g.hasCompositionAttribute = false; },
       kOpaque,
       {kDark},
       {}},
      {"high contrast on", [](Sim::Glass& g) { g.highContrast = true; }, kOpaque, {}, {}},
      {"transparency effects off", [](Sim::Glass& g) { g.enableTransparency = 0; }, kOpaque, {}, {}},
      {"no EnableTransparency value",
       [](Sim::Glass& g) { g.enableTransparency.reset(); },
       kAcrylic,
       {kDark, kSystemBackdrop},
       {}},
      {"no Personalize key", [](Sim::Glass& g) { g.personalizeKey = false; }, kAcrylic, {kDark, kSystemBackdrop}, {}},
      {"the high-contrast query fails",
       [](Sim::Glass& g) { g.parametersFail = true; },
       kAcrylic,
       {kDark, kSystemBackdrop},
       {}},
      {"composition off", [](Sim::Glass& g) { g.compositionEnabled = false; }, kOpaque, {}, {}},
      {"the composition query fails",
       [](Sim::Glass& g) { g.compositionStatus = int32_t(0x80004005); },
       kOpaque,
       {},
       {}},
      {"a window drawn by the window render target", [](Sim::Glass&) {}, kOpaque, {}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sim win;
    win.glass.windows[kWindow] = {};
    c.given(win.glass);
    ScopedBackdropApi use(win);
    EXPECT_EQ(requestBackdrop(kWindow, c.composed), c.got);
    EXPECT_EQ(win.glass.attributes, c.attributes);
    EXPECT_EQ(win.glass.accents, c.accents);
    // Only the acrylic backdrop shows through the whole client area.
    EXPECT_EQ(win.glass.extended,
              c.got == kAcrylic ? std::vector<Sim::SimMargins>{kWholeClientArea} : std::vector<Sim::SimMargins>{});
    EXPECT_EQ(win.glass.openKeys, 0) << "the Personalize key was left open";
    // Rows that end before any attribute is set tell nothing about the version query, so the
    // record size is checked only for the others.
    if (!win.glass.attributes.empty()) {
      EXPECT_EQ(win.glass.versionRecordSize, 284u);
    }
  }
}

// Asked again for a window kept from an earlier flyout, or when a system
// setting changed: what no longer holds is taken back, what holds stays.
TEST(BackdropRequest, AskedAgainItTakesBackWhatNoLongerHolds) {
  // These undo the constants above: attribute 38 goes from 3 to 1, the accent's state from 3 to 0
  // and the margins from -1 to 0.
  constexpr Sim::SimAttribute kNoSystemBackdrop{kWindow, 38, 1};
  constexpr Sim::SimAccent kAccentOff{kWindow, 19, 0, 0, 0, 0, 16};
  constexpr Sim::SimMargins kNoFrame{kWindow, 0, 0, 0, 0};
  struct Case {
    const char* name;
    std::optional<uint32_t> build;
    std::function<void(Sim::Glass&)> change;
    // "first" is both the expected result of the first request and what the second one is told is
    // in force.
    Backdrop first, then;
    std::vector<Sim::SimAttribute> attributes;  // the second request's
    std::vector<Sim::SimAccent> accents;
    std::vector<Sim::SimMargins> extended;
  };
  // Only what was granted is undone. Leaving acrylic resets attribute 38 and the margins but not
  // dark mode, and leaving blur touches the accent alone, since no frame was extended for it. An
  // unchanged grant makes no calls at all.
  const Case cases[] = {
      {"acrylic, then transparency effects off",
       22631,
       [](Sim::Glass& g) { g.enableTransparency = 0; },
       kAcrylic,
       kOpaque,
       {kNoSystemBackdrop},
       {},
       {kNoFrame}},
      {"acrylic, then high contrast on",
       22631,
       [](Sim::Glass& g) { g.highContrast = true; },
       kAcrylic,
       kOpaque,
       {kNoSystemBackdrop},
       {},
       {kNoFrame}},
      {"blur, then transparency effects off",
       19045,
       [](Sim::Glass& g) { g.enableTransparency = 0; },
       kBlur,
       kOpaque,
       {},
       {kAccentOff},
       {}},
      {"acrylic still allowed stays as it is", 22631, [](Sim::Glass&) {}, kAcrylic, kAcrylic, {}, {}, {}},
      {"opaque, then transparency effects on",
       22631,
       [](Sim::Glass& g) { g.enableTransparency = 1; },
       kOpaque,
       kAcrylic,
       {kDark, kSystemBackdrop},
       {},
       {kWholeClientArea}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sim win;
    win.glass.windows[kWindow] = {};
    win.glass.build = c.build;
    // The row that begins opaque needs a reason to be refused at first; its change then lifts it.
    if (c.first == kOpaque) win.glass.enableTransparency = 0;
    ScopedBackdropApi use(win);
    const Backdrop first = requestBackdrop(kWindow, true);
    ASSERT_EQ(first, c.first);
    // Forget the first request's calls, so that the comparisons below see only what the second one
    // did.
    win.glass.attributes.clear();
    win.glass.accents.clear();
    win.glass.extended.clear();
    c.change(win.glass);
    // The caller hands back the earlier result; from it the request knows what to take back or
    // leave alone.
    EXPECT_EQ(requestBackdrop(kWindow, true, first), c.then);
    EXPECT_EQ(win.glass.attributes, c.attributes);
    EXPECT_EQ(win.glass.accents, c.accents);
    EXPECT_EQ(win.glass.extended, c.extended);
  }
}

// A simulated window does exist here, so the empty records show that handle 0 is turned away
// before any call is made.
TEST_F(BackdropTest, WithoutAWindowBothAreSkipped) {
  EXPECT_EQ(requestBackdrop(0, true), kOpaque);
  WindowRegion(24).apply(0);
  EXPECT_TRUE(win_.glass.attributes.empty());
  EXPECT_TRUE(win_.glass.extended.empty());
  EXPECT_TRUE(win_.glass.created.empty());
}

// Five calls make three regions: the first, one for the new DPI and one for the new width. The
// right and bottom edges are one more than the client size, 540 giving 541, because a GDI region
// leaves those edges out.
TEST_F(BackdropTest, TheRegionIsMadeOncePerSizeAndDPI) {
  WindowRegion region(24);
  region.apply(kWindow);
  region.apply(kWindow);
  ASSERT_EQ(win_.glass.created, (std::vector<Sim::SimRegion>{{0, 0, 361, 601, 48, 48}}));
  EXPECT_EQ(window().region, 0x7000u) << "the window was not given the region";

  // Moved to a 144-DPI monitor at the same pixel size.
  window().dpi = 144;
  // The pixel size is unchanged, so a cache keyed by size alone would keep the old corners. The
  // ellipse has to grow from 48 to 48 * 144 / 96 = 72.
  region.apply(kWindow);
  region.apply(kWindow);
  window().width = 540;
  region.apply(kWindow);
  EXPECT_EQ(win_.glass.created, (std::vector<Sim::SimRegion>{
                                    {0, 0, 361, 601, 48, 48}, {0, 0, 361, 601, 72, 72}, {0, 0, 541, 601, 72, 72}}));
  // Once SetWindowRgn accepts a region the system owns it, so there must be neither a leak nor a
  // delete from our side.
  EXPECT_EQ(win_.leakedRegions(), 0u);
  EXPECT_EQ(win_.glass.deletes, 0) << "a region the system owns was deleted";
}

// The ellipse is the full corner width, twice the radius, scaled by DPI / 96: radius 24 at 120 DPI
// gives 48 * 1.25 = 60. The rectangle is already in pixels and does not scale.
TEST_F(BackdropTest, TheCornersFollowTheRadiusAndTheDpi) {
  struct Case {
    int radius;
    uint32_t dpi;  // 0: GetDpiForWindow has none, which counts as 96
    int32_t ellipse;
  } cases[] = {{24, 96, 48}, {24, 0, 48}, {24, 120, 60}, {12, 96, 24}, {12, 144, 36}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "radius " << c.radius << " at " << c.dpi << " DPI");
    Sim win;
    win.glass.windows[kWindow] = {.dpi = c.dpi};
    ScopedBackdropApi use(win);
    WindowRegion(c.radius).apply(kWindow);
    EXPECT_EQ(win.glass.created, (std::vector<Sim::SimRegion>{{0, 0, 361, 601, c.ellipse, c.ellipse}}));
  }
}

// Two separate objects shape the same window at the same size. The cache belongs to the object, so
// the second must not skip its work because of the first.
TEST_F(BackdropTest, EachRegionKeepsItsOwnCache) {
  WindowRegion(24).apply(kWindow);
  WindowRegion(24).apply(kWindow);
  EXPECT_EQ(win_.glass.created.size(), 2u) << "a new flyout must shape its own window";
}

// Ownership passes only on success. After a refusal the region is still ours and has to be deleted
// exactly once.
TEST_F(BackdropTest, ARefusedRegionIsDeletedAndTheNextResizeTriesAgain) {
  WindowRegion region(24);
  window().setRegionResult = 0;
  region.apply(kWindow);
  EXPECT_EQ(win_.glass.created.size(), 1u);
  EXPECT_EQ(win_.glass.deletes, 1);
  EXPECT_EQ(win_.leakedRegions(), 0u);
  EXPECT_EQ(window().region, 0u);

  // The same size again: the cache was put back, so it is tried again.
  window().setRegionResult = 1;
  region.apply(kWindow);
  EXPECT_EQ(win_.glass.created.size(), 2u);
  EXPECT_NE(window().region, 0u);
  region.apply(kWindow);
  EXPECT_EQ(win_.glass.created.size(), 2u) << "the accepted size was not cached";
}

// A failed creation must not be cached as done, or the window would stay square until its size or
// DPI changed. The count of 1 is the second attempt, at the same size.
TEST_F(BackdropTest, ARegionThatCannotBeMadeIsTriedAgainLater) {
  WindowRegion region(24);
  win_.glass.regionsFail = true;
  region.apply(kWindow);
  win_.glass.regionsFail = false;
  region.apply(kWindow);
  EXPECT_EQ(win_.glass.created.size(), 1u);
  EXPECT_NE(window().region, 0u);
}

// A client area that is unknown, zero or negative has no shape to give, so no region may be
// created from it.
TEST(BackdropRegion, NoClientAreaLeavesTheRegionAlone) {
  struct Case {
    const char* name;
    std::function<void(Sim::SimWindow&)> given;
  } cases[] = {
      {"GetClientRect fails", [](Sim::SimWindow& w) { w.clientRectFails = true; }},
      {"zero width", [](Sim::SimWindow& w) { w.width = 0; }},
      {"negative height", [](Sim::SimWindow& w) { w.height = -4; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sim win;
    // Indexing creates the window entry with its defaults, and the row then spoils one of them.
    c.given(win.glass.windows[kWindow]);
    ScopedBackdropApi use(win);
    WindowRegion(24).apply(kWindow);
    EXPECT_TRUE(win.glass.created.empty());
  }
}

TEST(BackdropHighContrast, ReadsTheSystemFlag) {
  Sim win;
  ScopedBackdropApi use(win);
  EXPECT_FALSE(highContrastOn());
  win.glass.highContrast = true;
  EXPECT_TRUE(highContrastOn());
  // The flag itself is still on, so the false below can only come from the failed query.
  win.glass.parametersFail = true;
  EXPECT_FALSE(highContrastOn()) << "a failed query counts as off";
}

}  // namespace
}  // namespace platform

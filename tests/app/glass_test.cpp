// The glass on a simulated Windows: when the backdrop is granted and which
// one, the rounded region and its cache, and the light painted on the card.
#include "app/shell/glass.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/fake_platform.h"
#include "support/simulated_windows.h"
#include "ui/toolkit/canvas_recording.h"
#include "ui/toolkit/context.h"

namespace app {
namespace {

using Sim = support::SimulatedWindows;
// The number only has to be non-null and the same everywhere: it is both the flyout's native
// handle and the key of the simulated window.
constexpr uintptr_t kWindow = 0x4242;

// The simulation is installed for the life of the fixture, and a test reads back what the glass
// code asked of it. Tests that need a fresh system for each case put a second simulation over this
// one.
class GlassTest : public ::testing::Test {
 protected:
  GlassTest() { win_.glass.windows[kWindow] = {}; }

  // A flyout made by the fake platform, with the window as its handle.
  support::FakeFlyout& flyout(void* handle = reinterpret_cast<void*>(kWindow)) {
    // Each call replaces the flyout made before, so a reference from an earlier call dangles
    // afterwards. To use the same flyout twice, go through flyout_ instead.
    flyout_ = std::make_unique<support::FakeFlyout>(platform::FlyoutOptions{});
    flyout_->handle = handle;
    return *flyout_;
  }
  Sim::SimWindow& window() { return win_.glass.windows[kWindow]; }

  Sim win_;
  // It is declared after win_ because it is built from it, and it is therefore destroyed first,
  // while the simulation still exists.
  ScopedGlassApi use_{win_};
  std::unique_ptr<support::FakeFlyout> flyout_;
};

// These are the full records the simulation keeps for each request, window included. The cases
// below tie attribute 20 to dark mode and 38 to the system backdrop.
constexpr Sim::SimAttribute kDark{kWindow, 20, 1};
constexpr Sim::SimAttribute kAcrylic{kWindow, 38, 3};
constexpr Sim::SimAccent kBlurBehind{kWindow, 19, 3, 0, 0, 0, 16};

// The cases walk down a ladder. High contrast, disabled transparency, missing composition or a
// missing window style stop it before anything is written. Otherwise dark mode is requested first,
// then the system backdrop from build 22621 on, and the blur-behind accent when the build is
// older, unknown or the backdrop is refused. Settings that cannot be read, such as a missing
// registry value or a failing high-contrast query, do not stop it, but a failing composition query
// does.
TEST_F(GlassTest, TheBackdropFollowsTheSystemStepByStep) {
  struct Case {
    const char* name;
    std::function<void(Sim::Glass&)> given;
    bool enabled;
    // This stays empty when the accent supplies the glass: only the system backdrop is reported to
    // the flyout as "acrylic".
    const char* vibrancy;
    // Requests are listed even when the system refuses them, so a refused backdrop still shows
    // kAcrylic here and is followed by an accent.
    std::vector<Sim::SimAttribute> attributes;
    std::vector<Sim::SimAccent> accents;
  };
  const Case cases[] = {
      {"build 22631: the acrylic system backdrop", [](Sim::Glass&) {}, true, "acrylic", {kDark, kAcrylic}, {}},
      {"build 22621 exactly", [](Sim::Glass& g) { g.build = 22621; }, true, "acrylic", {kDark, kAcrylic}, {}},
      {"build 22000: the blur-behind accent", [](Sim::Glass& g) { g.build = 22000; }, true, "", {kDark}, {kBlurBehind}},
      {"the backdrop attribute refused: the accent",
       [](Sim::Glass& g) { g.attributeResults[38] = int32_t(0x80070057); },
       true,
       "",
       {kDark, kAcrylic},
       {kBlurBehind}},
      {"the dark-mode attribute refused changes nothing",
       [](Sim::Glass& g) { g.attributeResults[20] = int32_t(0x80070057); },
       true,
       "acrylic",
       {kDark, kAcrylic},
       {}},
      {"no version: the accent", [](Sim::Glass& g) { g.build.reset(); }, true, "", {kDark}, {kBlurBehind}},
      {"the accent refused",
       [](Sim::Glass& g) { g.build = 19045, g.compositionAttributeResult = false; },
       false,
       "",
       {kDark},
       {kBlurBehind}},
      {"neither available",
       [](Sim::Glass& g) { g.build = 19045, g.hasCompositionAttribute = false; },
       false,
       "",
       {kDark},
       {}},
      {"high contrast on", [](Sim::Glass& g) { g.highContrast = true; }, false, "", {}, {}},
      {"transparency effects off", [](Sim::Glass& g) { g.enableTransparency = 0; }, false, "", {}, {}},
      {"no EnableTransparency value",
       [](Sim::Glass& g) { g.enableTransparency.reset(); },
       true,
       "acrylic",
       {kDark, kAcrylic},
       {}},
      {"no Personalize key", [](Sim::Glass& g) { g.personalizeKey = false; }, true, "acrylic", {kDark, kAcrylic}, {}},
      {"the high-contrast query fails",
       [](Sim::Glass& g) { g.parametersFail = true; },
       true,
       "acrylic",
       {kDark, kAcrylic},
       {}},
      {"composition off", [](Sim::Glass& g) { g.compositionEnabled = false; }, false, "", {}, {}},
      {"the composition query fails",
       [](Sim::Glass& g) { g.compositionStatus = int32_t(0x80004005); },
       false,
       "",
       {},
       {}},
      {"a window without WS_EX_NOREDIRECTIONBITMAP",
       [](Sim::Glass& g) { g.windows[kWindow].exStyle = 0x00000088; },
       false,
       "",
       {},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new simulation for each case keeps the recorded requests and altered settings of one case
    // out of the next.
    Sim win;
    win.glass.windows[kWindow] = {};
    // The window must exist before this runs, because one case changes its style bits.
    c.given(win.glass);
    ScopedGlassApi use(win);
    support::FakeFlyout& f = flyout();
    EXPECT_EQ(enableGlass(f), c.enabled);
    EXPECT_EQ(f.vibrancy, c.vibrancy);
    EXPECT_EQ(win.glass.attributes, c.attributes);
    EXPECT_EQ(win.glass.accents, c.accents);
    EXPECT_EQ(win.glass.openKeys, 0) << "the Personalize key was left open";
    // A case stopped early need not have asked for the Windows version, so the record size is
    // checked only where an attribute was written.
    if (!win.glass.attributes.empty()) {
      EXPECT_EQ(win.glass.versionRecordSize, 284u);
    }
  }
}

TEST_F(GlassTest, WithoutANativeHandleBothAreSkipped) {
  support::FakeFlyout& f = flyout(nullptr);
  EXPECT_FALSE(enableGlass(f));
  // glassShape must return a callable function even without a handle; calling it simply does
  // nothing.
  glassShape(f)();
  EXPECT_TRUE(win_.glass.attributes.empty());
  EXPECT_TRUE(win_.glass.created.empty());
  EXPECT_EQ(f.vibrancy, "");
}

TEST_F(GlassTest, TheRegionIsMadeOncePerSizeAndDPI) {
  std::function<void()> shape = glassShape(flyout());
  shape();
  shape();
  // The client area is 360 by 600, and the region reaches one past it in both directions. The
  // corner ellipse is 48 wide at 96 DPI, twice the card's radius of 24.
  ASSERT_EQ(win_.glass.created, (std::vector<Sim::SimRegion>{{0, 0, 361, 601, 48, 48}}));
  EXPECT_EQ(window().region, 0x7000u) << "the window was not given the region";

  // Moved to a 144-DPI monitor at the same pixel size.
  window().dpi = 144;
  // The pixel size has not changed, so only the DPI can cause a new region: 48 * 144 / 96 = 72.
  // The second call finds it cached.
  shape();
  shape();
  window().width = 540;
  shape();
  EXPECT_EQ(win_.glass.created, (std::vector<Sim::SimRegion>{
                                    {0, 0, 361, 601, 48, 48}, {0, 0, 361, 601, 72, 72}, {0, 0, 541, 601, 72, 72}}));
  EXPECT_EQ(win_.leakedRegions(), 0u);
  // Once SetWindowRgn succeeds, the system owns the region, and the program must not delete or
  // reuse the handle.
  EXPECT_EQ(win_.glass.deletes, 0) << "a region the system owns was deleted";
}

TEST_F(GlassTest, EachShapingFunctionKeepsItsOwnCache) {
  glassShape(flyout())();
  // Same window, same size and same DPI, yet a second region is expected: the cache belongs to the
  // returned function and not to the window or the program.
  glassShape (*flyout_)();
  EXPECT_EQ(win_.glass.created.size(), 2u) << "a new flyout must shape its own window";
}

TEST_F(GlassTest, WithoutADpiTheRegionIsThatOf96) {
  window().dpi = 0;
  glassShape(flyout())();
  EXPECT_EQ(win_.glass.created, (std::vector<Sim::SimRegion>{{0, 0, 361, 601, 48, 48}}));
}

TEST_F(GlassTest, ARefusedRegionIsDeletedAndTheNextResizeTriesAgain) {
  std::function<void()> shape = glassShape(flyout());
  // Zero makes the simulated SetWindowRgn fail. Ownership then stays with the caller, which is why
  // exactly one delete is expected below.
  window().setRegionResult = 0;
  shape();
  EXPECT_EQ(win_.glass.created.size(), 1u);
  EXPECT_EQ(win_.glass.deletes, 1);
  EXPECT_EQ(win_.leakedRegions(), 0u);
  EXPECT_EQ(window().region, 0u);

  // The same size again: the cache was put back, so it is tried again.
  window().setRegionResult = 1;
  shape();
  EXPECT_EQ(win_.glass.created.size(), 2u);
  EXPECT_NE(window().region, 0u);
  shape();
  EXPECT_EQ(win_.glass.created.size(), 2u) << "the accepted size was not cached";
}

TEST_F(GlassTest, ARegionThatCannotBeMadeIsTriedAgainLater) {
  std::function<void()> shape = glassShape(flyout());
  win_.glass.regionsFail = true;
  shape();
  win_.glass.regionsFail = false;
  shape();
  // Only regions that were really made are counted, so the failed attempt leaves no trace and the
  // retry is the first entry.
  EXPECT_EQ(win_.glass.created.size(), 1u);
  EXPECT_NE(window().region, 0u);
}

TEST_F(GlassTest, NoClientAreaLeavesTheRegionAlone) {
  struct Case {
    const char* name;
    std::function<void(Sim::SimWindow&)> given;
  } cases[] = {
      {"GetClientRect fails", [](Sim::SimWindow& w) { w.clientRectFails = true; }},
      {"zero width", [](Sim::SimWindow& w) { w.width = 0; }},
      {"negative height", [](Sim::SimWindow& w) { w.height = -4; }},
  };
  // A region made from an empty or unknown client area could cut the whole window away, so none
  // may be created at all.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sim win;
    c.given(win.glass.windows[kWindow]);
    ScopedGlassApi use(win);
    glassShape(flyout())();
    EXPECT_TRUE(win.glass.created.empty());
  }
}

TEST(GlassHighContrast, ReadsTheSystemFlag) {
  Sim win;
  ScopedGlassApi use(win);
  EXPECT_FALSE(highContrastOn());
  win.glass.highContrast = true;
  EXPECT_TRUE(highContrastOn());
  win.glass.parametersFail = true;
  EXPECT_FALSE(highContrastOn()) << "a failed query counts as off";
}

// A card at (10, 20) with the light as its painter layer, drawn by the
// recording canvas.
std::vector<std::string> lightOf(float height) {
  toolkit::Context ctx(toolkit::fixedMetrics);
  ctx.beginFrame({400, 900, 0});
  // The edges run top, right, bottom, left, so this padding puts the card at x 10 and y 20, the
  // origin of the coordinates expected below.
  ctx.beginColumn().padding(toolkit::Edges{20, 0, 0, 10});
  ctx.beginBox().size(360, height).paint([](toolkit::Painter& p, toolkit::Rect r) { drawGlassLight(p, r); });
  // One end closes the box and the next the column; both must be closed before endFrame.
  ctx.end();
  ctx.end();
  EXPECT_TRUE(ctx.endFrame().ok());
  toolkit::RecordingCanvas canvas;
  canvas.draw(ctx.commands());
  std::vector<std::string> out;
  // Commands are compared as text, so a failure shows the drawing itself.
  for (const toolkit::DrawCommand& c : canvas.recorded()) out.push_back(toolkit::describe(c));
  return out;
}

// Positions are relative to the card at (10, 20): the top hairline runs from 10 + 29 to 10 + 290
// at y 20 + 1.6, and the left one starts at 20 + 31. At height 400 the left hairline ends at 20 +
// 140 and the top gradient is 150 high; at 120 both are shortened to stay inside the card.
TEST(GlassLight, TwoGradientsAndTwoHairlinesInsideTheRoundedCard) {
  struct Case {
    float height;
    std::vector<std::string> commands;
  } cases[] = {
      {400,
       {"clip 10,20 360x400 r24", "fill 10,20 360x150 r24 gradient 180 #ddf7ff1a #00000000",
        "fill 10,20 360x400 r24 gradient 120 #72d7eb0b #00000000", "line 39,21.6-300,21.6 w0.7 #ffffff61",
        "line 11.5,51-11.5,160 w0.6 #dff9ff36", "unclip"}},
      // The top gradient covers all of it; the left hairline ends at y + 90.
      {120,
       {"clip 10,20 360x120 r24", "fill 10,20 360x120 r24 gradient 180 #ddf7ff1a #00000000",
        "fill 10,20 360x120 r24 gradient 120 #72d7eb0b #00000000", "line 39,21.6-300,21.6 w0.7 #ffffff61",
        "line 11.5,51-11.5,110 w0.6 #dff9ff36", "unclip"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    EXPECT_EQ(lightOf(c.height), c.commands);
  }
}

}  // namespace
}  // namespace app

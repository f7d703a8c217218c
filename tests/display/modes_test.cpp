/*
 * Checks how display modes are listed, grouped by size and rate, and switched to, against a
 * simulated Windows instead of real hardware. The grouping helpers are given Mode values built by
 * hand, while the fixture tests fill win.modeLists under a GDI name, fetch the Monitor with all()
 * and pass it to modes(), currentMode() and apply(). A mode carries its native record along from
 * listing to switching, and several tests look into that record to see which one survived or was
 * sent. The simulation has to hold its mode list before the call that reads it, and a ScopedApi
 * has to be alive around those calls.
 */
#include "display/modes.h"

#include <gtest/gtest.h>

#include <cstring>

#include "support/simulated_windows.h"

namespace display {
namespace {

using support::SimulatedWindows;
using SimMode = SimulatedWindows::SimMode;

constexpr const char* kDisplay1 = R"(\\.\DISPLAY1)";
constexpr const char* kDellPath = R"(\\?\DISPLAY#DELA0F3#5&2c3d4e&0&UID4353#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7})";
constexpr const char* kLgPath = R"(\\?\DISPLAY#GSM5B7F#5&9f8e7d&0&UID4354#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7})";

// A mode as Windows would list it; `tag` marks the record (its fixed-output
// word) so tests can tell which of several equal modes survived.
Mode mode(int64_t w, int64_t h, int64_t rate, uint32_t tag = 0) {
  // Goes through a real record, not by filling in the Mode, so that native agrees with the size
  // and rate fields. Logical and pixel size come out equal, which is why such a mode reports
  // hiDPI() as false.
  base::Record r = newDevMode();
  r.setU32(devMode::pelsWidth, static_cast<uint32_t>(w));
  r.setU32(devMode::pelsHeight, static_cast<uint32_t>(h));
  r.setU32(devMode::displayFrequency, static_cast<uint32_t>(rate));
  r.setU32(devMode::displayFixedOutput, tag);
  return modeFromRecord(r);
}

// A scaled mode: logical size smaller than the pixel size.
Mode scaled(int64_t w, int64_t h, int64_t pw, int64_t ph, int64_t rate) {
  // The record and the pixel fields take pw by ph; the logical size alone is overwritten
  // afterwards. With 1280x720 over 2560x1440, id() therefore says "1280x720@true" while native
  // still holds 2560x1440.
  Mode m = mode(pw, ph, rate);
  m.width = w;
  m.height = h;
  return m;
}

// Keeps the order of the input, so comparing the result checks the sorting as well as the
// selection.
std::vector<std::string> ids(const std::vector<Mode>& modes) {
  std::vector<std::string> out;
  for (const Mode& m : modes) out.push_back(m.id());
  return out;
}

// One primary source with a single monitor and no modes; a test that needs modes adds them itself
// before it calls into display.
struct ModesTest : ::testing::Test {
  void SetUp() override {
    win.addSource({.gdiName = kDisplay1, .primary = true, .monitors = {{.interfacePath = kDellPath}}});
  }
  // Enumerates anew on each call, so the result carries the identity that holds at that moment.
  // at() throws on an empty list, which fails the test instead of reading past the end.
  Monitor monitor() { return all().at(0); }

  // The order of these two matters: members are built from top to bottom and destroyed in reverse,
  // so the simulation exists for as long as the ScopedApi refers to it.
  SimulatedWindows win;
  ScopedApi use{win};
};

TEST(Mode, DerivedTexts) {
  Mode m = mode(1920, 1080, 60);
  EXPECT_FALSE(m.hiDPI());
  // The word after the @ is the hiDPI() result, and id() is this key with the rate appended. Two
  // modes that differ in scaling alone thus have different keys.
  EXPECT_EQ(m.sizeKey(), "1920x1080@false");
  EXPECT_EQ(m.id(), "1920x1080@false/60");
  EXPECT_EQ(m.title(), "1920 \u00D7 1080");
  Mode s = scaled(1280, 720, 2560, 1440, 120);
  EXPECT_TRUE(s.hiDPI());
  EXPECT_EQ(s.id(), "1280x720@true/120");
  // The title shows the logical size, not the 2560 by 1440 pixels behind it.
  EXPECT_EQ(s.title(), "1280 \u00D7 720");
}

TEST_F(ModesTest, KeepsDeepProgressiveModesOncePerIDFirstRecordFirst) {
  // Of the seven records, the 16-bit, interlaced and 8-bit ones are dropped, and the third repeats
  // the id of the first. That leaves 1920x1080 at 60 and 75 and the 24-bit 1280x720 at 60, in
  // listing order. The 50 Hz entry shows that a size can lose a rate because of its depth.
  win.modeLists[kDisplay1].modes = {
      {.width = 1920, .height = 1080, .rate = 60, .bitsPerPel = 32, .fixedOutput = 1},
      {.width = 1920, .height = 1080, .rate = 60, .bitsPerPel = 16},
      {.width = 1920, .height = 1080, .rate = 60, .bitsPerPel = 32, .fixedOutput = 2},
      {.width = 1920, .height = 1080, .rate = 60, .bitsPerPel = 32, .interlaced = true},
      {.width = 1920, .height = 1080, .rate = 75, .bitsPerPel = 32},
      {.width = 1280, .height = 720, .rate = 50, .bitsPerPel = 8},
      {.width = 1280, .height = 720, .rate = 60, .bitsPerPel = 24},
  };
  // The qualifier is needed: the local variable is already in scope in its own initializer and
  // hides the function of the same name.
  std::vector<Mode> modes = display::modes(monitor());
  EXPECT_EQ(ids(modes), (std::vector<std::string>{"1920x1080@false/60", "1920x1080@false/75", "1280x720@false/60"}));
  ASSERT_FALSE(modes.empty());
  EXPECT_EQ(modes[0].native.u32(devMode::displayFixedOutput), 1u) << "the first record listed is the one kept";
  EXPECT_EQ(modes[0].native.u32(devMode::bitsPerPel), 32u);
  EXPECT_EQ(modes[0].pixelWidth, 1920);
  EXPECT_EQ(modes[0].pixelHeight, 1080);
}

TEST_F(ModesTest, DisplayWithoutModesListsNothing) {
  // A display with no mode list gives an empty vector and an empty optional, so callers need no
  // separate error path for it.
  EXPECT_TRUE(modes(monitor()).empty());
  EXPECT_FALSE(currentMode(monitor()).has_value());
}

TEST_F(ModesTest, CurrentModeIsReadUnfiltered) {
  // Both the 16-bit depth and the interlacing would keep this mode out of modes(). currentMode()
  // must still report it, so the current mode need not be found in the list.
  win.modeLists[kDisplay1].current =
      SimMode{.width = 1024, .height = 768, .rate = 60, .bitsPerPel = 16, .interlaced = true};
  std::optional<Mode> current = currentMode(monitor());
  ASSERT_TRUE(current.has_value());
  EXPECT_EQ(current->id(), "1024x768@false/60");
}

TEST(Resolutions, OnePerSizeAtThePreferredRateLargestFirst) {
  // In the first case 2560x1440 is offered at 60 and takes that over 144, while 1920x1080 has no
  // 60 and falls back to its 75. The flag filters before the grouping: unscaled modes with hiDPI
  // set give an empty list, not a fallback to the other kind.
  struct Case {
    const char* name;
    std::vector<Mode> modes;
    bool hiDPI;
    int64_t rate;
    std::vector<std::string> want;
  } cases[] = {
      {"preferred rate where offered, else the highest",
       {mode(1920, 1080, 75), mode(2560, 1440, 144), mode(2560, 1440, 60)},
       false,
       60,
       {"2560x1440@false/60", "1920x1080@false/75"}},
      {"a representative at the rate is kept against higher later rates",
       {mode(2560, 1440, 60), mode(2560, 1440, 144), mode(2560, 1440, 165)},
       false,
       60,
       {"2560x1440@false/60"}},
      {"without the rate the highest wins, not the last",
       {mode(1920, 1080, 75), mode(1920, 1080, 144), mode(1920, 1080, 50)},
       false,
       60,
       {"1920x1080@false/144"}},
      {"same width: the taller first",
       {mode(1920, 1080, 60), mode(1920, 1200, 60), mode(3840, 2160, 60)},
       false,
       60,
       {"3840x2160@false/60", "1920x1200@false/60", "1920x1080@false/60"}},
      {"the flag set over unscaled modes", {mode(1920, 1080, 60), mode(2560, 1440, 60)}, true, 60, {}},
      {"the flag set picks the scaled modes",
       {mode(2560, 1440, 60), scaled(1280, 720, 2560, 1440, 60), scaled(1280, 720, 2560, 1440, 120)},
       true,
       120,
       {"1280x720@true/120"}},
  };
  for (const Case& c : cases) EXPECT_EQ(ids(resolutions(c.modes, c.hiDPI, c.rate)), c.want) << c.name;
}

TEST(Resolutions, FirstListedAmongEqualHighestRates) {
  // Both modes have the same id, so comparing ids could not tell them apart; the tags 1 and 2 can.
  // A later mode has to be strictly faster to replace the one already held.
  std::vector<Mode> r = resolutions({mode(1920, 1080, 75, 1), mode(1920, 1080, 75, 2)}, false, 60);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].native.u32(devMode::displayFixedOutput), 1u);
}

TEST(RefreshRates, ModesOfTheSelectedSizeHighestFirst) {
  // The last mode has the same logical size as the selected one but is scaled, so its key is
  // "1920x1080@true" and its 120 must not appear among the rates.
  std::vector<Mode> modes = {mode(1920, 1080, 60), mode(2560, 1440, 60), mode(1920, 1080, 144), mode(1920, 1080, 75),
                             scaled(1920, 1080, 3840, 2160, 120)};
  EXPECT_EQ(ids(refreshRates(modes, mode(1920, 1080, 60))),
            (std::vector<std::string>{"1920x1080@false/144", "1920x1080@false/75", "1920x1080@false/60"}));
  EXPECT_TRUE(refreshRates(modes, mode(1280, 1024, 60)).empty()) << "a size not in the list";
}

TEST_F(ModesTest, ApplySendsTheListedRecordBackAndStoresIt) {
  // The tag of 2 is a value that size and rate do not determine, so the byte comparison below
  // would catch an apply() that built a new record instead of returning the listed one. The depth
  // is left at its default, which has to be deep enough for modes() to keep the mode.
  win.modeLists[kDisplay1].modes = {{.width = 2560, .height = 1440, .rate = 144, .fixedOutput = 2}};
  Monitor m = monitor();
  std::vector<Mode> modes = display::modes(m);
  ASSERT_EQ(modes.size(), 1u);
  ASSERT_TRUE(apply(m, modes[0]).ok());

  const SimulatedWindows::ModeList& list = win.modeLists[kDisplay1];
  ASSERT_EQ(list.applied.size(), 1u);
  EXPECT_EQ(list.appliedFlags[0], 1u) << "CDS_UPDATEREGISTRY";
  base::Record sent = list.applied[0];
  EXPECT_EQ(sent.u32(devMode::fields), 0x5C0000u);
  // Every other byte goes back exactly as it was read.
  base::Record expected = modes[0].native;
  // The fields word is the one part that may differ from the listed record, so it is patched in a
  // copy before the whole records are compared.
  expected.setU32(devMode::fields, 0x5C0000u);
  EXPECT_EQ(std::memcmp(sent.data(), expected.data(), devMode::size), 0);
  ASSERT_TRUE(currentMode(m).has_value());
  EXPECT_EQ(currentMode(m)->id(), "2560x1440@false/144");
}

TEST_F(ModesTest, AnUnstoredSwitchSendsTheSameRecordWithoutUpdatingTheRegistry) {
  win.modeLists[kDisplay1].modes = {{.width = 2560, .height = 1440, .rate = 144, .fixedOutput = 2}};
  Monitor m = monitor();
  std::vector<Mode> modes = display::modes(m);
  ASSERT_EQ(modes.size(), 1u);
  // Leaving the setting unstored changes the flags of the call but not the record, and the display
  // still switches at once.
  ASSERT_TRUE(apply(m, modes[0], Persist::kUnstored).ok());

  // Held by reference, so the effect of the second apply() further down is visible through the
  // same name.
  const SimulatedWindows::ModeList& list = win.modeLists[kDisplay1];
  ASSERT_EQ(list.appliedFlags, std::vector<uint32_t>{0u}) << "no CDS_UPDATEREGISTRY";
  base::Record expected = modes[0].native;
  expected.setU32(devMode::fields, 0x5C0000u);
  EXPECT_EQ(std::memcmp(list.applied[0].data(), expected.data(), devMode::size), 0);
  EXPECT_EQ(currentMode(m)->id(), "2560x1440@false/144");
  EXPECT_FALSE(list.stored.has_value()) << "the setting for the next start is untouched";

  // Repeats the switch with the default persistence. The mode is already current, yet the call
  // must still go through, because storing it is what differs.
  ASSERT_TRUE(apply(m, modes[0]).ok());
  ASSERT_TRUE(list.stored.has_value());
  EXPECT_EQ(list.stored->rate, 144u);
}

TEST_F(ModesTest, ApplyRefusals) {
  // changeCalls tells the two kinds of refusal apart. A changed identity has to be noticed before
  // the system is asked, hence 0 calls; a mode the system refuses costs exactly one call, with no
  // retry. The restart result is positive, so a check for negative values alone would take it for
  // success.
  struct Case {
    const char* name;
    bool swapMonitor;
    int32_t changeResult;
    const char* want;
    size_t changeCalls;
  } cases[] = {
      {"another monitor on the GDI name", true, 0, "display: monitor identity changed; refresh displays", 0},
      {"DISP_CHANGE_RESTART", false, 1, "display: the display refused the mode", 1},
      {"DISP_CHANGE_BADMODE", false, -2, "display: the display refused the mode", 1},
      {"DISP_CHANGE_FAILED", false, -1, "display: the display refused the mode", 1},
  };
  for (const Case& c : cases) {
    // A new simulation per case keeps the count of applied modes from carrying over. Its ScopedApi
    // nests inside the one of the fixture.
    SimulatedWindows w;
    w.addSource({.gdiName = kDisplay1, .primary = true, .monitors = {{.interfacePath = kDellPath}}});
    w.modeLists[kDisplay1].modes = {{.width = 1920, .height = 1080, .rate = 60}};
    w.modeLists[kDisplay1].changeResult = c.changeResult;
    ScopedApi scoped(w);
    Monitor m = all().at(0);
    std::vector<Mode> modes = display::modes(m);
    ASSERT_EQ(modes.size(), 1u) << c.name;
    // Has to come after all() and modes(): the Monitor then still carries the old identity.
    // Swapped earlier, the new path would be recorded and the check would pass.
    if (c.swapMonitor) w.source(0).monitors[0].interfacePath = kLgPath;
    base::Error err = apply(m, modes[0]);
    EXPECT_EQ(err.message(), c.want) << c.name;
    EXPECT_EQ(w.modeLists[kDisplay1].applied.size(), c.changeCalls) << c.name;
  }
}

}  // namespace
}  // namespace display

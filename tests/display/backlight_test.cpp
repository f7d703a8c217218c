/*
 * Tests the backlight code against SimulatedWindows, which plays WMI and the LCD device and counts
 * queries, opens and open handles. ScopedApi directs the display calls to that simulation while it
 * is in scope, so it has to exist before findBacklight is called; the simulated state can still be
 * changed afterwards. A Monitor's connection and identity decide which interface and instance
 * findBacklight picks, and the Backlight it returns is what setBacklight and readBacklight work
 * through. Level rounding and instance matching need no system calls and are tested directly.
 */
#include "display/backlight.h"

#include <gtest/gtest.h>

#include <numeric>

#include "support/simulated_windows.h"

namespace display {
namespace {

using support::SimulatedWindows;

constexpr const char* kPanelPath =
    R"(\\?\DISPLAY#BOE0812#4&2d2b9d0&0&UID265988#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7})";
constexpr const char* kPanelInstance = R"(DISPLAY\BOE0812\4&2d2b9d0&0&UID265988_0)";

// Includes last when the step lands on it: range(0, 100, 25) gives 0, 25, 50, 75, 100. The counter
// is an int because a uint8_t would wrap after 255 and never end the loop.
std::vector<uint8_t> range(int first, int last, int step = 1) {
  std::vector<uint8_t> out;
  for (int v = first; v <= last; v += step) out.push_back(static_cast<uint8_t>(v));
  return out;
}

// A display that passes for built-in by its connection text. Tests change the identity to control
// which WMI instance it can match.
Monitor panel(std::string identity = std::string("device:") + kPanelPath) {
  return Monitor{
      .name = "Built-in", .connection = "内置", .identity = std::move(identity), .handle = R"(\\.\DISPLAY1)"};
}

// A WMI that answers successfully with one instance, the one belonging to panel().
SimulatedWindows::SimWmi wmiWith(std::vector<uint8_t> levels, uint8_t current) {
  return {.status = 0, .instances = {{.instanceName = kPanelInstance, .currentBrightness = current, .level = levels}}};
}

// Percent is measured against the highest level, not against a fixed 100 or 255. With 0-255, 50%
// is 127.5 and lands on 128, which reads back as about 50.2%. With levels up to 60 and 100 apart,
// 44 goes to 30, since 30 is 14 away and 60 is 16. A tie takes the upper level, so 65 gives 70.
TEST(BacklightLevels, PercentAndNearestLevel) {
  struct Case {
    const char* name;
    std::vector<uint8_t> levels;
    double percent;
    uint8_t wantLevel;
    double wantPercent;  // of the level it lands on
  } cases[] = {
      {"101 levels: every percent", range(0, 100), 37, 37, 37},
      {"101 levels: a fraction rounds", range(0, 100), 37.6, 38, 38},
      {"11 levels: down to 60", range(0, 100, 10), 64, 60, 60},
      {"11 levels: up to 70", range(0, 100, 10), 66, 70, 70},
      {"11 levels: a half goes up", range(0, 100, 10), 65, 70, 70},
      {"0-255: half", range(0, 255), 50, 128, 128 * 100.0 / 255},
      {"0-255: full", range(0, 255), 100, 255, 100},
      {"uneven levels: near the low end", {0, 5, 12, 30, 60, 100}, 9, 12, 12},
      {"uneven levels: between 30 and 60", {0, 5, 12, 30, 60, 100}, 44, 30, 30},
      {"uneven levels: top 90 is full", {10, 30, 90}, 100, 90, 100},
      {"uneven levels: below the lowest", {10, 30, 90}, 0, 10, 10 * 100.0 / 90},
      {"unsorted with repeats", {100, 0, 50, 50}, 70, 50, 50},
      {"none listed: 0-100", {}, 42, 42, 42},
      {"out of range clamps", range(0, 100, 10), 140, 100, 100},
  };
  for (const Case& c : cases) {
    BacklightLevels levels(c.levels);
    uint8_t level = levels.nearest(c.percent);
    EXPECT_EQ(level, c.wantLevel) << c.name;
    EXPECT_DOUBLE_EQ(levels.percent(level), c.wantPercent) << c.name;
  }
  // With no list at all, the levels are 0 to 100 in steps of one.
  EXPECT_EQ(BacklightLevels().levels().size(), 101u);
  // The highest level is the divisor, so a top level of 0 needs its own answer.
  EXPECT_EQ(BacklightLevels({0, 0}).percent(0), 0) << "a panel whose only level is 0";
}

TEST(BacklightInstance, InterfacePathMatchesWmiInstanceName) {
  struct Case {
    const char* name;
    std::string identity;
    std::string instanceName;
    bool want;
  } cases[] = {
      {"the panel itself", std::string("device:") + kPanelPath, kPanelInstance, true},
      {"another index under the device", std::string("device:") + kPanelPath,
       R"(DISPLAY\BOE0812\4&2d2b9d0&0&UID265988_1)", true},
      {"case differs", R"(device:\\?\display#boe0812#4&2d2b9d0&0&uid265988#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7})",
       R"(DISPLAY\BOE0812\4&2D2B9D0&0&UID265988_0)", true},
      {"another panel model", std::string("device:") + kPanelPath, R"(DISPLAY\LGD05E5\4&2d2b9d0&0&UID265988_0)", false},
      {"another instance of the model", std::string("device:") + kPanelPath,
       R"(DISPLAY\BOE0812\4&2d2b9d0&0&UID265989_0)", false},
      {"an instance name without its index", std::string("device:") + kPanelPath,
       R"(DISPLAY\BOE0812\4&2d2b9d0&0&UID265988)", false},
      {"a longer instance ID sharing the start", std::string("device:") + kPanelPath,
       R"(DISPLAY\BOE0812\4&2d2b9d0&0&UID2659881_0)", false},
      {"a display known by its GDI name", R"(gdi:\\.\DISPLAY1)", kPanelInstance, false},
      {"a path without its class GUID", R"(device:\\?\DISPLAY#BOE0812#4&2d2b9d0&0&UID265988)", kPanelInstance, false},
  };
  // The index after the last underscore is ignored but must be present, and letter case does not
  // matter. Comparing only the start would be wrong: UID2659881_0 also begins with UID265988.
  for (const Case& c : cases) EXPECT_EQ(matchesInstance(c.identity, c.instanceName), c.want) << c.name;
  // The ID comes out in upper case, 2d2b9d0 as 2D2B9D0, which is how differences in case drop out
  // of the comparison.
  EXPECT_EQ(deviceInstanceID(std::string("device:") + kPanelPath), R"(DISPLAY\BOE0812\4&2D2B9D0&0&UID265988)");
  // An identity that is not a device path has no instance ID, and the empty result must not match
  // any instance.
  EXPECT_EQ(deviceInstanceID(R"(gdi:\\.\DISPLAY1)"), "");
}

TEST(FindBacklight, WmiFirstThenTheLCDDeviceThenNone) {
  struct Case {
    const char* name;
    bool wmi;
    bool lcd;
    std::vector<uint8_t> supported;
    BacklightInterface want;
    std::string description;
  } cases[] = {
      {"WMI present: used, the LCD device untouched",
       true,
       true,
       {0, 50, 100},
       BacklightInterface::kWMI,
       "WMI, 11 levels, now 60%"},
      {"WMI missing: the LCD device", false, true, {0, 50, 100}, BacklightInterface::kLCD, "LCD, 3 levels, now 50%"},
      {"an LCD device without brightness levels: none", false, true, {}, BacklightInterface::kNone, "none"},
      {"both missing: none", false, false, {0, 50, 100}, BacklightInterface::kNone, "none"},
  };
  for (const Case& c : cases) {
    SimulatedWindows win;
    if (c.wmi) win.wmi = wmiWith(range(0, 100, 10), 60);
    // The mains and battery values differ, so the expected "now 50%" shows that the mains value
    // was read.
    win.lcd = {.present = c.lcd, .supported = c.supported, .ac = 50, .dc = 20};
    ScopedApi use(win);
    Backlight found = findBacklight(panel());
    EXPECT_EQ(found.through, c.want) << c.name;
    EXPECT_EQ(describe(found), c.description) << c.name;
    // The device is opened only when WMI is missing, and then once, even if it turns out to have
    // no levels.
    EXPECT_EQ(win.lcd.opens, !c.wmi && c.lcd ? 1 : 0) << c.name;
    // Finding a backlight must not keep the device open, including when the result is none.
    EXPECT_EQ(win.lcd.openHandles, 0) << c.name;
  }
}

TEST(FindBacklight, OnlyTheMatchingActiveInstanceOfABuiltInDisplay) {
  SimulatedWindows win;
  // Each instance has its own brightness, so the level tells which was chosen: 10 would be another
  // panel, 20 an inactive instance, 30 the active one that matches.
  win.wmi = {.status = 0,
             .instances = {{.instanceName = R"(DISPLAY\LGD05E5\5&1a2b3c&0&UID1_0)", .currentBrightness = 10},
                           {.instanceName = kPanelInstance, .active = false, .currentBrightness = 20},
                           {.instanceName = R"(DISPLAY\BOE0812\4&2d2b9d0&0&UID265988_1)",
                            .currentBrightness = 30,
                            .level = range(0, 100)}}};
  win.lcd = {.present = true, .supported = {0, 100}, .ac = 100};
  ScopedApi use(win);
  Backlight found = findBacklight(panel());
  EXPECT_EQ(found.through, BacklightInterface::kWMI);
  EXPECT_EQ(found.instanceName, R"(DISPLAY\BOE0812\4&2d2b9d0&0&UID265988_1)");
  EXPECT_EQ(found.level, 30);

  // WMI lists panels, none of them this one: not the LCD device either.
  EXPECT_FALSE(findBacklight(panel(R"(device:\\?\DISPLAY#SDC4161#4&9&0&UID7#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7})")));
  // The LCD device is present here and would have answered; staying at 0 opens shows that it is a
  // fallback for missing WMI, not for a missing match.
  EXPECT_EQ(win.lcd.opens, 0);

  // Known by GDI name only, with a single active instance: that one.
  win.wmi.instances.erase(win.wmi.instances.begin());
  EXPECT_EQ(findBacklight(panel(R"(gdi:\\.\DISPLAY1)")).level, 30);
}

TEST(FindBacklight, DisplayNotBuiltInCostsNoCall) {
  SimulatedWindows win;
  win.wmi = wmiWith(range(0, 100), 60);
  win.lcd = {.present = true, .supported = {0, 100}};
  ScopedApi use(win);
  // An empty connection is treated as not built-in, like the external ones.
  for (const char* connection : {"HDMI", "DisplayPort", ""}) {
    Monitor m = panel();
    m.connection = connection;
    EXPECT_FALSE(findBacklight(m)) << connection;
  }
  EXPECT_EQ(win.wmi.queries, 0);
  EXPECT_EQ(win.lcd.opens, 0);
}

TEST(FindBacklight, ThroughEnumerationOfAnInternalTarget) {
  SimulatedWindows win;
  // 0x80000000 is the output technology Windows reports for an internal panel. The enumeration
  // turns it into the connection text that findBacklight checks, so this test covers the two
  // together.
  win.addSource({.gdiName = R"(\\.\DISPLAY1)",
                 .primary = true,
                 .monitors = {{.interfacePath = kPanelPath}},
                 .target = support::SimTarget{.friendlyName = "", .outputTechnology = 0x80000000}});
  win.wmi = wmiWith(range(0, 100, 10), 40);
  ScopedApi use(win);
  std::vector<Monitor> monitors = all();
  ASSERT_EQ(monitors.size(), 1u);
  EXPECT_EQ(monitors[0].connection, "内置");
  EXPECT_EQ(describe(findBacklight(monitors[0])), "WMI, 11 levels, now 40%");
}

TEST(FindBacklights, OneWmiQueryForAWholeEnumeration) {
  SimulatedWindows win;
  win.wmi = wmiWith(range(0, 100, 10), 70);
  ScopedApi use(win);
  Monitor external = panel(R"(device:\\?\DISPLAY#DELA0F3#5&2c3d4e&0&UID4353#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7})");
  external.connection = "DisplayPort";
  // The result has one entry for each monitor in the order given, with an empty Backlight for the
  // external display.
  std::vector<Backlight> found = findBacklights({external, panel(), panel(R"(gdi:\\.\DISPLAY3)")});
  ASSERT_EQ(found.size(), 3u);
  EXPECT_FALSE(found[0]) << "not built-in";
  EXPECT_EQ(describe(found[1]), "WMI, 11 levels, now 70%");
  EXPECT_EQ(found[2].level, 70) << "the one instance, for a display known by GDI name";
  // Both built-in displays were served from the same query.
  EXPECT_EQ(win.wmi.queries, 1);
  EXPECT_TRUE(findBacklights({}).empty());
  EXPECT_EQ(win.wmi.queries, 1) << "no built-in display: no query";
}

TEST(SetBacklight, LandsOnTheNearestLevelAndReadsBack) {
  SimulatedWindows win;
  win.wmi = wmiWith(range(0, 100, 10), 60);
  ScopedApi use(win);
  Backlight found = findBacklight(panel());
  auto set = setBacklight(found, 33);
  ASSERT_TRUE(set.ok()) << set.error().message();
  // The value returned is the level reached, not the one asked for: 33 is 3 away from 30 and 7
  // from 40.
  EXPECT_EQ(*set, 30);
  ASSERT_EQ(win.wmi.sets.size(), 1u);
  EXPECT_EQ(win.wmi.sets[0], (SimulatedWindows::SimWmiSet{kPanelInstance, 0, 30}));
  // Reads the current state again through the same Backlight, so the new level has to come from
  // the system and not from what was found earlier.
  auto read = readBacklight(found);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read->level, 30);
  EXPECT_DOUBLE_EQ(read->percent(), 30);
}

TEST(SetBacklight, LCDChangesOnlyThePowerSourceInUse) {
  // The policy says which of the two stored values is in use: 1 for mains, 2 for battery. The
  // levels are 25 apart, so 90 lands on 100 in both cases, and the other source's value must stay
  // as it was.
  struct Case {
    const char* name;
    uint8_t policy;
    uint8_t wantAC, wantDC;
  } cases[] = {
      {"on mains", 1, 100, 20},
      {"on battery", 2, 50, 100},
  };
  for (const Case& c : cases) {
    SimulatedWindows win;
    win.lcd = {.present = true, .supported = range(0, 100, 25), .policy = c.policy, .ac = 50, .dc = 20};
    ScopedApi use(win);
    Backlight found = findBacklight(panel());
    ASSERT_EQ(found.through, BacklightInterface::kLCD) << c.name;
    EXPECT_EQ(found.level, c.policy == 2 ? 20 : 50) << c.name;
    auto set = setBacklight(found, 90);
    ASSERT_TRUE(set.ok()) << c.name;
    EXPECT_EQ(*set, 100) << c.name;
    EXPECT_EQ(win.lcd.ac, c.wantAC) << c.name;
    EXPECT_EQ(win.lcd.dc, c.wantDC) << c.name;
    EXPECT_EQ(readBacklight(found)->level, 100) << c.name;
    // Finding, setting and reading each need the device; none of them may leave a handle open.
    EXPECT_EQ(win.lcd.openHandles, 0) << c.name;
  }
}

TEST(SetBacklight, FailureIsAnError) {
  {
    SimulatedWindows win;
    win.wmi = wmiWith(range(0, 100), 60);
    // Only the write fails. The query still works, so findBacklight succeeds and the error comes
    // from setBacklight.
    win.wmi.setStatus = static_cast<int32_t>(0x80041001);  // WBEM_E_FAILED
    ScopedApi use(win);
    auto set = setBacklight(findBacklight(panel()), 20);
    ASSERT_FALSE(set.ok());
    EXPECT_EQ(set.error().message(), "display: WMI brightness write failed (0x80041001)");
    // A failed write leaves the brightness at its old value.
    EXPECT_EQ(win.wmi.instances[0].currentBrightness, 60);
  }
  {
    SimulatedWindows win;
    win.lcd = {.present = true, .supported = {0, 100}, .ac = 100, .setFails = true};
    ScopedApi use(win);
    auto set = setBacklight(findBacklight(panel()), 0);
    ASSERT_FALSE(set.ok());
    EXPECT_EQ(set.error().message(),
              "display: LCD brightness write failed: A device attached to the system is not functioning. (error 31)");
    // The handle is closed on the failing path too.
    EXPECT_EQ(win.lcd.openHandles, 0);
  }
  {
    // The instance went away since it was found (a driver reinstalled).
    SimulatedWindows win;
    win.wmi = wmiWith(range(0, 100), 60);
    ScopedApi use(win);
    Backlight found = findBacklight(panel());
    // The Backlight found earlier keeps its instance name, but nothing answers to it any more, so
    // both writing and reading must report an error.
    win.wmi.instances.clear();
    EXPECT_FALSE(setBacklight(found, 20).ok());
    EXPECT_FALSE(readBacklight(found).ok());
    // A default Backlight belongs to no interface, and setting it is an error, not a silent
    // success.
    EXPECT_FALSE(setBacklight(Backlight{}, 20).ok()) << "no backlight";
  }
}

}  // namespace
}  // namespace display

/*
 * Runs the display enumeration against a simulated Windows and checks what it reports: names,
 * connections, native sizes, HDR state and identities. A test adds sources with their monitor
 * devices and targets to a SimulatedWindows, routes the display code to it with a ScopedApi, then
 * calls all(), advancedColour() or the Monitor methods. The simulation stays live behind the
 * ScopedApi, so a test can rearrange it between two calls and see the difference. The last test
 * needs no simulation, as it checks a plain mapping from number to text.
 */
#include "display/monitor.h"

#include <gtest/gtest.h>

#include <optional>

#include "support/simulated_windows.h"

namespace display {
namespace {

using support::SimMonitorDevice;
using support::SimSource;
using support::SimTarget;
using support::SimulatedWindows;

// The three paths differ in their hardware and instance parts, so an identity read from the wrong
// display shows up as a mismatch.
constexpr const char* kPanelPath =
    R"(\\?\DISPLAY#BOE0A1B#4&1a2b3c&0&UID8388688#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7})";
constexpr const char* kDellPath = R"(\\?\DISPLAY#DELA0F3#5&2c3d4e&0&UID4353#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7})";
constexpr const char* kLgPath = R"(\\?\DISPLAY#GSM5B7F#5&9f8e7d&0&UID4354#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7})";

// The primary display is added second but must come out first, so the result cannot simply follow
// the order in which Windows lists its sources.
TEST(All, ExternalPrimaryFirstThenPanel) {
  SimulatedWindows win;
  win.addSource({.gdiName = R"(\\.\DISPLAY1)",
                 .monitors = {{.interfacePath = kPanelPath}},
                 .target = SimTarget{
                     .friendlyName = "", .outputTechnology = 11, .preferredWidth = 2560, .preferredHeight = 1600}});
  win.addSource(
      {.gdiName = R"(\\.\DISPLAY2)",
       .primary = true,
       .monitors = {{.interfacePath = kDellPath}},
       .target = SimTarget{
           .friendlyName = "DELL U2720Q", .outputTechnology = 5, .preferredWidth = 3840, .preferredHeight = 2160}});
  ScopedApi use(win);

  std::vector<Monitor> all = display::all();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].name, "DELL U2720Q");
  EXPECT_EQ(all[0].connection, "HDMI");
  EXPECT_EQ(all[0].nativeWidth, 3840);
  EXPECT_EQ(all[0].nativeHeight, 2160);
  // With a single monitor device the identity is built from its interface path, not from the GDI
  // name, which is kept separately as the handle.
  EXPECT_EQ(all[0].id(), std::string("device:") + kDellPath);
  EXPECT_EQ(all[0].handle, R"(\\.\DISPLAY2)");
  // No EDID name: the monitor device's description stands in.
  EXPECT_EQ(all[1].name, "Generic PnP Monitor");
  EXPECT_EQ(all[1].connection, "内置");
  EXPECT_EQ(all[1].nativeWidth, 2560);
}

// Of three sources the unattached one is dropped although it has a monitor device, so all[0] is
// DISPLAY2 and all[1] is DISPLAY3.
TEST(All, SkipsUnattachedSourcesAndFallsBackToMonitor) {
  SimulatedWindows win;
  win.addSource({.gdiName = R"(\\.\DISPLAY1)", .attached = false, .monitors = {{.interfacePath = kDellPath}}});
  win.addSource({.gdiName = R"(\\.\DISPLAY2)"});  // no monitor device, no target
  // Friendly name and description are both empty here, which leaves the literal "Monitor" as the
  // last fallback for the name.
  win.addSource({.gdiName = R"(\\.\DISPLAY3)",
                 .monitors = {{.interfacePath = kLgPath, .description = ""}},
                 .target = SimTarget{.friendlyName = "", .outputTechnology = 0, .preferredFails = true}});
  ScopedApi use(win);

  std::vector<Monitor> all = display::all();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].name, "Monitor");
  EXPECT_EQ(all[0].id(), R"(gdi:\\.\DISPLAY2)");
  // Without a target the connection is empty. Technology 0 is a real value meaning VGA, as the
  // next display shows, so a missing target must not be read as a zero.
  EXPECT_EQ(all[0].connection, "");
  EXPECT_EQ(all[0].nativeWidth, 0);
  EXPECT_EQ(all[1].name, "Monitor");
  EXPECT_EQ(all[1].connection, "VGA");
  // A failed preferred-mode read leaves the native size at zero.
  EXPECT_EQ(all[1].nativeWidth, 0);
  EXPECT_EQ(all[1].nativeHeight, 0);
}

// Each row refuses one step of reading the display configuration. The display must still be
// listed, described by its monitor device alone.
TEST(All, UnreadableConfigurationKeepsFallbacks) {
  struct Case {
    const char* name;
    // Zero lets a call succeed; the nonzero status in a row marks the step that is refused.
    int32_t bufferSizes, query, sourceName;
    bool targetNameFails;
  } cases[] = {
      {"buffer sizes refused", 31, 0, 0, false},
      {"query refused", 0, 31, 0, false},
      {"source name refused", 0, 0, 31, false},
      {"target name refused", 0, 0, 0, true},
  };
  for (const Case& c : cases) {
    SimulatedWindows win;
    win.addSource({.gdiName = R"(\\.\DISPLAY1)",
                   .primary = true,
                   .monitors = {{.interfacePath = kDellPath}},
                   .target = SimTarget{.friendlyName = "DELL", .nameFails = c.targetNameFails}});
    win.bufferSizesStatus = c.bufferSizes;
    win.queryStatus = c.query;
    win.sourceNameStatus = c.sourceName;
    ScopedApi use(win);
    std::vector<Monitor> all = display::all();
    ASSERT_EQ(all.size(), 1u) << c.name;
    // The target does carry a friendly name, so seeing the device description proves that nothing
    // from the refused configuration was used.
    EXPECT_EQ(all[0].name, "Generic PnP Monitor") << c.name;
    EXPECT_EQ(all[0].connection, "") << c.name;
    EXPECT_EQ(all[0].nativeWidth, 0) << c.name;
  }
}

// Each display's HDR state comes from its own target: the second source
// drives the first-added target id plus one, and the state must not cross.
TEST(All, AdvancedColourPerDisplay) {
  struct Case {
    const char* name;
    // An empty optional is a target that gives no answer about HDR. Monitor::hdr is expected as
    // plain false then, the same as for a display that answers "off".
    std::optional<bool> first, second;
    bool wantFirst, wantSecond;
  } cases[] = {
      {"second on", false, true, false, true},
      {"first on", true, false, true, false},
      {"both on", true, true, true, true},
      {"no answer (Wine 8)", std::nullopt, std::nullopt, false, false},
      {"one answers", std::nullopt, true, false, true},
  };
  for (const Case& c : cases) {
    SimulatedWindows win;
    win.addSource({.gdiName = R"(\.\DISPLAY1)",
                   .primary = true,
                   .monitors = {{.interfacePath = kDellPath}},
                   .target = SimTarget{.friendlyName = "DELL", .hdr = c.first}});
    win.addSource({.gdiName = R"(\.\DISPLAY2)",
                   .monitors = {{.interfacePath = kLgPath}},
                   .target = SimTarget{.friendlyName = "LG", .hdr = c.second}});
    ScopedApi use(win);
    std::vector<Monitor> all = display::all();
    ASSERT_EQ(all.size(), 2u) << c.name;
    EXPECT_EQ(all[0].hdr, c.wantFirst) << c.name;
    EXPECT_EQ(all[1].hdr, c.wantSecond) << c.name;
    // The name is checked along with the state, since both come from the target and must belong to
    // the same source.
    EXPECT_EQ(all[1].name, "LG") << c.name;
  }
}

// Unlike Monitor::hdr, the report's values are optional, so "off" and "unknown" stay apart: the
// second display answers false, the third does not answer at all.
TEST(AdvancedColour, StateAndSDRWhiteLevelForTheReport) {
  SimulatedWindows win;
  win.addSource({.gdiName = R"(\.\DISPLAY1)",
                 .monitors = {{.interfacePath = kDellPath}},
                 .target = SimTarget{.friendlyName = "DELL", .hdr = true, .sdrWhiteLevel = 2500}});
  win.addSource({.gdiName = R"(\.\DISPLAY2)",
                 .monitors = {{.interfacePath = kLgPath}},
                 .target = SimTarget{.friendlyName = "LG", .hdr = false, .hdrSupported = false}});
  win.addSource({.gdiName = R"(\.\DISPLAY3)",
                 .monitors = {{.interfacePath = kPanelPath}},
                 .target = SimTarget{.friendlyName = "Panel"}});
  ScopedApi use(win);

  AdvancedColour on = advancedColour(R"(\.\DISPLAY1)");
  EXPECT_EQ(on.enabled, std::optional<bool>(true));
  EXPECT_EQ(on.supported, std::optional<bool>(true));
  ASSERT_TRUE(on.sdrWhiteNits);
  EXPECT_DOUBLE_EQ(*on.sdrWhiteNits, 200);  // 2500 thousandths of 80 nits

  AdvancedColour off = advancedColour(R"(\.\DISPLAY2)");
  EXPECT_EQ(off.enabled, std::optional<bool>(false));
  EXPECT_EQ(off.supported, std::optional<bool>(false));
  // No white level was set for this display, and it must come back empty, not as 0 nits.
  EXPECT_FALSE(off.sdrWhiteNits);

  AdvancedColour silent = advancedColour(R"(\.\DISPLAY3)");
  EXPECT_FALSE(silent.enabled);
  EXPECT_FALSE(silent.supported);
  // A GDI name that matches no source gives an empty answer too, like a display that stays silent.
  EXPECT_FALSE(advancedColour(R"(\.\DISPLAY9)").enabled);
}

TEST(All, NoDisplays) {
  SimulatedWindows win;
  ScopedApi use(win);
  EXPECT_TRUE(all().empty());
}

// The "device:" form needs exactly one monitor device with a non-empty interface path. With two
// clones a path would name just one of them, so the GDI name is used instead.
TEST(Identity, GdiFormForClonesMissingOrEmptyInterfaces) {
  struct Case {
    const char* name;
    std::vector<SimMonitorDevice> monitors;
    std::string want;
  } cases[] = {
      {"single monitor", {{.interfacePath = kDellPath}}, std::string("device:") + kDellPath},
      {"cloned output", {{.interfacePath = kDellPath}, {.interfacePath = kLgPath}}, R"(gdi:\\.\DISPLAY1)"},
      {"no monitor device", {}, R"(gdi:\\.\DISPLAY1)"},
      {"empty interface path", {{.interfacePath = ""}}, R"(gdi:\\.\DISPLAY1)"},
  };
  for (const Case& c : cases) {
    SimulatedWindows win;
    win.addSource({.gdiName = R"(\\.\DISPLAY1)", .monitors = c.monitors});
    ScopedApi use(win);
    // Only the handle is filled in. With no recorded identity, id() has to work it out from the
    // handle and so agrees with deviceID().
    Monitor m{.handle = R"(\\.\DISPLAY1)"};
    EXPECT_EQ(m.deviceID(), c.want) << c.name;
    EXPECT_EQ(m.id(), c.want) << c.name;
  }
  // Without a handle there is nothing to look up, and the result is empty, not a bare "gdi:"
  // prefix.
  EXPECT_EQ(Monitor{}.deviceID(), "");
  // A recorded identity is returned as it stands, even though this monitor has no handle to look
  // it up by.
  EXPECT_EQ((Monitor{.identity = "device:kept"}.id()), "device:kept");
}

// GDI names stay with the sources while the monitors behind them change, so a handle alone could
// lead to the wrong screen. checkIdentity() compares the identity recorded at enumeration with
// what the handle leads to now.
TEST(Identity, CableSwapFailsTheCheckUntilEnumeratedAgain) {
  SimulatedWindows win;
  win.addSource({.gdiName = R"(\\.\DISPLAY1)",
                 .primary = true,
                 .monitors = {{.interfacePath = kDellPath}},
                 .target = SimTarget{.friendlyName = "DELL U2720Q"}});
  win.addSource({.gdiName = R"(\\.\DISPLAY2)",
                 .monitors = {{.interfacePath = kLgPath}},
                 .target = SimTarget{.friendlyName = "LG 27UL850"}});
  ScopedApi use(win);
  std::vector<Monitor> before = all();
  ASSERT_EQ(before.size(), 2u);
  EXPECT_TRUE(before[0].checkIdentity().ok());

  // Only the monitor devices trade places: DISPLAY1 now leads to the second path and DISPLAY2 to
  // the first, so both recorded identities are out of date.
  std::swap(win.source(0).monitors, win.source(1).monitors);
  for (const Monitor& m : before) {
    base::Error err = m.checkIdentity();
    ASSERT_TRUE(err.failed()) << m.name;
    EXPECT_EQ(err.message(), "display: monitor identity changed; refresh displays");
  }
  // Fresh errors each time, not a shared sentinel.
  EXPECT_FALSE(before[0].checkIdentity().is(before[1].checkIdentity()));
  // A monitor without a recorded identity always passes.
  EXPECT_TRUE((Monitor{.handle = R"(\\.\DISPLAY1)"}.checkIdentity()).ok());
  // Enumerating again records the swapped paths, so the new monitors pass while those in "before"
  // keep their old identities.
  for (const Monitor& m : all()) EXPECT_TRUE(m.checkIdentity().ok()) << m.name;
}

// Several technologies share the built-in label, and values without a label give an empty string.
// The last row also has the top bit set, like 0x80000000, yet gets no label, so the whole value
// has to match, not just that bit.
TEST(OutputTechnology, Table) {
  struct Case {
    uint32_t technology;
    const char* want;
  } cases[] = {
      {0, "VGA"},
      {4, "DVI"},
      {5, "HDMI"},
      {10, "DisplayPort"},
      {6, "内置"},
      {11, "内置"},
      {13, "内置"},
      {0x80000000u, "内置"},
      {1, ""} /* S-video */,
      {2, ""},
      {3, ""},
      {7, ""},
      {8, ""},
      {9, ""},
      {12, ""} /* UDI external */,
      {15, ""} /* Miracast */,
      {0xFFFFFFFFu, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(outputTechnology(c.technology), c.want) << c.technology;
}

}  // namespace
}  // namespace display

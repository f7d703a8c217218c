/*
 * Checks the mode and HDR lines that probe writes for a display, using simulated displays whose
 * current mode and HDR state each test sets. The report is searched for several neighbouring lines
 * at once, so both the wording and the order are held.
 */
#include <gtest/gtest.h>

#include "app/shell/probe.h"
#include "support/simulated_windows.h"

namespace app {
namespace {

using support::SimulatedWindows;

constexpr const char* kDisplay1 = R"(\\.\DISPLAY1)";
constexpr const char* kDisplay2 = R"(\\.\DISPLAY2)";

TEST(ProbeMode, CurrentModeLineFollowsTheConnectionAndIsLeftOutWhenUnreadable) {
  SimulatedWindows win;
  win.addSource({.gdiName = kDisplay1,
                 .primary = true,
                 .monitors = {{.interfacePath = "MON-A"}},
                 .target = support::SimTarget{.friendlyName = "Panel A"}});
  win.addSource({.gdiName = kDisplay2,
                 .monitors = {{.interfacePath = "MON-B"}},
                 .target = support::SimTarget{.friendlyName = "Panel B"}});
  // Only the first display is given a current mode, which leaves the second as the unreadable one.
  win.modeLists[kDisplay1].current = SimulatedWindows::SimMode{.width = 2560, .height = 1440, .rate = 144};
  display::ScopedApi use(win);

  base::StringWriter out;
  probe(out, "");
  const std::string& report = out.text();
  EXPECT_NE(report.find("\nConnection: HDMI\nMode: 2560 \u00D7 1440 @ 144 Hz\n"), std::string::npos) << report;
  // The position keeps the first display's mode line out of the next search. It must be asserted,
  // because a search starting at npos finds nothing and would pass for the wrong reason.
  size_t second = report.find("Monitor: Panel B");
  ASSERT_NE(second, std::string::npos) << report;
  EXPECT_EQ(report.find("Mode:", second), std::string::npos) << "no mode line without a current mode\n" << report;
}

// The HDR line follows the mode line, with the SDR white level when on; a
// system that does not answer (Wine 8) gives no line.
TEST(ProbeMode, HDRLineWithTheSDRWhiteLevel) {
  // The white level counts thousandths of 80 nits: 2500 / 1000 * 80 = 200. The "off" case has a
  // level as well, to show that it is not printed while HDR is off.
  struct Case {
    const char* name;
    support::SimTarget target;
    const char* want;  // the lines after the mode line, up to the DDC/CI line
  } cases[] = {
      {"on", {.friendlyName = "A", .hdr = true, .sdrWhiteLevel = 2500}, "HDR: on, SDR white level 200 nits\n"},
      {"on, no white level", {.friendlyName = "A", .hdr = true}, "HDR: on, SDR white level unknown\n"},
      {"off", {.friendlyName = "A", .hdr = false, .sdrWhiteLevel = 1000}, "HDR: off (supported)\n"},
      {"off, unsupported", {.friendlyName = "A", .hdr = false, .hdrSupported = false}, "HDR: off\n"},
      {"no answer", {.friendlyName = "A"}, ""},
  };
  for (const Case& c : cases) {
    SimulatedWindows win;
    win.addSource(
        {.gdiName = kDisplay1, .primary = true, .monitors = {{.interfacePath = "MON-A"}}, .target = c.target});
    win.modeLists[kDisplay1].current = SimulatedWindows::SimMode{.width = 1920, .height = 1080, .rate = 60};
    display::ScopedApi use(win);
    base::StringWriter out;
    probe(out, "");
    // Ending on the DDC/CI text makes the empty expectation mean something: with no answer, that
    // line must follow the mode line at once.
    const std::string want = std::string("\nMode: 1920 \u00D7 1080 @ 60 Hz\n") + c.want + "DDC/CI unavailable";
    EXPECT_NE(out.text().find(want), std::string::npos) << c.name << "\n" << out.text();
  }
}

}  // namespace
}  // namespace app

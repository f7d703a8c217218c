/*
 * Checks that the probe report gives a display's current mode right after its connection line, and
 * omits the line when no current mode can be read. Two displays differ only in that respect.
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
  win.modeLists[kDisplay1].current = SimulatedWindows::SimMode{.width = 2560, .height = 1440, .rate = 144};
  display::ScopedApi use(win);

  base::StringWriter out;
  probe(out, "");
  const std::string& report = out.text();
  EXPECT_NE(report.find("\nConnection: HDMI\nMode: 2560 \u00D7 1440 @ 144 Hz\n"), std::string::npos) << report;
  size_t second = report.find("Monitor: Panel B");
  // This must be fatal: searching from npos finds nothing, so the next check would pass without
  // Panel B in the report.
  ASSERT_NE(second, std::string::npos) << report;
  // Starting at Panel B's heading skips the mode line of Panel A.
  EXPECT_EQ(report.find("Mode:", second), std::string::npos) << "no mode line without a current mode\n" << report;
}

}  // namespace
}  // namespace app

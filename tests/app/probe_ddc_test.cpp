/*
 * Runs probe against three simulated monitors and checks the DDC/CI part of its text report. The
 * first answers fully, the second has no physical monitor and the third answers one code only. The
 * simulated Windows is filled first and then installed through ScopedApi, so probe reads it as the
 * system. The expected strings run across block borders, which pins the order of lines and
 * monitors as well as their values.
 */
#include <gtest/gtest.h>

#include "app/shell/probe.h"
#include "support/simulated_windows.h"

namespace app {
namespace {

using support::SimulatedWindows;

constexpr const char* kPath = R"(\\?\DISPLAY#DELA0F3#5&2c3d4e&0&UID4353#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7})";

TEST(Probe, DDCLinesPerMonitor) {
  SimulatedWindows win;
  win.addSource({.gdiName = R"(\\.\DISPLAY1)",
                 .primary = true,
                 .monitors = {{.interfacePath = kPath}},
                 .target = support::SimTarget{.friendlyName = "DELL P2723Q", .outputTechnology = 10}});
  win.addSource({.gdiName = R"(\\.\DISPLAY2)", .target = support::SimTarget{.friendlyName = "Projector"}});
  win.addSource({.gdiName = R"(\\.\DISPLAY3)", .target = support::SimTarget{.friendlyName = "Old CRT"}});
  // The volume code answers here, but with a maximum of 0, and the report below still calls it
  // readable=false.
  win.addDisplayMonitor({.device = R"(\\.\DISPLAY1)",
                         .physical = {{.vcp = {{0x10, {.current = 70, .maximum = 100}},
                                               {0x12, {.current = 75, .maximum = 100}},
                                               {0x62, {.current = 0, .maximum = 0}}},
                                       .capabilities = "(vcp(10 12 62))"}}});
  win.addDisplayMonitor({.device = R"(\\.\DISPLAY2)"});  // no physical monitor
  win.addDisplayMonitor({.device = R"(\\.\DISPLAY3)", .physical = {{.vcp = {{0x12, {.current = 5, .maximum = 9}}}}}});
  display::ScopedApi use(win);

  base::StringWriter out;
  probe(out, "");
  const std::string& text = out.text();
  // Ending the match at the next monitor's heading proves that nothing else is printed after the
  // capabilities.
  EXPECT_NE(text.find("Connection: DisplayPort\n"
                      "VCP 0x10 brightness: current=70 maximum=100 readable=true\n"
                      "VCP 0x12 contrast: current=75 maximum=100 readable=true\n"
                      "VCP 0x62 volume: current=0 maximum=0 readable=false\n"
                      "Capabilities: (vcp(10 12 62))\n"
                      "\nMonitor: Projector\n"),
            std::string::npos)
      << text;
  // Without a physical monitor a single reason replaces the VCP and capabilities lines, and the
  // report goes on to the next monitor.
  EXPECT_NE(text.find("Connection: HDMI\nDDC/CI unavailable: display: no physical monitor\n\nMonitor: Old CRT\n"),
            std::string::npos)
      << text;
  // A code that does not answer reports what the monitor returned.
  EXPECT_NE(text.find("VCP 0x10 brightness: current=0 maximum=0 readable=false\n"
                      "VCP 0x12 contrast: current=5 maximum=9 readable=true\n"
                      "VCP 0x62 volume: current=0 maximum=0 readable=false\n"
                      "Capabilities: not supplied\n\nLAN: disabled"),
            std::string::npos)
      << text;
  EXPECT_EQ(win.openPhysicalHandles(), 0u);  // every channel closed
}

}  // namespace
}  // namespace app

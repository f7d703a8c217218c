/*
 * Runs probe against a simulated laptop with one external monitor and checks the backlight line in
 * the text report. Each case chooses which brightness sources answer, puts the simulation in place
 * through display::ScopedApi, and searches the report for an exact run of lines.
 */
#include <gtest/gtest.h>

#include "app/shell/probe.h"
#include "support/simulated_windows.h"

namespace app {
namespace {

using support::SimulatedWindows;

constexpr const char* kPanelPath =
    R"(\\?\DISPLAY#BOE0812#4&2d2b9d0&0&UID265988#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7})";
constexpr uint32_t kInternal = 0x80000000;  // DISPLAYCONFIG_OUTPUT_TECHNOLOGY_INTERNAL

// A laptop panel on DISPLAY1 (a current mode, no DDC/CI) and an HDMI monitor on DISPLAY2.
void laptop(SimulatedWindows& win) {
  // The output technology is what makes the report call this display built-in; the external one
  // keeps the simulation's default.
  win.addSource({.gdiName = R"(\\.\DISPLAY1)",
                 .primary = true,
                 .monitors = {{.interfacePath = kPanelPath}},
                 .target = support::SimTarget{.friendlyName = "", .outputTechnology = kInternal}});
  win.addSource({.gdiName = R"(\\.\DISPLAY2)", .target = support::SimTarget{.friendlyName = "External"}});
  win.modeLists[R"(\\.\DISPLAY1)"].current = SimulatedWindows::SimMode{.width = 1920, .height = 1200, .rate = 60};
}

TEST(ProbeBacklight, LineAfterTheModeOfABuiltInDisplayOnly) {
  // The WMI case has the LCD device present too, so its 60% rather than 35% shows that WMI is
  // preferred when both answer.
  struct Case {
    const char* name;
    bool wmi;
    bool lcd;
    const char* want;
  } cases[] = {
      {"WMI", true, true, "Backlight: WMI, 11 levels, now 60%\n"},
      {"the LCD device", false, true, "Backlight: LCD, 101 levels, now 35%\n"},
      {"neither", false, false, "Backlight: none\n"},
  };
  for (const Case& c : cases) {
    SimulatedWindows win;
    laptop(win);
    if (c.wmi) {
      std::vector<uint8_t> levels;
      // Steps of ten from 0 to 100 inclusive make the 11 levels the report counts.
      for (int v = 0; v <= 100; v += 10) levels.push_back(static_cast<uint8_t>(v));
      win.wmi = {.status = 0,
                 .instances = {{.instanceName = R"(DISPLAY\BOE0812\4&2d2b9d0&0&UID265988_0)",
                                .currentBrightness = 60,
                                .level = levels}}};
    }
    std::vector<uint8_t> all;
    for (int v = 0; v <= 100; ++v) all.push_back(static_cast<uint8_t>(v));
    win.lcd = {.present = c.lcd, .supported = all, .ac = 35};
    display::ScopedApi use(win);

    base::StringWriter out;
    probe(out, "");
    const std::string& report = out.text();
    // The text runs from the connection line into the DDC/CI line, so it matches only if the
    // backlight line sits directly between mode and DDC/CI.
    EXPECT_NE(report.find(std::string("\nConnection: 内置\nMode: 1920 \u00D7 1200 @ 60 Hz\n") + c.want +
                          "DDC/CI unavailable: "),
              std::string::npos)
        << c.name << "\n"
        << report;
    EXPECT_EQ(report.find("Backlight:", report.find("Monitor: External")), std::string::npos)
        << c.name << ": no line for a display that is not built-in\n"
        << report;
  }
}

}  // namespace
}  // namespace app

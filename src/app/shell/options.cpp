/*
 * Binds the command-line options to the fields of one Options object. Plain flags write straight
 * into a field, while the value options and "monitor" run callbacks that build the Command step by
 * step in the order the arguments arrive. The flag set holds on to addresses inside the Options
 * object, so that object must stay alive and in place until parsing is done.
 */
#include "app/shell/options.h"

namespace app {

void registerOptions(base::FlagSet& flags, Options& o) {
  flags.addBool(&o.show, "show", false, "Open the tray panel");
  flags.addBool(&o.probe, "probe", false, "Read-only monitor diagnostics; no LAN scan");
  flags.addString(&o.report, "report", "", "Save diagnostics to this file (with --probe)");
  flags.addString(&o.lanHost, "lan-host", "", "Explicit device IP for read-only LAN diagnostics");
  flags.addString(&o.openAtLogin, "open-at-login", "", "on or off");
  flags.addDuration(&o.smoke, "smoke", std::chrono::nanoseconds(0),
                    "Quit automatically after this duration for launch verification");
  struct ValueOption {
    const char* name;
    Setting setting;
    const char* help;
  };
  // A new value option needs only a row here. The ranges in the help texts are not enforced in
  // this function; parseStep judges the value.
  static constexpr ValueOption kValueOptions[] = {
      {"brightness", Setting::kBrightnessLevel, "Set the monitor's brightness: 0-100, or +N / -N"},
      {"contrast", Setting::kContrastLevel, "Set the monitor's contrast: 0-100, or +N / -N"},
      {"volume", Setting::kVolumeLevel, "Set the monitor's volume: 0-100, or +N / -N"},
      {"input", Setting::kInputSource,
       "Switch the monitor's input: a name such as HDMI 1, or a VCP value such as 0x11"},
      {"scene", Setting::kScene, "Apply a scene: 日间, 阅读, 观影, 夜间 (or day, reading, movie, night)"},
      {"dim", Setting::kDim, "Software brightness 20-100; switches software dimming on"},
      {"warmth", Setting::kWarmth, "Software warmth 0-100"},
  };
  for (const ValueOption& v : kValueOptions) {
    // A returned text is an error, an empty one means accepted; a refused value adds no step.
    // Steps join the group opened last: "--monitor 1 --brightness 40 --monitor 2 --contrast 50"
    // leaves brightness in the command's own steps and contrast in `more[0]`.
    flags.addFunc(v.name, v.help, [&o, setting = v.setting](const std::string& value) {
      base::Result<Step> step = parseStep(setting, value);
      if (!step) return step.error().message();
      (o.command.more.empty() ? o.command.steps : o.command.more.back().steps).push_back(std::move(*step));
      return std::string();
    });
  }
  flags.addFunc("monitor",
                "The monitor the following options set or read: its position in --probe's list (from 1), its ID, "
                "or all (every monitor with DDC/CI); may be given again for another monitor",
                [&o](const std::string& value) {
                  // Empty, as before: the selected monitor.
                  if (value.empty()) return std::string();
                  if (o.command.monitor.empty() && o.command.more.empty()) {
                    o.command.monitor = value;
                  } else {
                    // Names are not compared, so naming the same monitor twice opens a second
                    // group.
                    o.command.more.push_back({.monitor = value, .steps = {}});
                  }
                  return std::string();
                });
  // One switch for the whole command, not one per monitor group.
  flags.addBool(&o.command.get, "get", false, "Print the monitor's values as name=value lines");
}

}  // namespace app

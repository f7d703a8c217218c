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
}

}  // namespace app

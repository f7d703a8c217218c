// Which monitor the store works on, installing it, and its display modes.
#include "app/store.h"

#include "base/strings.h"

namespace app {

namespace {

void readModes(store& s) {
  s.modes = display::Modes(s.monitor);
  std::optional<display::Mode> now = display::CurrentMode(s.monitor);
  s.hasCurrent = now.has_value();
  s.current = now ? std::move(*now) : display::Mode{};
}

}  // namespace

void store::refreshDisplay() { updateDisplays(env.enumerate()); }

void store::updateDisplays(std::vector<display::Monitor> list) {
  monitors = std::move(list);
  const display::Monitor* chosen = nullptr;
  for (const display::Monitor& m : monitors) {
    if (m.ID() == prefs.SelectedMonitor) {
      chosen = &m;
      break;
    }
  }
  // When the saved monitor is absent the first in the list stands in. activateMonitor then runs
  // with byUser false, which leaves a saved choice alone, so a later list that contains it
  // switches back.
  if (!chosen && !monitors.empty()) chosen = &monitors.front();
  if (!chosen) {
    resetMonitorState();
    monitor = display::Monitor{};
    modes.clear();
    hasCurrent = false;
    return;
  }
  std::string identity = chosen->ID();
  // Generation 0 means no state was ever reset or installed, so the first monitor found gets the
  // full activation even if its ID equals that of the blank one.
  if (identity != monitor.ID() || generation == 0) {
    activateMonitor(identity, false);
    return;
  }
  // The same monitor again: keep its state and its channel.
  monitor = *chosen;
  readModes(*this);
}

void store::activateMonitor(const std::string& identity, bool byUser) {
  const display::Monitor* found = nullptr;
  for (const display::Monitor& m : monitors) {
    if (m.ID() == identity) {
      found = &m;
      break;
    }
  }
  if (!found) return;
  installMonitor(display::Monitor(*found));
  if (byUser || prefs.SelectedMonitor.empty()) prefs.SelectedMonitor = identity;
  dirty = true;
  readModes(*this);
  probeDDC();
}

void store::selectMonitor(const std::string& identity) { activateMonitor(identity, true); }

// rememberSoftware files the working values under the old monitor's ID, so it has to run before
// resetMonitorState returns them to neutral and before monitor is replaced.
void store::installMonitor(const display::Monitor& next) {
  rememberSoftware();
  resetMonitorState();
  monitor = next;
  loadSoftware(monitor.ID());
}

void store::resetMonitorState() {
  ++generation;
  discardAdjustments();
  ++refreshGeneration;
  networkGeneration.fetch_add(1);
  // A background task takes over this reference and does the closing, so the reset does not wait
  // for it.
  if (ddc) closeChannel(std::move(ddc));
  ddc.reset();
  link.reset();
  detecting = false;
  probingDDC = false;
  chasing = false;
  hasBrightness = false;
  brightness = 0;
  hasVolume = false;
  lanVolume = false;
  ++volumeRevision;
  ddcVolume = false;
  volume = 0;
  deviceVolume = 0;
  inputs.clear();
  ddcInputs.clear();
  controls.clear();
  maxima.clear();
  input = 0;
  notice.clear();
  // Only the working values go back to neutral; what prefs.Software holds for each monitor stays.
  prefs.SoftBrightness = 100;
  prefs.Warmth = 0;
  prefs.SoftwareEnabled = false;
}

void store::displaysChanged() {
  detect();
  if (redraw) redraw();
}

void store::applyMode(const display::Mode& mode) {
  if (base::Error err = display::Apply(monitor, mode)) {
    notice = "切换失败，显示器拒绝了该模式";
  } else {
    notice = "已切换到 " + mode.Title() + " · " + base::Sprintf("%lld", static_cast<long long>(mode.RefreshRate)) + " Hz";
  }
  // Runs after a refusal too, so modes and current are read again either way. The notice survives
  // while the same monitor stays chosen, since resetMonitorState would clear it.
  refreshDisplay();
}

}  // namespace app

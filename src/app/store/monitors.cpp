// Which monitor the store works on, installing it, and its display modes.
#include "app/store/store.h"

#include "base/strings.h"

namespace app {

namespace {

void readModes(Store& s) {
  s.modes = display::modes(s.monitor);
  std::optional<display::Mode> now = display::currentMode(s.monitor);
  s.hasCurrent = now.has_value();
  s.current = now ? std::move(*now) : display::Mode{};
}

}  // namespace

void Store::refreshDisplay() {
  CHECK_ON_SEQUENCE(sequenceChecker);
  updateDisplays(env.enumerate());
}

void Store::updateDisplays(std::vector<display::Monitor> list) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  monitors = std::move(list);
  const display::Monitor* chosen = nullptr;
  for (const display::Monitor& m : monitors) {
    if (m.id() == prefs.selectedMonitor) {
      chosen = &m;
      break;
    }
  }
  if (!chosen && !monitors.empty()) chosen = &monitors.front();
  if (!chosen) {
    resetMonitorState();
    monitor = display::Monitor{};
    modes.clear();
    hasCurrent = false;
    return;
  }
  std::string identity = chosen->id();
  if (identity != monitor.id() || generation == 0) {
    activateMonitor(identity, false);
    return;
  }
  // The same monitor again: keep its state and its channel.
  monitor = *chosen;
  readModes(*this);
}

void Store::activateMonitor(const std::string& identity, bool byUser) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  const display::Monitor* found = nullptr;
  for (const display::Monitor& m : monitors) {
    if (m.id() == identity) {
      found = &m;
      break;
    }
  }
  if (!found) return;
  installMonitor(display::Monitor(*found));
  if (byUser || prefs.selectedMonitor.empty()) prefs.selectedMonitor = identity;
  dirty = true;
  readModes(*this);
  probeDDC();
}

void Store::selectMonitor(const std::string& identity) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  activateMonitor(identity, true);
}

void Store::installMonitor(const display::Monitor& next) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  rememberSoftware();
  resetMonitorState();
  monitor = next;
  loadSoftware(monitor.id());
}

void Store::resetMonitorState() {
  CHECK_ON_SEQUENCE(sequenceChecker);
  ++generation;
  discardAdjustments();
  ++refreshGeneration;
  networkGeneration.fetch_add(1);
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
  prefs.softBrightness = 100;
  prefs.warmth = 0;
  prefs.softwareEnabled = false;
}

void Store::displaysChanged() {
  CHECK_ON_SEQUENCE(sequenceChecker);
  detect();
  if (redraw) redraw();
}

void Store::applyMode(const display::Mode& mode) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  if (base::Error err = display::apply(monitor, mode); err.failed()) {
    notice = "切换失败，显示器拒绝了该模式";
  } else {
    notice =
        "已切换到 " + mode.title() + " · " + base::sprintf("%lld", static_cast<long long>(mode.refreshRate)) + " Hz";
  }
  refreshDisplay();
}

}  // namespace app

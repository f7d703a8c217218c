// The store's construction, posting, the stale-result test, saving and the
// operations the shell and the panel frame call directly.
#include "app/store.h"

#include <cmath>

#include "base/files.h"
#include "display/gamma.h"
#include "display/power.h"

namespace app {

namespace {

// Replaces only the members left empty, so a caller can supply one function and keep the
// platform's own for the others. Without a setter, the default answers with an error, which
// toggleLaunchAtLogin turns into a notice.
storeEnv withDefaults(storeEnv env) {
  if (!env.now) env.now = [] { return std::chrono::system_clock::now(); };
  if (!env.usageClock) env.usageClock = usage::SystemClock();
  if (!env.openAtLogin) env.openAtLogin = [] { return false; };
  if (!env.setOpenAtLogin) env.setOpenAtLogin = [](bool) { return base::Error::New("app: launch at login is not available"); };
  if (!env.openDDC) env.openDDC = [](const display::Monitor& m) { return m.OpenDDC(); };
  if (!env.enumerate) env.enumerate = [] { return display::All(); };
  return env;
}

}  // namespace

store::store(platform::Dispatcher& dispatch, storeEnv env) : dispatch(dispatch), env(withDefaults(std::move(env))) {}

std::unique_ptr<store> newStore(platform::Dispatcher& dispatch, storeEnv env) {
  auto s = std::make_unique<store>(dispatch, std::move(env));
  // A directory given in `env` moves both the settings and the usage file; otherwise both use the
  // default locations.
  std::string dir = s->env.dataDir ? *s->env.dataDir : dataDir();
  s->prefs = s->env.dataDir ? loadSettingsFrom(dir) : loadSettings();
  s->tracker = usage::Open(base::JoinPath(dir, "usage.json"), s->env.usageClock);
  s->launchAtLogin = s->env.openAtLogin();
  s->redraw = [] {};
  s->now = s->env.now;
  s->dayStart = schedule::parseClock(s->prefs.DayStart, 420);
  s->nightStart = schedule::parseClock(s->prefs.NightStart, 1140);
  // The period in force now counts as applied: starting never applies a scene.
  s->prefs.AutoPeriod = std::string(s->autoTimes().At(s->now()).name);
  s->refreshDisplay();
  // The raw pointer outlives the move of `s` to the caller, since only ownership moves. The lambda
  // reads `monitor` when called, so it follows a later detect.
  store* self = s.get();
  s->setGamma = [self](double brightness, double warmth) {
    return display::SetGamma(self->monitor, brightness, warmth);
  };
  s->usage = s->tracker.Recent(7);
  return s;
}

bool store::post(std::function<void()> fn) const {
  return dispatch.RunOnMain([this, fn = std::move(fn)] {
    fn();
    if (redraw) redraw();
  });
}

// Work started earlier passes only if both the generation and the selected monitor are unchanged.
bool store::matches(uint64_t capturedGeneration, std::string_view identity) const {
  return generation == capturedGeneration && monitor.ID() == identity;
}

// A failed save leaves `dirty` set, so the next call tries again.
void store::save() {
  if (!dirty) return;
  if (base::Error err = prefs.save()) {
    notice = "保存设置失败：" + err.message();
    return;
  }
  dirty = false;
}

void store::shutdown() {
  rememberSoftware();
  resetMonitorState();
}

// The dimming is remembered and the state reset while `monitor` still names the old display; only
// then is it cleared and looked up anew.
void store::detect() {
  rememberSoftware();
  resetMonitorState();
  monitor = display::Monitor{};
  refreshDisplay();
}

void store::panelOpened() {
  usage = tracker.Recent(7);
  if (link && prefs.NetworkEnabled) readVolume();
  refreshDDC();
}

bool store::detectingAny() const { return detecting || probingDDC; }

// Infinity and NaN both give `low`: clamp of +infinity to 0..100 is 0, not 100.
double store::clamp(double value, double low, double high) {
  if (!std::isfinite(value)) return low;
  if (value < low) return low;
  if (value > high) return high;
  return value;
}

void store::toggleLaunchAtLogin() {
  if (base::Error err = env.setOpenAtLogin(!launchAtLogin)) notice = "登录项设置失败：" + err.message();
  // Reads the setting back instead of assuming success, so a refused change leaves the switch as
  // it was.
  launchAtLogin = env.openAtLogin();
}

std::string store::currentTab() const {
  for (std::string_view label : tabLabels)
    if (label == prefs.Tab) return std::string(label);
  return std::string(tabLabels[0]);
}

void store::sleepDisplay() { (void)display::SleepNow(); }

}  // namespace app

// Software dimming and scenes of the selected monitor. Gamma ramps change
// only when the user acts (a slider, the reset button, a scene, switching
// off); installing or selecting a monitor never touches them.
#include "app/store.h"

#include <cmath>

#include "display/gamma.h"

namespace app {

namespace {

constexpr const char* kLimitedNotice = "Windows 限制了软件调光的幅度，已调到它允许的最暗。";
constexpr const char* kRefusedNotice = "调光失败：系统拒绝了这个设置。";

}  // namespace

// Does nothing while software adjustment is off. The values are remembered before the system is
// asked, so a refused or limited setting is still kept for this monitor.
void store::applyGamma() {
  if (!prefs.SoftwareEnabled || !setGamma) return;
  rememberSoftware();
  dirty = true;
  base::Error err = setGamma(prefs.SoftBrightness / 100, prefs.Warmth / 100);
  if (err.Is(display::ErrDimmingLimited)) {
    notice = kLimitedNotice;
  } else if (err) {
    // Success clears only the two notices set here, recognised by their text; a message from
    // elsewhere in the store stays.
    notice = kRefusedNotice;
  } else if (notice == kLimitedNotice || notice == kRefusedNotice) {
    notice.clear();
  }
}

void store::setSoftBrightness(double percent) {
  prefs.SoftBrightness = clamp(percent, 20, 100);
  applyGamma();
}

void store::softwareChanged() {
  // Switching off sends full brightness and no warmth. If that fails the switch goes back on and
  // the values stay, so the settings still match the adjustment in force.
  if (!prefs.SoftwareEnabled && setGamma) {
    if (base::Error err = setGamma(1, 0)) {
      prefs.SoftwareEnabled = true;
      notice = "恢复软件调整失败：" + err.message();
    } else {
      prefs.SoftBrightness = 100;
      prefs.Warmth = 0;
    }
  }
  rememberSoftware();
  dirty = true;
}

void store::resetSoftware() {
  prefs.SoftBrightness = 100;
  prefs.Warmth = 0;
  applyGamma();
}

void store::rememberSoftware() { rememberSoftwareFor(monitor.ID()); }

void store::rememberSoftwareFor(const std::string& identity) {
  // Before any monitor was installed the working values belong to none.
  if (identity.empty() || generation == 0) return;
  prefs.Software[identity] = softwareSettings{
      .Brightness = prefs.SoftBrightness, .Warmth = prefs.Warmth, .Enabled = prefs.SoftwareEnabled};
}

// Starts from neutral so that a monitor with no entry does not inherit the previous one's values.
// Stored numbers are clamped: a brightness of 5 loads as 20.
void store::loadSoftware(const std::string& identity) {
  prefs.SoftBrightness = 100;
  prefs.Warmth = 0;
  prefs.SoftwareEnabled = false;
  auto it = prefs.Software.find(identity);
  if (it == prefs.Software.end()) return;
  prefs.SoftBrightness = clamp(it->second.Brightness, 20, 100);
  prefs.Warmth = clamp(it->second.Warmth, 0, 100);
  prefs.SoftwareEnabled = it->second.Enabled;
}

// Brightness goes to the hardware when it has that control and to software dimming otherwise, not
// to both. Both software values are set before the single applyGamma call.
void store::apply(const scene& preset) {
  if (hasBrightness) {
    setBrightness(preset.brightness);
  } else if (prefs.SoftwareEnabled) {
    prefs.SoftBrightness = preset.brightness;
  }
  if (prefs.SoftwareEnabled) {
    prefs.Warmth = preset.warmth;
    applyGamma();
  }
}

// Differences below 1 count as equal: a scene at 70 is active at 70.4 but not at 71. Warmth is
// compared only while software adjustment is on.
bool store::isActive(const scene& preset) const {
  if (std::fabs(effectiveBrightness() - preset.brightness) >= 1) return false;
  return !prefs.SoftwareEnabled || std::fabs(prefs.Warmth - preset.warmth) < 1;
}

}  // namespace app

// Software dimming and scenes of the selected monitor. Gamma ramps change
// only when the user acts (a slider, the reset button, a scene, switching
// off); installing or selecting a monitor never touches them.
#include "app/store/store.h"

#include <cmath>

#include "display/gamma.h"

namespace app {

namespace {

constexpr const char* kLimitedNotice = "Windows 限制了软件调光的幅度，已调到它允许的最暗。";
constexpr const char* kRefusedNotice = "调光失败：系统拒绝了这个设置。";

}  // namespace

void Store::applyGamma() {
  CHECK_ON_SEQUENCE(sequenceChecker);
  if (!prefs.softwareEnabled || !setGamma) return;
  rememberSoftware();
  dirty = true;
  base::Error err = setGamma(prefs.softBrightness / 100, prefs.warmth / 100);
  ++gammaChange.revision;
  gammaChange.error = err;
  if (err.is(display::kErrDimmingLimited)) {
    notice = kLimitedNotice;
  } else if (err.failed()) {
    notice = kRefusedNotice;
  } else if (notice == kLimitedNotice || notice == kRefusedNotice) {
    notice.clear();
  }
}

void Store::setSoftBrightness(double percent) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  prefs.softBrightness = clamp(percent, 20, 100);
  applyGamma();
}

void Store::softwareChanged() {
  CHECK_ON_SEQUENCE(sequenceChecker);
  if (!prefs.softwareEnabled && setGamma) {
    if (base::Error err = setGamma(1, 0); err.failed()) {
      prefs.softwareEnabled = true;
      notice = "恢复软件调整失败：" + err.message();
    } else {
      prefs.softBrightness = 100;
      prefs.warmth = 0;
    }
  }
  rememberSoftware();
  dirty = true;
}

void Store::resetSoftware() {
  CHECK_ON_SEQUENCE(sequenceChecker);
  prefs.softBrightness = 100;
  prefs.warmth = 0;
  applyGamma();
}

void Store::rememberSoftware() {
  CHECK_ON_SEQUENCE(sequenceChecker);
  rememberSoftwareFor(monitor.id());
}

void Store::rememberSoftwareFor(const std::string& identity) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  // Before any monitor was installed the working values belong to none.
  if (identity.empty() || generation == 0) return;
  prefs.software[identity] =
      SoftwareSettings{.brightness = prefs.softBrightness, .warmth = prefs.warmth, .enabled = prefs.softwareEnabled};
}

void Store::loadSoftware(const std::string& identity) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  prefs.softBrightness = 100;
  prefs.warmth = 0;
  prefs.softwareEnabled = false;
  auto it = prefs.software.find(identity);
  if (it == prefs.software.end()) return;
  prefs.softBrightness = clamp(it->second.brightness, 20, 100);
  prefs.warmth = clamp(it->second.warmth, 0, 100);
  prefs.softwareEnabled = it->second.enabled;
}

void Store::apply(const Scene& preset) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  if (shown().hasBrightness) {
    setBrightness(preset.brightness);
  } else if (prefs.softwareEnabled) {
    prefs.softBrightness = preset.brightness;
  }
  if (prefs.softwareEnabled) {
    prefs.warmth = preset.warmth;
    applyGamma();
  }
}

bool Store::isActive(const Scene& preset) const {
  CHECK_ON_SEQUENCE(sequenceChecker);
  if (std::fabs(effectiveBrightness() - preset.brightness) >= 1) return false;
  return !prefs.softwareEnabled || std::fabs(prefs.warmth - preset.warmth) < 1;
}

}  // namespace app

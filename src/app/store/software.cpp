// Software dimming and scenes, each monitor's on its own display. Gamma
// ramps change only when the user (or a command) acts: a slider, the reset
// button, a scene, switching off. Installing or selecting a monitor never
// touches them.
#include "app/store/store.h"

#include <cmath>

#include "display/gamma.h"

namespace app {

namespace {

// applyGamma also compares the current notice with these two texts to know which messages are its
// own to clear.
constexpr const char* kLimitedNotice = "Windows 限制了软件调光的幅度，已调到它允许的最暗。";
constexpr const char* kRefusedNotice = "调光失败：系统拒绝了这个设置。";

}  // namespace

void Store::applyGamma() {
  CHECK_ON_SEQUENCE(sequenceChecker);
  applyGamma(shown());
}

void Store::applyGamma(MonitorState& st) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  // makeStore assigns setGamma only after refreshDisplay, so until then this returns without
  // sending or remembering anything.
  if (!st.software.enabled || !setGamma) return;
  // Remembered before the call, so the settings hold the values asked for even when the system
  // limits or refuses them.
  rememberSoftware(st);
  // Percentages become fractions: brightness 55 and warmth 25 are sent as 0.55 and 0.25.
  base::Error err = setGamma(st.monitor, st.software.brightness / 100, st.software.warmth / 100);
  ++gammaChange.revision;
  gammaChange.error = err;
  if (err.is(display::kErrDimmingLimited)) {
    notice = kLimitedNotice;
  } else if (err.failed()) {
    notice = kRefusedNotice;
  } else if (notice == kLimitedNotice || notice == kRefusedNotice) {
    // Success clears a dimming notice only; a message from another operation stays up.
    notice.clear();
  }
}

void Store::setSoftBrightness(double percent) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  setSoftBrightness(shown(), percent);
}

// Off stands at 100 and 0 until switched on: the values move only then.
void Store::setSoftBrightness(MonitorState& st, double percent) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  if (!st.software.enabled) return;
  // The floor of 20 also catches a value that is not finite, since clamp returns its low bound for
  // one.
  st.software.brightness = clamp(percent, 20, 100);
  applyGamma(st);
}

void Store::setWarmth(MonitorState& st, double percent) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  if (!st.software.enabled) return;
  st.software.warmth = clamp(percent, 0, 100);
  applyGamma(st);
}

void Store::softwareChanged() {
  CHECK_ON_SEQUENCE(sequenceChecker);
  softwareChanged(shown());
}

void Store::softwareChanged(MonitorState& st) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  if (!st.software.enabled && setGamma) {
    // Brightness 1 with warmth 0 is the neutral ramp. If that fails, the switch goes back on with
    // its values kept, so the state still describes a dimmed display.
    if (base::Error err = setGamma(st.monitor, 1, 0); err.failed()) {
      st.software.enabled = true;
      notice = "恢复软件调整失败：" + err.message();
    } else {
      st.software.brightness = 100;
      st.software.warmth = 0;
    }
  }
  // Reached on every path; switching on sends nothing and only records the state.
  rememberSoftware(st);
}

void Store::resetSoftware() {
  CHECK_ON_SEQUENCE(sequenceChecker);
  resetSoftware(shown());
}

void Store::resetSoftware(MonitorState& st) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  if (!st.software.enabled) return;
  st.software.brightness = 100;
  st.software.warmth = 0;
  applyGamma(st);
}

void Store::rememberSoftware(const MonitorState& st) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  // Set even for the blank state, because save also writes the top-level dimming values from
  // shown().
  dirty = true;
  // The blank state, shown while no monitor is listed, belongs to none.
  if (st.monitor.id().empty()) return;
  prefs.software[st.monitor.id()] = st.software;
}

SoftwareSettings Store::rememberedSoftware(const std::string& identity) const {
  CHECK_ON_SEQUENCE(sequenceChecker);
  auto it = prefs.software.find(identity);
  // Spelled out because a default SoftwareSettings has brightness 0, not the neutral 100.
  if (it == prefs.software.end()) return SoftwareSettings{.brightness = 100, .warmth = 0, .enabled = false};
  return SoftwareSettings{.brightness = clamp(it->second.brightness, 20, 100),
                          .warmth = clamp(it->second.warmth, 0, 100),
                          .enabled = it->second.enabled};
}

void Store::apply(const Scene& preset) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  apply(shown(), preset);
}

void Store::apply(MonitorState& st, const Scene& preset) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  // A backlight takes the scene's brightness and leaves the software brightness alone; warmth
  // exists only in software.
  if (st.hasBrightness) {
    setBrightness(st, preset.brightness);
  } else if (st.software.enabled) {
    st.software.brightness = preset.brightness;
  }
  if (st.software.enabled) {
    st.software.warmth = preset.warmth;
    applyGamma(st);
  }
}

bool Store::isActive(const Scene& preset) const {
  CHECK_ON_SEQUENCE(sequenceChecker);
  return isActive(shown(), preset);
}

bool Store::isActive(const MonitorState& st, const Scene& preset) const {
  CHECK_ON_SEQUENCE(sequenceChecker);
  // Strictly under one point counts as equal: for a scene at 80, 79.5 matches and 79 does not.
  if (std::fabs(effectiveBrightness(st) - preset.brightness) >= 1) return false;
  return !st.software.enabled || std::fabs(st.software.warmth - preset.warmth) < 1;
}

}  // namespace app

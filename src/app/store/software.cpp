// Software dimming and scenes, each monitor's on its own display. Gamma
// ramps change only when the user (or a command) acts: a slider, the reset
// button, a scene, switching off. Installing or selecting a monitor never
// touches them. A dimming once loaded is kept: when another program puts
// another ramp in its place, it is loaded again.
#include <algorithm>
#include <cmath>

#include "app/store/monitor_control.h"
#include "app/store/store.h"
#include "display/gamma.h"

namespace app {

namespace {

constexpr const char* kLimitedNotice = "Windows 限制了软件调光的幅度，已调到它允许的最暗。";
constexpr const char* kRefusedNotice = "调光失败：系统拒绝了这个设置。";
constexpr const char* kPausedNotice = "另一个程序正在调整此显示器的色彩，软件调光已暂停。";

}  // namespace

bool MonitorControl::canDim() const { return env_.canDim(); }

void MonitorControl::remember() const { env_.remember(monitor, software); }

void MonitorControl::applyGamma() {
  CHECK_ON_SEQUENCE(sequenceChecker_);
  if (!software.enabled || !canDim() || dimmingHeld()) return;
  remember();
  base::Error err = env_.setGamma(monitor, software.brightness / 100, software.warmth / 100);
  ++gammaChange.revision;
  gammaChange.error = err;
  if (err.is(display::kErrDimmingLimited)) {
    env_.notify(NoticeKind::kDimming, kLimitedNotice);
  } else if (err.failed()) {
    env_.notify(NoticeKind::kDimming, kRefusedNotice);
  } else {
    env_.withdraw(NoticeKind::kDimming);
  }
}

// Off stands at 100 and 0 until switched on: the values move only then.
void MonitorControl::setSoftBrightness(double percent) {
  CHECK_ON_SEQUENCE(sequenceChecker_);
  if (!software.enabled || dimmingHeld()) return;
  software.brightness = clampValue(percent, kDimmingFloor, 100);
  applyGamma();
}

void MonitorControl::setWarmth(double percent) {
  CHECK_ON_SEQUENCE(sequenceChecker_);
  if (!software.enabled || dimmingHeld()) return;
  software.warmth = clampValue(percent, 0, 100);
  applyGamma();
}

void MonitorControl::setSoftwareEnabled(bool on) {
  CHECK_ON_SEQUENCE(sequenceChecker_);
  if (dimmingHeld()) return;
  // Either way the user decided again: the other program's resets so far
  // no longer count, and one paused is dimmed again as it was.
  const bool resuming = on && watch->paused;
  watch->paused = false;
  watch->resets.clear();
  if (resuming) env_.withdraw(NoticeKind::kDimmingPaused);
  software.enabled = on;
  if (!on && canDim()) {
    if (base::Error err = env_.setGamma(monitor, 1, 0); err.failed()) {
      software.enabled = true;
      env_.notify(NoticeKind::kDimmingRestore, "恢复软件调整失败：" + err.message());
    } else {
      software.brightness = 100;
      software.warmth = 0;
    }
  }
  remember();
  if (resuming) applyGamma();
}

void MonitorControl::keepDimming(RampCheck why) {
  CHECK_ON_SEQUENCE(sequenceChecker_);
  if (!software.enabled || !env_.keepGamma || dimmingHeld()) return;
  const auto now = env_.steady();
  std::erase_if(watch->resets, [&](auto at) { return now - at > kResetWindow; });
  const bool giveUp = why == RampCheck::kRoutine && watch->resets.size() + 1 >= kResetsToPause;
  display::RampKept kept = env_.keepGamma(monitor, software.brightness / 100, software.warmth / 100, giveUp);
  if (kept.found == display::RampFound::kNotDimmed || kept.found == display::RampFound::kAsSet) return;
  if (giveUp) {
    // Fighting would only flicker. Off on show, not in the settings: the
    // choice stays the user's, and switching on again dims once more.
    watch->paused = true;
    watch->resets.clear();
    software.enabled = false;
    env_.notify(NoticeKind::kDimmingPaused, kPausedNotice);
    return;
  }
  if (why == RampCheck::kRoutine) watch->resets.push_back(now);
  if (kept.error.failed() && !kept.error.is(display::kErrDimmingLimited))
    env_.notify(NoticeKind::kDimming, kRefusedNotice);
}

void MonitorControl::resetSoftware() {
  CHECK_ON_SEQUENCE(sequenceChecker_);
  if (!software.enabled || dimmingHeld()) return;
  software.brightness = 100;
  software.warmth = 0;
  applyGamma();
}

void MonitorControl::apply(SceneId id) {
  CHECK_ON_SEQUENCE(sequenceChecker_);
  const Scene& preset = sceneOf(id);
  if (hasBrightness) {
    setBrightness(preset.brightness);
  } else if (software.enabled && !dimmingHeld()) {
    software.brightness = preset.brightness;
  }
  if (software.enabled && !dimmingHeld()) {
    software.warmth = preset.warmth;
    applyGamma();
  }
}

void MonitorControl::followHDR(bool wasHDR) {
  CHECK_ON_SEQUENCE(sequenceChecker_);
  if (monitor.hdr == wasHDR || !software.enabled || !canDim()) return;
  if (!monitor.hdr) {
    applyGamma();
    return;
  }
  // A ramp dimmed before HDR came on would stay under it: the display's
  // own goes back, and the dimming stays on for when HDR goes off.
  if (base::Error err = env_.setGamma(monitor, 1, 0); err.failed())
    env_.notify(NoticeKind::kDimmingRestore, "恢复软件调整失败：" + err.message());
}

bool MonitorControl::isActive(SceneId id) const {
  CHECK_ON_SEQUENCE(sequenceChecker_);
  const Scene& preset = sceneOf(id);
  // A backlight at the device value the scene writes counts too: on a
  // coarse scale (0 to 50, say) that value's percent is not the scene's own.
  const int maximum = maximumOf(kBrightness);
  const bool sameDevice =
      hasBrightness && maximum > 0 && brightnessDevice(brightness) == brightnessDevice(preset.brightness);
  if (!sameDevice && std::fabs(effectiveBrightness() - preset.brightness) >= 1) return false;
  return !software.enabled || std::fabs(software.warmth - preset.warmth) < 1;
}

// ---- the settings' side -------------------------------------------------------

void Store::rememberSoftware(const display::Monitor& shownMonitor, const SoftwareSettings& software) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  dirty = true;
  // The blank control, shown while no monitor is listed, belongs to none.
  if (shownMonitor.id().empty()) return;
  prefs.software[shownMonitor.id()] = software;
}

void Store::keepDimming(RampCheck why) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  for (auto& [identity, control] : attached) control->keepDimming(why);
}

SoftwareSettings Store::rememberedSoftware(const std::string& identity) const {
  CHECK_ON_SEQUENCE(sequenceChecker);
  auto it = prefs.software.find(identity);
  if (it == prefs.software.end()) return SoftwareSettings{.brightness = 100, .warmth = 0, .enabled = false};
  return SoftwareSettings{.brightness = clamp(it->second.brightness, kDimmingFloor, 100),
                          .warmth = clamp(it->second.warmth, 0, 100),
                          .enabled = it->second.enabled};
}

}  // namespace app

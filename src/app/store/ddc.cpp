// Every monitor's controls at once: probing the ones not probed yet,
// refreshing those with a channel, and the linked brightness the sliders
// and the shortcuts move. Each monitor's own reading and writing is its
// control's (monitor_control.cpp).
#include "app/store/store.h"

#include <algorithm>
#include <cmath>

namespace app {

void Store::probeUnprobed() {
  CHECK_ON_SEQUENCE(sequenceChecker);
  for (auto& [identity, control] : attached)
    if (!control->probed && !control->probingDDC) control->probe();
}

void Store::refreshAll() {
  CHECK_ON_SEQUENCE(sequenceChecker);
  for (auto& [identity, control] : attached) control->refresh();
}

void Store::retryProbes() {
  CHECK_ON_SEQUENCE(sequenceChecker);
  for (auto& [identity, control] : attached) control->retryIfDue();
}

std::optional<std::chrono::steady_clock::duration> Store::retryTickIn() const {
  CHECK_ON_SEQUENCE(sequenceChecker);
  std::optional<std::chrono::steady_clock::time_point> first;
  for (const auto& [identity, control] : attached)
    if (control->retryAt && (!first || *control->retryAt < *first)) first = control->retryAt;
  if (!first) return std::nullopt;
  return std::max(*first - env.steady(), std::chrono::steady_clock::duration::zero());
}

namespace {

// The backlight where there is one, else the dimming (which keeps to its
// own lower end).
void moveOne(MonitorControl& m, double to) {
  if (m.hasBrightness) {
    m.setBrightness(to);
  } else if (m.software.enabled) {
    m.setSoftBrightness(to);
  }
}

}  // namespace

void Store::moveBrightness(MonitorControl& control, double percent) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  const double p = clamp(percent, 0, 100);
  moveOne(control, p);
  if (!prefs.linkBrightness) return;
  // Each other one stands at its own offset from the moved one; clamping
  // to its range leaves the offset as it was.
  const double from = offsetOf(control);
  for (auto& [id, other] : attached)
    if (other.get() != &control) moveOne(*other, clamp(p + offsetOf(*other) - from, 0, 100));
}

double Store::offsetOf(const MonitorControl& control) const {
  CHECK_ON_SEQUENCE(sequenceChecker);
  auto it = prefs.brightnessOffsets.find(control.monitor.id());
  return it == prefs.brightnessOffsets.end() ? 0 : it->second;
}

void Store::setOffset(const MonitorControl& control, double offset) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  if (control.monitor.id().empty()) return;
  const double kept = std::round(clamp(offset, -kMaxBrightnessOffset, kMaxBrightnessOffset));
  if (kept == 0) {
    prefs.brightnessOffsets.erase(control.monitor.id());
  } else {
    prefs.brightnessOffsets[control.monitor.id()] = kept;
  }
  dirty = true;
}

void Store::stepBrightness(MonitorControl& control, double delta) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  double to = control.effectiveBrightness() + delta;
  // On a coarse scale (0 to 50, say) the nearest device value to a small
  // step can be the current one: the step would never move.
  if (control.backlit) {
    // The panel's levels may lie far apart: a step moves at least to the next one.
    const display::BacklightLevels& levels = control.backlight.levels;
    const uint8_t current = levels.nearest(control.brightness);
    uint8_t next = levels.nearest(to);
    if (next == current && delta != 0) {
      const std::vector<uint8_t>& all = levels.levels();
      auto at = std::find(all.begin(), all.end(), current);
      if (delta > 0 && at != all.end() && at + 1 != all.end()) next = *(at + 1);
      if (delta < 0 && at != all.begin() && at != all.end()) next = *(at - 1);
    }
    to = levels.percent(next);
  } else if (const int maximum = control.maximumOf(kBrightness); control.hasBrightness && maximum > 0) {
    to = percentOf(stepDevice(deviceOf(control.brightness, maximum), to, maximum), maximum);
  }
  moveBrightness(control, to);
}

std::optional<double> Store::adjustBrightness(double delta) {
  return adjustBrightness(delta, shortcutTargetNamed(prefs.shortcutTarget));
}

std::optional<double> Store::adjustBrightness(double delta, ShortcutTarget target) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  auto tell = [this] {
    notice.set(NoticeKind::kNoBrightness, "当前显示器未检测到硬件亮度控制，请检查 DDC/CI 开关与连接线。");
  };
  if (!prefs.linkBrightness && target == ShortcutTarget::kAll) {
    // Each from its own value: without the link they need not agree.
    std::optional<double> reached;
    for (const display::Monitor& m : monitors) {
      MonitorControl* control = controlOf(m.id());
      if (!control || !control->hasBrightness) continue;
      stepBrightness(*control, delta);
      if (!reached || control == &shown()) reached = control->brightness;
    }
    if (!reached) tell();
    if (redraw) redraw();
    return reached;
  }
  MonitorControl* chosen = &shown();
  if (!prefs.linkBrightness && target == ShortcutTarget::kPointer) {
    // The pointer away from every listed display: the selected one.
    const std::string under = env.displayUnderPointer();
    for (const display::Monitor& m : monitors)
      if (!under.empty() && m.handle == under && controlOf(m.id())) chosen = controlOf(m.id());
  }
  MonitorControl* lead = chosen->hasBrightness ? chosen : nullptr;
  if (!lead && prefs.linkBrightness) {
    if (shown().hasAnyBrightness()) {
      lead = &shown();
    } else {
      for (const display::Monitor& m : monitors) {
        MonitorControl* control = controlOf(m.id());
        if (control && control->hasAnyBrightness()) {
          lead = control;
          break;
        }
      }
    }
  }
  std::optional<double> reached;
  if (lead && !lead->hasBrightness && lead->dimmingHeld()) {
    notice.set(NoticeKind::kDimming, std::string(kHDRNoDimming));
  } else if (lead) {
    stepBrightness(*lead, delta);
    reached = lead->effectiveBrightness();
  } else {
    tell();
  }
  if (redraw) redraw();
  return reached;
}

}  // namespace app

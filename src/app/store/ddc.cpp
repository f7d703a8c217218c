// Every monitor's controls at once: probing the ones not probed yet,
// refreshing those with a channel, and the linked brightness the sliders
// and the shortcuts move. Each monitor's own reading and writing is its
// control's (monitor_control.cpp).
#include "app/store/store.h"

#include <algorithm>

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

void Store::moveBrightness(MonitorControl& control, double percent) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  const double p = clamp(percent, 0, 100);
  // The backlight where there is one, else the dimming (which keeps to its
  // own lower end).
  auto move = [](MonitorControl& m, double to) {
    if (m.hasBrightness) {
      m.setBrightness(to);
    } else if (m.software.enabled) {
      m.setSoftBrightness(to);
    }
  };
  move(control, p);
  if (!prefs.linkBrightness) return;
  for (auto& [id, other] : attached)
    if (other.get() != &control) move(*other, p);
}

void Store::adjustBrightness(double delta) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  MonitorControl* lead = shown().hasBrightness ? &shown() : nullptr;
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
  if (lead) {
    moveBrightness(*lead, lead->effectiveBrightness() + delta);
  } else {
    notice.set(NoticeKind::kNoBrightness, "当前显示器未检测到硬件亮度控制，请检查 DDC/CI 开关与连接线。");
  }
  if (redraw) redraw();
}

}  // namespace app

// Automatic switching between the day and the night scene. A period's scene
// is applied once, when the period begins, and only on the monitor where
// switching was set up; within a period the user changes the picture freely.
#include "app/store/store.h"

#include "base/strings.h"

namespace app {

schedule::Times Store::autoTimes() const {
  CHECK_ON_SEQUENCE(sequenceChecker);
  return {schedule.dayStart.minutes(), schedule.nightStart.minutes()};
}

void Store::autoCheck() {
  CHECK_ON_SEQUENCE(sequenceChecker);
  if (!prefs.autoSwitch) return;
  if (monitor.id() != prefs.autoMonitor) return;
  std::string_view period = autoTimes().at(now()).name;
  if (period == prefs.autoPeriod) return;
  const std::string& name = period == schedule::kNight ? prefs.nightScene : prefs.dayScene;
  if (std::optional<SceneId> scene = sceneNamed(name)) shown().apply(*scene);
  // A name matching no scene still moves the period on.
  prefs.autoPeriod = std::string(period);
  dirty = true;
}

void Store::resumed() {
  CHECK_ON_SEQUENCE(sequenceChecker);
  detect();
  // Nothing is written to a monitor still waking: its scene waits for its probe.
  scheduleAfterProbe = true;
  if (!shown().probingDDC) scheduleProbed(shown());
}

void Store::clockChanged() {
  CHECK_ON_SEQUENCE(sequenceChecker);
  autoCheck();
}

void Store::scheduleProbed(const MonitorControl& control) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  if (!scheduleAfterProbe || control.monitor.id() != monitor.id()) return;
  scheduleAfterProbe = false;
  autoCheck();
}

void Store::autoChanged() {
  CHECK_ON_SEQUENCE(sequenceChecker);
  prefs.dayStart = schedule::formatClock(schedule.dayStart);
  prefs.nightStart = schedule::formatClock(schedule.nightStart);
  prefs.autoMonitor = monitor.id();
  prefs.autoPeriod.clear();
  dirty = true;
  autoCheck();
}

std::string Store::autoStatus() const {
  CHECK_ON_SEQUENCE(sequenceChecker);
  schedule::Period p = autoTimes().at(now());
  std::string next = schedule::formatClock(schedule::clockAt(p.next));
  if (p.name == schedule::kDay)
    return base::sprintf("现在是白天，%s 切换到「%s」", next.c_str(), prefs.nightScene.c_str());
  return base::sprintf("现在是夜晚，%s 切换到「%s」", next.c_str(), prefs.dayScene.c_str());
}

}  // namespace app

// Automatic switching between the day and the night scene. A period's scene
// is applied once, when the period begins, and only on the monitor where
// switching was set up; within a period the user changes the picture freely.
#include "app/store.h"

#include "base/strings.h"

namespace app {

schedule::Times store::autoTimes() const { return {dayStart.Minutes(), nightStart.Minutes()}; }

void store::autoCheck() {
  if (!prefs.AutoSwitch) return;
  if (monitor.ID() != prefs.AutoMonitor) return;
  std::string_view period = autoTimes().At(now()).name;
  if (period == prefs.AutoPeriod) return;
  const std::string& name = period == schedule::kNight ? prefs.NightScene : prefs.DayScene;
  for (const scene& preset : scenePresets)
    if (preset.name == name) apply(preset);
  // A name matching no scene still moves the period on.
  prefs.AutoPeriod = std::string(period);
  dirty = true;
}

void store::autoChanged() {
  prefs.DayStart = schedule::FormatClock(dayStart);
  prefs.NightStart = schedule::FormatClock(nightStart);
  prefs.AutoMonitor = monitor.ID();
  prefs.AutoPeriod.clear();
  dirty = true;
  autoCheck();
}

std::string store::autoStatus() const {
  schedule::Period p = autoTimes().At(now());
  std::string next = schedule::FormatClock(schedule::ClockAt(p.next));
  if (p.name == schedule::kDay)
    return base::Sprintf("现在是白天，%s 切换到「%s」", next.c_str(), prefs.NightScene.c_str());
  return base::Sprintf("现在是夜晚，%s 切换到「%s」", next.c_str(), prefs.DayScene.c_str());
}

}  // namespace app

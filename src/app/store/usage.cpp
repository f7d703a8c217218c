// Screen-time sampling, every 30 seconds from the shell's timer. The same
// step runs the day/night check, keeps the dimmed displays' ramps and writes
// the settings when they changed.
#include "app/store/store.h"

#include "display/power.h"

namespace app {

void Store::recordUsage() {
  CHECK_ON_SEQUENCE(sequenceChecker);
  autoCheck();
  keepDimming(RampCheck::kRoutine);
  bool awake = !display::asleep(monitor);
  auto idle = std::chrono::nanoseconds(static_cast<int64_t>(display::idleSeconds() * 1e9));
  screenTime.tracker.record(awake, idle);
  screenTime.usage = screenTime.tracker.recent(7);
  save();
}

}  // namespace app

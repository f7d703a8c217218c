// Screen-time sampling, every 30 seconds from the shell's timer. The same
// step runs the day/night check and writes the settings when they changed.
#include "app/store.h"

#include "display/power.h"

namespace app {

void store::recordUsage() {
  autoCheck();
  bool awake = !display::Asleep(monitor);
  auto idle = std::chrono::nanoseconds(static_cast<int64_t>(display::IdleSeconds() * 1e9));
  tracker.Record(awake, idle);
  usage = tracker.Recent(7);
  save();
}

}  // namespace app

// Automatic switching between the day and the night scene.
//
// TO BE FILLED: autoTimes is what newStore needs; the rest are placeholders.
#include "app/store.h"

namespace app {

schedule::Times store::autoTimes() const { return {dayStart.Minutes(), nightStart.Minutes()}; }
void store::autoCheck() {}
void store::autoChanged() {}
std::string store::autoStatus() const { return {}; }

}  // namespace app

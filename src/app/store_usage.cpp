// Screen-time sampling, every 30 seconds from the shell's timer.
//
// TO BE FILLED: a placeholder.
#include "app/store.h"

namespace app {

void store::recordUsage() {}

}  // namespace app

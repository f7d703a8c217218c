#include "app/app.h"

namespace app {

void App::ready(bool show) {
  // The tray shell is not built yet: the process idles in its event loop
  // until it is told to quit.
  (void)show;
  (void)platform_;
}

}  // namespace app

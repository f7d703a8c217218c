#include "app/shell/shell.h"

namespace app {

void Shell::ready(bool show) {
  // The tray shell is not built yet: the process idles in its event loop
  // until it is told to quit.
  (void)show;
  (void)platform_;
}

void Shell::secondInstance(const std::vector<std::string>& args, const std::string& cwd) {
  // Accepting is what the second start waits for; what --show opens comes
  // with the tray shell.
  (void)args;
  (void)cwd;
}

}  // namespace app

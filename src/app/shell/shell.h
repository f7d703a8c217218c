// The tray shell: what runs once the platform is ready.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace app {

class Shell {
 public:
  explicit Shell(platform::Application& platform) : platform_(platform) {}
  // Sets up the store, panel, tray, handlers, timer and shortcuts; opens the
  // flyout when `show` is set.
  void ready(bool show);
  // A second start's arguments and working directory, handed over to this
  // running instance.
  void secondInstance(const std::vector<std::string>& args, const std::string& cwd);

 private:
  platform::Application& platform_;
};

}  // namespace app

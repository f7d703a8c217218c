// The tray application record: what runs once the platform is ready.
#pragma once

#include "platform/platform.h"

namespace app {

class App {
 public:
  explicit App(platform::Application& platform) : platform_(platform) {}
  // Sets up the store, panel, tray, handlers, timer and shortcuts; opens the
  // flyout when `show` is set.
  void ready(bool show);

 private:
  platform::Application& platform_;
};

}  // namespace app

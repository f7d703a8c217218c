// Temporary: stands in for flyout_window.cpp until the flyout window lands,
// so that the application links. Delete it then.
#include "platform/win32/flyout_window.h"

namespace platform::win32 {

base::Result<std::shared_ptr<Flyout>> createFlyoutWindow(FlyoutHost, FlyoutOptions) {
  return base::Error::make("platform: flyout window not built yet");
}

}  // namespace platform::win32

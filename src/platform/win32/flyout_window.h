// The flyout: a borderless pop-up tool window attached to the tray icon,
// drawn by the Direct2D canvas from a toolkit view built on every redraw.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "base/result.h"
#include "platform/platform.h"

namespace platform::win32 {

// What the flyout needs from the application that makes it.
struct FlyoutHost {
  std::function<Bounds()> anchorBounds;                 // the tray icon's bounds; all zero when unknown
  std::function<Display(int x, int y)> displayNearest;  // in DIPs
  // Called when the flyout closes because it lost activation, so that the
  // tray click that took the activation does not reopen it.
  std::function<void()> closedByDeactivation;
  // Called once that close has hidden the window, which may take a while
  // (Wine without a window manager waits up to two seconds for one): the
  // tray click behind it may reach the icon only now.
  std::function<void()> deactivationCloseEnded;
};

// A flyout of its own window and Direct2D resources, both gone once it closes.
base::Result<std::shared_ptr<Flyout>> createFlyoutWindow(FlyoutHost host, FlyoutOptions options);

// The flyouts of the main thread, sharing one set of Direct2D resources and
// keeping the last flyout's window, hidden when it closed, for the next one:
// a flyout whose options the window fits takes it and only has to show it;
// the window never outlives this.
class FlyoutWindows {
 public:
  FlyoutWindows();
  ~FlyoutWindows();
  FlyoutWindows(const FlyoutWindows&) = delete;
  FlyoutWindows& operator=(const FlyoutWindows&) = delete;

  base::Result<std::shared_ptr<Flyout>> create(FlyoutHost host, FlyoutOptions options);

  struct Pool;

 private:
  base::Error ensureResources();
  std::shared_ptr<Pool> pool_;
};

// How a flyout made here draws: "composition" when composed on the GPU, else
// "window render target: " and the step of the GPU path that failed.
std::string drawingPathOf(Flyout& flyout);
// The window of a flyout made here (null once it is gone), for the checks
// that look at it from outside.
HWND windowOf(Flyout& flyout);

}  // namespace platform::win32

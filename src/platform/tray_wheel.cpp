#include "platform/tray_wheel.h"

namespace platform {

void TrayWheel::setWanted(bool wanted) {
  wanted_ = wanted;
  if (!wanted_) unhook();
}

void TrayWheel::pointerArrived(Point at) {
  if (!wanted_) return;
  // Asked on every arrival: the icon may have moved since.
  Bounds rect = system_.iconRect(at);
  if (rect.width <= 0 || rect.height <= 0) return;
  rect_ = rect;
  if (hooked_) return;
  if (!system_.installHook()) return;
  hooked_ = true;
  rest_ = 0;
  system_.armCheck();
}

TrayWheel::Seen TrayWheel::seen(Point at, int wheelDelta) const {
  if (!hooked_) return {};
  if (!inside(at)) return {.maybeLeft = true};
  return {.swallow = wheelDelta != 0};
}

int TrayWheel::turned(int wheelDelta) {
  // A turn posted just before the hook went is still the user's.
  rest_ += wheelDelta;
  const int notches = rest_ / kNotch;
  rest_ -= notches * kNotch;
  return notches;
}

void TrayWheel::unhook() {
  if (!hooked_) return;
  hooked_ = false;
  rest_ = 0;
  system_.disarmCheck();
  system_.removeHook();
}

bool TrayWheel::inside(Point p) const {
  return p.x >= rect_.x && p.x < rect_.x + rect_.width && p.y >= rect_.y && p.y < rect_.y + rect_.height;
}

void TrayWheel::recheck() {
  // The hook saw the event before the pointer moved; by now the system
  // knows where it went, and it may be back over the icon.
  if (hooked_ && !inside(system_.cursor())) unhook();
}

}  // namespace platform

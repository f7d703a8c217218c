// The tray click that closed the flyout. Clicking the tray icon while the
// flyout is open first takes the activation from the flyout, which closes
// itself; the click itself arrives just after and would open it again.
// The gate swallows that one click: one that arrives within `window` of the
// flyout's closing, once.
#pragma once

#include <cstdint>

namespace platform {

class ClickGate {
 public:
  explicit ClickGate(uint64_t windowMs) : windowMs_(windowMs) {}
  // The flyout closed by losing activation at `nowMs`.
  void arm(uint64_t nowMs) {
    until_ = nowMs + windowMs_;
    armed_ = true;
  }
  // The close that armed it ended at `nowMs` (hiding the window may have
  // held the thread, and the click with it): the window counts from now.
  // Nothing once a click has disarmed it.
  void extend(uint64_t nowMs) {
    if (armed_) until_ = nowMs + windowMs_;
  }
  // A click at `nowMs`: true when it is the one to swallow. Disarms.
  bool swallow(uint64_t nowMs) {
    bool swallowed = armed_ && nowMs < until_;
    armed_ = false;
    return swallowed;
  }

 private:
  uint64_t windowMs_;
  uint64_t until_ = 0;
  bool armed_ = false;
};

}  // namespace platform

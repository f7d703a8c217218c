// The display modes' part of the store: the selected monitor's modes, the
// one on show, and a switched mode waiting to be kept. Its operations are
// the store's (monitors.cpp).
#pragma once

#include <chrono>
#include <optional>
#include <vector>

#include "display/modes.h"
#include "display/monitor.h"

namespace app {

// A mode switched to on trial: it reverts by itself at `deadline` unless the
// user keeps it. While its monitor is missing from the display list the
// trial waits, deadline and all: the prompt shows again with the time left
// when the monitor is back before the deadline, and the earlier mode goes
// back as soon as it is listed after it.
struct KeepPrompt {
  display::Monitor monitor;  // the display that switched
  display::Mode mode;        // on show, not stored
  display::Mode previous;    // on show before the first unkept switch
  std::chrono::steady_clock::time_point deadline;
  bool listed = true;         // its monitor is in the display list; the prompt shows only then
  bool revertFailed = false;  // the countdown stops rather than retrying every tick
};

// How long a switched mode waits to be kept.
inline constexpr std::chrono::seconds kKeepTime{15};

struct DisplayModes {
  std::vector<display::Mode> modes;
  display::Mode current;
  bool hasCurrent = false;
  std::optional<KeepPrompt> keepPrompt;  // a switched mode waiting to be kept
};

}  // namespace app

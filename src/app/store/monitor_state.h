// What the store knows of one attached monitor: its DDC/CI channel, what
// the last probe or refresh read over it, its adjustments' feedback and its
// software dimming. The store keeps one per monitor in the listing, keyed by
// its identity (the same one the settings use).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/store/feedback.h"
#include "app/store/settings.h"
#include "display/ddc.h"
#include "display/monitor.h"
#include "mitv/mitv.h"

namespace app {

// One picture control shown on the picture tab.
struct Control {
  uint8_t code = 0;
  std::string name;
  double value = 0;  // device units, 0 to max; the panel's slider writes it
  int max = 0;
};

// What a background task started from: the monitor's identity and the
// number its state had then.
struct Ticket {
  std::string identity;
  uint64_t generation = 0;
};

struct MonitorState {
  display::Monitor monitor;
  uint64_t generation = 0;  // new whenever the state starts over
  bool probed = false;      // a probe finished since then
  std::shared_ptr<display::DDC> ddc;
  bool probingDDC = false;
  std::string ddcError;  // why the last probe found no channel; empty when one is open
  double brightness = 0;
  bool hasBrightness = false;
  std::vector<mitv::Source> ddcInputs;
  bool ddcVolume = false;
  double volume = 0;  // percent, as read over DDC/CI; the selection shows the store's
  int64_t input = 0;  // as read over DDC/CI
  std::vector<Control> controls;
  std::map<uint8_t, int> maxima;  // empty stands for absent
  // What the monitor reported as that code's maximum; 0 when it did not.
  int maximumOf(uint8_t code) const {
    auto it = maxima.find(code);
    return it == maxima.end() ? 0 : it->second;
  }
  std::map<uint8_t, Adjustment> feedback;
  // Its software dimming, the one copy the panel and commands work on;
  // every change is written back to the settings under its identity.
  SoftwareSettings software{.brightness = 100, .warmth = 0, .enabled = false};
};

}  // namespace app

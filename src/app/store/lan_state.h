// The LAN remote's part of the store: the link to the one address the user
// typed, its inputs, volume and their switch and adjustment, and the volume
// chase. It serves the selected monitor; what it does not own there comes
// from that monitor's control. Its operations are the store's (lan.cpp).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/store/feedback.h"
#include "app/store/monitor_control.h"
#include "mitv/mitv.h"

namespace app {

// What a LAN task started from: the selection and the network generation.
struct LanTicket {
  uint64_t selection = 0;
  std::string identity;
  uint64_t network = 0;
};

struct LanRemote {
  // ---- main thread only -------------------------------------------------
  std::shared_ptr<const mitv::Link> link;
  bool detecting = false;
  std::vector<mitv::Source> inputs;
  int64_t input = 0;
  InputSwitch inputSwitch;
  double volume = 0;       // percent, as the device last reported or was asked
  bool lanVolume = false;  // the link read a volume: it owns the selected monitor's
  Adjustment volumeAdjustment;
  uint64_t volumeRevision = 0;
  int deviceVolume = 0;
  bool chasing = false;

  // ---- shared with background tasks -------------------------------------
  // Only these may be touched off the main thread, where running LAN tasks
  // read them; the main thread alone writes them.
  std::atomic<uint64_t> networkGeneration{0};  // bumped by every LAN change; a task's work is stale once it moves
  std::atomic<int64_t> volumeTarget{0};        // the LAN volume a running chase heads for
};

}  // namespace app

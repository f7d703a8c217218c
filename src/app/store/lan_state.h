// The LAN remote's part of the store: the link to the one address the user
// typed, the inputs and volume on show for the selected monitor (the link's
// while it is up, else the monitor's own over DDC/CI) and the volume chase.
// Its operations are the store's (lan.cpp).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mitv/mitv.h"

namespace app {

// The latest input switch on its way to the monitor, over DDC/CI or the
// LAN, and what came of it: a command waits for its result.
struct InputSwitch {
  uint64_t revision = 0;  // bumped by every switch sent
  bool pending = false;   // sent, no result yet
  std::string error;      // why the latest switch failed; empty when it went through
};

struct LanRemote {
  // ---- main thread only -------------------------------------------------
  std::shared_ptr<const mitv::Link> link;
  bool detecting = false;
  std::vector<mitv::Source> inputs;
  int64_t input = 0;
  InputSwitch inputSwitch;
  double volume = 0;  // percent; the panel's slider writes it
  bool hasVolume = false;
  bool lanVolume = false;  // the volume on show is the link's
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

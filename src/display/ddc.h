// The DDC/CI channel of one monitor, and the reading of its capabilities
// string.
//
// A DDC serialises every exchange with the monitor (its DDC/CI bus is slow
// and not re-entrant), also against every other channel open to the same
// monitor at the time, queues writes per VCP code so callers never wait on
// the monitor (a newer value replaces one not yet sent), and sends only
// values the monitor declared acceptable: within the range it reported when
// the code was last read and, for the input source, among the inputs its
// capabilities string lists. Every write has a result slot that receives its
// outcome.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/error.h"
#include "base/result.h"
#include "base/sync.h"
#include "display/ddc_transport.h"
#include "display/monitor.h"

namespace display {

// ---- Capabilities string --------------------------------------------------

// VCP code → the values listed for it, in the order of the string.
using VCPCapabilities = std::map<uint8_t, std::vector<int64_t>>;

// The "vcp(" section of an MCCS capabilities string. A code listed without
// values maps to an empty list; a string without the section gives an empty
// map. Never fails: whatever cannot be read is skipped.
VCPCapabilities parseCapabilities(std::string_view capabilities);

// The name shown for an input-source value (VCP 60), e.g. "HDMI 1".
std::string inputName(int64_t value);

// ---- Channel ----------------------------------------------------------------

// The VCP codes of the channel, in the order they are read at open.
inline constexpr uint8_t kChannelCodes[] = {0x10, 0x12, 0x62, 0x16, 0x18, 0x1A, 0x87, 0x60};
inline constexpr uint8_t kInputSource = 0x60;

// "display: DDC channel is closed"
extern const base::Error kErrChannelClosed;
// "display: DDC control has no validated range"
extern const base::Error kErrNoRange;
// "display: DDC request superseded"
extern const base::Error kErrSuperseded;

// The outcome of one queued write. For a superseded write, `value` is the
// value that was dropped.
struct WriteResult {
  uint8_t code = 0;
  int64_t value = 0;
  base::Error err;
};

class DDC {
 public:
  // Reads every channel code once (a code answering is enough to open) and
  // the capabilities string once, then starts the writer task. On failure
  // the transport has been released. Blocking. Channels opened with the same
  // `monitor` key (the monitor's identity) share one bus lock; with an empty
  // key the channel has a bus of its own.
  static base::Result<std::shared_ptr<DDC>> openDDC(std::unique_ptr<DDCTransport> transport,
                                                    const std::string& monitor = {});

  // Closes the channel and waits for the writer task to end.
  ~DDC();
  DDC(const DDC&) = delete;
  DDC& operator=(const DDC&) = delete;

  // Blocking read of one channel code; refreshes (or drops) its validated
  // range. On failure the numbers are whatever the monitor answered.
  VCPValue get(uint8_t code);

  // Queues a write; the slot receives exactly one result: the write's, or
  // the refusal, supersession or close that ended it. Never waits on the
  // monitor.
  base::ResultSlot<WriteResult> setAsync(uint8_t code, int64_t value);

  // Asks the monitor for its capabilities string (no caching). Empty when the
  // channel is closed or the monitor gives none. Blocking.
  std::string capabilities();

  // Idempotent; returns once the transport has been released. An exchange
  // already in progress finishes first.
  void close();

  // The input-source values the capabilities string advertises (fixed at open).
  const std::vector<int64_t>& inputs() const { return inputs_; }

 private:
  struct Token {};

 public:
  DDC(Token, std::unique_ptr<DDCTransport> transport, std::shared_ptr<std::mutex> bus);

 private:
  struct Pending {
    int64_t value = 0;
    base::ResultSlot<WriteResult> slot;
  };

  base::Error validate(uint8_t code, int64_t value) const;  // holds mu_
  base::Error write(uint8_t code, int64_t value);           // holds bus_
  void writer();
  // The next pending write, sent; false when there is none.
  bool writeNext();

  std::unique_ptr<DDCTransport> t_;
  // Order: bus_ before mu_ whenever both are held.
  std::mutex mu_;  // pending_, ranges_, closed_
  // Held for the whole of each exchange with the monitor; shared by every
  // channel open to the same monitor.
  std::shared_ptr<std::mutex> bus_;
  std::map<uint8_t, Pending> pending_;  // one per code, the newest
  std::map<uint8_t, int64_t> ranges_;   // code → validated maximum
  std::vector<int64_t> inputs_;
  base::WakeSignal wake_;
  base::CancelSignal done_;
  bool closed_ = false;
  base::CancelSignal released_;
  std::thread writer_;
};

// Monitors that have a shared bus lock now (a channel open, or not yet
// destroyed, under their key).
size_t sharedBuses();

}  // namespace display

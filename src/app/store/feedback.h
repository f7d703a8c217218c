// The feedback that follows one hardware adjustment from the request through
// the write's outcome to a read-back confirming (or contradicting) the value
// on the device. Each monitor's control keeps its records by VCP code (its
// operations on them are declared in monitor_control.h); the LAN remote
// keeps the one of its volume. The steps below are what both share.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "base/sync.h"
#include "display/ddc.h"

namespace app {

// Where one adjustment stands; the panel turns it into the status row's text.
enum class Outcome {
  kNone,         // nothing asked yet: the control's caption
  kAdjusting,    // the write is on its way (target percent)
  kSent,         // the monitor took the write, the read-back is due (target percent)
  kUnconfirmed,  // the monitor took the write but did not read back (target percent)
  kDiffers,      // the device reports another value than asked (its percent)
  kFailed,       // the write, or a retry's read, failed
  kApplied,      // the device reads back what was asked
};

// One hardware control's request and what the device said about it. Values
// are raw device values; the panel shows value × 100 / maximum.
struct Adjustment {
  std::optional<base::CancelSignal> cancel;  // stops the latest request's task
  uint64_t revision = 0;                     // number of the latest request
  int target = 0;                            // requested device value
  int maximum = 0;                           // the maximum `target` refers to
  int actual = 0;                            // last value the device reported
  int actualMaximum = 0;                     // maximum reported with `actual`
  bool known = false;                        // actual/actualMaximum hold a report
  bool pending = false;                      // a request is in flight
  bool retry = false;                        // the panel offers a retry button
  Outcome outcome = Outcome::kNone;
  double percent = 0;  // the percent the outcome names, if it names one
  std::string error;   // why the latest write failed, as the channel said
};

// What the panel's status row under a control shows.
struct FeedbackView {
  Outcome outcome = Outcome::kNone;
  double percent = 0;  // as in Adjustment
  bool pending = false;
  bool retry = false;
};

// The monitor needs time to apply a value before it reads it back.
inline constexpr std::chrono::milliseconds kReadBackDelay{120};

// `value` within [low, high]; a value that is not finite is `low`.
double clampValue(double value, double low, double high);
// The one conversion between percent and a control's device units, whatever
// its maximum (100, 255, 50...): value × 100 / maximum.
double percentOf(double value, double maximum);
// `percent` (clamped to 0..100) of `maximum`, as the nearest device value.
int deviceOf(double percent, int maximum);
// A step from `current` (device units) towards `percent`: the nearest device
// value, but at least one unit from `current` in the step's direction while
// there is room, so that small steps on a coarse scale still move.
int stepDevice(int current, double percent, int maximum);
// Rounded to the nearest integer, halves away from zero.
int roundHalfAway(double value);
// A device-reported number as an int, saturated (monitors report 16 bits;
// the transport's 32 are not trusted).
int deviceInt(int64_t value);

// A new request for `target` of `maximum`: the last one's task is told to
// stop. Returns the request's revision.
uint64_t beginRequest(Adjustment& a, int target, int maximum);
// The device reported `value` of `maximum`, outside of a request's read-back.
void observeReport(Adjustment& a, int value, int maximum);
// A request's read-back arrived: `ok` false when it did not read. True when
// the value is to be put on show.
bool confirmRequest(Adjustment& a, int value, int maximum, bool ok);
// The request failed. True when the record holds a report to put on show.
bool failRequest(Adjustment& a);
FeedbackView viewOf(const Adjustment& a);

// `target` of `oldMaximum` moved to `newMaximum`; {0, false} when either
// maximum is unusable (below 1, or the new one above 65535) or the target
// does not fit the old maximum.
std::pair<int, bool> rescaleRetryTarget(int target, int oldMaximum, int newMaximum);

// The follow-up task of one write: waits for the write's result, reports it
// with `written`, waits kReadBackDelay, reads the control back and reports
// the reading with `finished`. Ends silently as soon as `cancel` fires.
void runAdjustmentIO(const base::ResultSlot<display::WriteResult>& result, const base::CancelSignal& cancel,
                     const std::function<display::VCPValue()>& read,
                     const std::function<void(const display::WriteResult&)>& written,
                     const std::function<void(const display::VCPValue&)>& finished);

}  // namespace app

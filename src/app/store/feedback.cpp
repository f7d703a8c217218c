// Adjustment feedback: one record per VCP code follows a request from the
// write to the read-back; the steps every record takes, then a monitor's
// control's records. Everything here but runAdjustmentIO runs on the main
// thread.
#include "app/store/feedback.h"

#include <cmath>
#include <limits>

#include "app/store/monitor_control.h"

namespace app {

// The finite test comes first because NaN compares false with both bounds and would pass through
// unchanged. Positive infinity also ends at `low`, not at `high`.
double clampValue(double value, double low, double high) {
  if (!std::isfinite(value)) return low;
  if (value < low) return low;
  if (value > high) return high;
  return value;
}

// Nothing here guards `maximum`, so zero has to be ruled out beforehand. 25 of 50 gives 2500 / 50
// = 50.
double percentOf(double value, double maximum) { return value * 100 / maximum; }

int roundHalfAway(double value) { return static_cast<int>(std::round(value)); }

// Without a usable maximum the answer is 0. 33 percent of 50 is 16.5, which rounds to 17.
int deviceOf(double percent, int maximum) {
  if (maximum <= 0) return 0;
  return roundHalfAway(clampValue(percent, 0, 100) * maximum / 100);
}

// The direction comes from comparing percents, not device values, since rounding can hide it. With
// 10 of 20 (50 percent), asking for 52 gives 10.4, so the nearest is still 10 and the step is
// forced to 11. At either end of the scale there is no room and the nearest value stands.
int stepDevice(int current, double percent, int maximum) {
  const int nearest = deviceOf(percent, maximum);
  const double from = percentOf(current, maximum);
  if (percent > from && nearest <= current && current < maximum) return current + 1;
  if (percent < from && nearest >= current && current > 0) return current - 1;
  return nearest;
}

// The bounds are tested in 64 bits, before the cast: 4294967295 becomes 2147483647 instead of
// wrapping to -1.
int deviceInt(int64_t value) {
  if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (value < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(value);
}

// 30 of 50 moved to 100 gives 60. The product is taken as a double, so it can't overflow an int
// and keeps its fraction for the rounding. A target of 0 is valid, which is why validity is
// returned apart from the value.
std::pair<int, bool> rescaleRetryTarget(int target, int oldMaximum, int newMaximum) {
  if (oldMaximum < 1 || newMaximum < 1 || newMaximum > 65535 || target < 0 || target > oldMaximum) return {0, false};
  return {roundHalfAway(static_cast<double>(target) * newMaximum / oldMaximum), true};
}

// This blocks while it waits, so it belongs on a background task. The signal is tested again after
// each wait, because a newer request may have fired it meanwhile.
void runAdjustmentIO(const base::ResultSlot<display::WriteResult>& result, const base::CancelSignal& cancel,
                     const std::function<display::VCPValue()>& read,
                     const std::function<void(const display::WriteResult&)>& written,
                     const std::function<void(const display::VCPValue&)>& finished) {
  std::optional<display::WriteResult> outcome = result.receive(cancel);
  if (!outcome || cancel.cancelled()) return;
  written(*outcome);
  // A failed write has already been reported through `written`, and there is no new value to read
  // back.
  if (outcome->err.failed()) return;
  // sleepFor wakes at once when the signal fires.
  if (!cancel.sleepFor(kReadBackDelay) || cancel.cancelled()) return;
  display::VCPValue v = read();
  // The read itself takes time; a reading that arrives after the cancel is dropped.
  if (cancel.cancelled()) return;
  finished(v);
}

// ---- the steps of a record -----------------------------------------------------

uint64_t beginRequest(Adjustment& a, int target, int maximum) {
  // The old task holds its own copy of the signal, so it must be fired before it is replaced. The
  // new request needs a fresh one, since a fired signal would end its task at once.
  if (a.cancel) a.cancel->cancel();
  a.cancel = base::CancelSignal();
  // Cancelling can't call back a callback that is already posted; the changed revision lets
  // latestWrite turn it away.
  ++a.revision;
  a.target = target;
  a.maximum = maximum;
  a.outcome = Outcome::kAdjusting;
  a.percent = percentOf(target, maximum);
  a.pending = true;
  a.retry = false;
  a.error.clear();
  return a.revision;
}

// The report is stored even while a request is pending, so a later failure can fall back on it,
// but the outcome is then left to the read-back. Once settled, a mismatch counts: after 40 of 100
// was applied, a report of 55 gives kDiffers at 55 percent with a retry. A matching report leaves
// the outcome as it was.
void observeReport(Adjustment& a, int value, int maximum) {
  if (maximum < 1) return;
  a.actual = value;
  a.actualMaximum = maximum;
  a.known = true;
  if (a.maximum == 0) a.maximum = maximum;
  if (a.pending || a.outcome == Outcome::kNone || (value == a.target && maximum == a.maximum)) return;
  a.outcome = Outcome::kDiffers;
  a.percent = percentOf(value, maximum);
  a.retry = true;
}

// Both value and maximum must match: 50 of 100 read back as 50 of 50 is kDiffers at 100 percent.
// The result is true for a differing value too, because the control should then show what the
// device holds. A reading with no positive maximum counts as not read.
bool confirmRequest(Adjustment& a, int value, int maximum, bool ok) {
  a.pending = false;
  const bool read = ok && maximum > 0;
  if (read) {
    observeReport(a, value, maximum);
    if (value == a.target && maximum == a.maximum) {
      a.outcome = Outcome::kApplied;
      a.retry = false;
      return true;
    }
    a.outcome = Outcome::kDiffers;
    a.percent = percentOf(value, maximum);
  } else {
    a.outcome = Outcome::kUnconfirmed;
    a.percent = percentOf(a.target, a.maximum);
  }
  a.retry = true;
  return read;
}

// `percent` keeps the requested value. With no earlier report the result is false, as there is
// nothing to return the control to.
bool failRequest(Adjustment& a) {
  a.pending = false;
  a.retry = true;
  a.outcome = Outcome::kFailed;
  return a.known && a.actualMaximum > 0;
}

FeedbackView viewOf(const Adjustment& a) {
  return {.outcome = a.outcome, .percent = a.percent, .pending = a.pending, .retry = a.retry};
}

// ---- a monitor's records -------------------------------------------------------

Adjustment& MonitorControl::adjustmentFor(uint8_t code) { return feedback[code]; }

uint64_t MonitorControl::beginAdjustment(uint8_t code, int target, int maximum) {
  CHECK_ON_SEQUENCE(sequenceChecker_);
  return beginRequest(adjustmentFor(code), target, maximum);
}

// Looks the record up with find, so a late callback doesn't create one again after it was
// discarded. Null means the callback must change nothing.
MonitorControl* MonitorControl::latestWrite(const Ticket& ticket, const std::shared_ptr<display::DDC>& channel,
                                            uint8_t code, uint64_t revision) {
  MonitorControl* live = MonitorControl::live(ticket);
  if (!live || live->ddc != channel) return nullptr;
  auto it = live->feedback.find(code);
  return it != live->feedback.end() && it->second.revision == revision ? live : nullptr;
}

void MonitorControl::writeAdjustment(uint8_t code, int target, int maximum) {
  CHECK_ON_SEQUENCE(sequenceChecker_);
  if (!ddc || maximum <= 0) return;
  uint64_t revision = beginAdjustment(code, target, maximum);
  std::shared_ptr<display::DDC> channel = ddc;
  Ticket from = ticket();
  // Copied only after beginAdjustment has replaced the signal, so that the task listens to this
  // request's signal and the next request can stop it.
  base::CancelSignal cancel = *feedback[code].cancel;
  base::ResultSlot<display::WriteResult> result = channel->setAsync(code, target);
  auto post = env_.post;

  // Both callbacks apply only while the request is still the latest one for
  // the same channel and generation.
  auto written = [post, from, channel, code, revision, target, maximum](const display::WriteResult& r) {
    // A write the monitor did not take: refused, or the monitor is gone,
    // which a read tells apart (on this background task).
    const bool sent =
        !r.err.is(display::kErrSuperseded) && !r.err.is(display::kErrChannelClosed) && !r.err.is(display::kErrNoRange);
    // The extra read is made only when the write failed for a reason that may lie with the
    // monitor. If the read succeeds, the monitor is there and refused the value; if it fails too,
    // the control is lost.
    const bool lost = r.err.failed() && sent && !channel->get(code).ok;
    post([from, channel, code, revision, target, maximum, lost, err = r.err] {
      MonitorControl* live = latestWrite(from, channel, code, revision);
      if (!live) return;
      if (lost) {
        live->lose();
        return;
      }
      Adjustment& a = live->feedback[code];
      if (err.failed()) {
        a.error = err.message();
        live->failAdjustment(code);
        return;
      }
      // The request stays pending here; the read-back settles it.
      a.outcome = Outcome::kSent;
      a.percent = percentOf(target, maximum);
    });
  };
  auto finished = [post, from, channel, code, revision](const display::VCPValue& v) {
    post([from, channel, code, revision, v] {
      MonitorControl* live = latestWrite(from, channel, code, revision);
      if (!live) return;
      live->finishAdjustmentRead(code, deviceInt(v.current), deviceInt(v.maximum), v.ok);
    });
  };
  env_.start([result, cancel, channel, code, written, finished] {
    runAdjustmentIO(
        result, cancel, [&] { return channel->get(code); }, written, finished);
  });
}

// Brightness and volume are kept as percents, which needs a maximum above zero; the other controls
// keep the raw value with its maximum.
void MonitorControl::showActual(uint8_t code, int value, int maximum) {
  CHECK_ON_SEQUENCE(sequenceChecker_);
  if (code == kBrightness) {
    brightness = percentOf(value, maximum);
  } else if (code == kVolume) {
    volume = percentOf(value, maximum);
  } else {
    for (Control& c : controls) {
      if (c.code != code) continue;
      c.value = value;
      c.max = maximum;
    }
  }
}

void MonitorControl::finishAdjustmentRead(uint8_t code, int value, int maximum, bool ok) {
  CHECK_ON_SEQUENCE(sequenceChecker_);
  auto it = feedback.find(code);
  if (it == feedback.end()) return;
  // Past this line the reading is good, even if it differs from the target, so the control moves
  // to the device's value.
  if (!confirmRequest(it->second, value, maximum, ok)) return;
  maxima[code] = maximum;
  showActual(code, value, maximum);
}

void MonitorControl::failAdjustment(uint8_t code) {
  CHECK_ON_SEQUENCE(sequenceChecker_);
  auto it = feedback.find(code);
  if (it == feedback.end()) return;
  // Puts the control back to the last reported value, so it does not stay at one the device never
  // took.
  if (failRequest(it->second)) showActual(code, it->second.actual, it->second.actualMaximum);
}

void MonitorControl::observeActual(uint8_t code, int value, int maximum) {
  CHECK_ON_SEQUENCE(sequenceChecker_);
  // Tested before adjustmentFor, which would otherwise create an empty record and make
  // rememberActual believe there is one.
  if (maximum < 1) return;
  observeReport(adjustmentFor(code), value, maximum);
}

// Seeds a record from the percent on show, so that a first request that fails has a value to go
// back to. 40 percent of 255 is stored as 102. An existing record is left alone.
void MonitorControl::rememberActual(uint8_t code, int maximum, double percent) {
  CHECK_ON_SEQUENCE(sequenceChecker_);
  if (maximum <= 0 || feedback.contains(code)) return;
  observeActual(code, deviceOf(percent, maximum), maximum);
}

// The device is read before the write, because its maximum may have changed: a target of 30 of 50
// is sent as 60 if the maximum is now 100.
void MonitorControl::retry(uint8_t code) {
  CHECK_ON_SEQUENCE(sequenceChecker_);
  auto it = feedback.find(code);
  if (it == feedback.end() || it->second.pending || !it->second.retry) return;
  if (code == kBrightness && backlit) {
    ++refreshes_;
    writeBacklight(it->second.target);
    return;
  }
  if (!ddc) return;
  int target = it->second.target;
  int maximum = it->second.maximum;
  ++refreshes_;
  // Marks the record pending for the length of the read, so a second press does nothing, and gives
  // the posted reading a revision to be checked against.
  uint64_t revision = beginAdjustment(code, target, maximum);
  std::shared_ptr<display::DDC> channel = ddc;
  Ticket from = ticket();
  auto post = env_.post;
  env_.start([post, channel, code, target, maximum, revision, from] {
    display::VCPValue v = channel->get(code);
    post([channel, code, target, maximum, revision, from, v] {
      MonitorControl* live = latestWrite(from, channel, code, revision);
      if (!live) return;
      int newMaximum = deviceInt(v.maximum);
      auto [rescaled, valid] = rescaleRetryTarget(target, maximum, newMaximum);
      if (!v.ok || !valid) {
        live->failAdjustment(code);
        return;
      }
      // The record is still pending, so this stores the report without changing the outcome.
      live->observeActual(code, deviceInt(v.current), newMaximum);
      live->maxima[code] = newMaximum;
      // Shows the rescaled target rather than the current reading, as that is what is about to be
      // written.
      if (newMaximum > 0) live->showActual(code, rescaled, newMaximum);
      ++live->refreshes_;
      // Begins a request of its own, whose revision replaces that of the read.
      live->writeAdjustment(code, rescaled, newMaximum);
    });
  });
}

// Erasing alone would not stop the task, which has its own copy of the signal.
void MonitorControl::discardAdjustment(uint8_t code) {
  CHECK_ON_SEQUENCE(sequenceChecker_);
  auto it = feedback.find(code);
  if (it == feedback.end()) return;
  if (it->second.cancel) it->second.cancel->cancel();
  it->second.cancel.reset();
  feedback.erase(it);
}

// Takes the first record each time, since each discard erases the one it was given.
void MonitorControl::discardAdjustments() {
  CHECK_ON_SEQUENCE(sequenceChecker_);
  while (!feedback.empty()) discardAdjustment(feedback.begin()->first);
}

bool MonitorControl::adjustmentsPending() const {
  CHECK_ON_SEQUENCE(sequenceChecker_);
  for (const auto& [code, a] : feedback)
    if (a.pending) return true;
  return false;
}

FeedbackView MonitorControl::feedbackOf(uint8_t code) const {
  CHECK_ON_SEQUENCE(sequenceChecker_);
  auto it = feedback.find(code);
  return it == feedback.end() ? FeedbackView{} : viewOf(it->second);
}

}  // namespace app

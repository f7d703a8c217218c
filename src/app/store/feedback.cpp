// Adjustment feedback: one record per VCP code follows a request from the
// write to the read-back. Everything here but runAdjustmentIO runs on the
// main thread.
#include "app/store/feedback.h"

#include <cmath>
#include <limits>

#include "app/store/store.h"

namespace app {

// The caller must rule out a zero maximum. Working in double keeps the fraction: 1 of 3 gives
// 33.33, not 33.
double percentOf(int64_t value, int64_t maximum) {
  return static_cast<double>(value) * 100 / static_cast<double>(maximum);
}

int roundHalfAway(double value) { return static_cast<int>(std::round(value)); }

int deviceInt(int64_t value) {
  if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (value < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(value);
}

// Keeps the proportion: 50 of 100 moved to a maximum of 255 is 127.5, returned as 128. Since the
// target may not exceed the old maximum, the result cannot exceed the new one.
std::pair<int, bool> rescaleRetryTarget(int target, int oldMaximum, int newMaximum) {
  if (oldMaximum < 1 || newMaximum < 1 || newMaximum > 65535 || target < 0 || target > oldMaximum) return {0, false};
  return {roundHalfAway(static_cast<double>(target) * newMaximum / oldMaximum), true};
}

void runAdjustmentIO(const base::ResultSlot<display::WriteResult>& result, const base::CancelSignal& cancel,
                     const std::function<display::VCPValue()>& read,
                     const std::function<void(const display::WriteResult&)>& written,
                     const std::function<void(const display::VCPValue&)>& finished) {
  std::optional<display::WriteResult> outcome = result.receive(cancel);
  // The signal is checked again after each wait, because a result can arrive just as a newer
  // request cancels this one.
  if (!outcome || cancel.cancelled()) return;
  // Reported before the failure test, so a failed write reaches the store too; only the read-back
  // is skipped for it.
  written(*outcome);
  if (outcome->err.failed()) return;
  // sleepFor wakes at once when the signal fires.
  if (!cancel.sleepFor(kReadBackDelay) || cancel.cancelled()) return;
  display::VCPValue v = read();
  if (cancel.cancelled()) return;
  finished(v);
}

// ---- the store's records -----------------------------------------------------

Adjustment& Store::adjustmentFor(MonitorState& st, uint8_t code) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  // Creates an empty record on first use. Code that must not create one looks it up with find
  // instead.
  return st.feedback[code];
}

// Replaces any earlier request for this control: its task is cancelled, and the raised revision
// makes callbacks it has already posted fail latestWrite. `actual` is left alone, as
// failAdjustment may need it.
uint64_t Store::beginAdjustment(MonitorState& st, uint8_t code, int target, int maximum) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  Adjustment& a = adjustmentFor(st, code);
  if (a.cancel) a.cancel->cancel();
  a.cancel = base::CancelSignal();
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

// Returns the state only if it still exists, still uses the same channel and has this revision as
// its latest request. Otherwise null, and the callback must change nothing.
MonitorState* Store::latestWrite(const Ticket& ticket, const std::shared_ptr<display::DDC>& channel, uint8_t code,
                                 uint64_t revision) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  MonitorState* st = stateFor(ticket);
  if (!st || st->ddc != channel) return nullptr;
  auto it = st->feedback.find(code);
  return it != st->feedback.end() && it->second.revision == revision ? st : nullptr;
}

void Store::writeAdjustment(MonitorState& st, uint8_t code, int target, int maximum) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  if (!st.ddc || maximum <= 0) return;
  // Comes before the signal is copied below, because beginAdjustment creates it.
  uint64_t revision = beginAdjustment(st, code, target, maximum);
  std::shared_ptr<display::DDC> channel = st.ddc;
  Ticket ticket = ticketOf(st);
  base::CancelSignal cancel = *st.feedback[code].cancel;
  base::ResultSlot<display::WriteResult> result = channel->setAsync(code, target);

  // Both callbacks apply only while the request is still the latest one for
  // the same channel and monitor state.
  auto written = [this, ticket, channel, code, revision, target, maximum](const display::WriteResult& r) {
    // `written` runs on the background task, so it only posts; the records are touched on the main
    // thread alone.
    post([this, ticket, channel, code, revision, target, maximum, err = r.err] {
      MonitorState* live = latestWrite(ticket, channel, code, revision);
      if (!live) return;
      auto& feedback = live->feedback;
      if (err.failed()) {
        // Stored before failAdjustment, which sets the outcome but leaves the text as it is.
        feedback[code].error = err.message();
        failAdjustment(*live, code);
        return;
      }
      feedback[code].outcome = Outcome::kSent;
      feedback[code].percent = percentOf(target, maximum);
    });
  };
  auto finished = [this, ticket, channel, code, revision](const display::VCPValue& v) {
    post([this, ticket, channel, code, revision, v] {
      MonitorState* live = latestWrite(ticket, channel, code, revision);
      if (!live) return;
      finishAdjustmentRead(*live, code, deviceInt(v.current), deviceInt(v.maximum), v.ok);
    });
  };
  env.background.start([result, cancel, channel, code, written, finished] {
    runAdjustmentIO(
        result, cancel, [&] { return channel->get(code); }, written, finished);
  });
}

// Moves the control on the panel to a raw device value without writing to the device. Brightness
// and volume are kept as percents, the picture controls as raw values with their maximum.
void Store::showActual(MonitorState& st, uint8_t code, int value, int maximum) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  if (code == kBrightness) {
    st.brightness = percentOf(value, maximum);
  } else if (code == kVolume) {
    st.volume = percentOf(value, maximum);
    // The volume on show is the selected monitor's.
    if (&st == &shown()) lan.volume = st.volume;
  } else {
    for (Control& c : st.controls) {
      if (c.code != code) continue;
      c.value = value;
      c.max = maximum;
    }
  }
}

// Settles a request by its read-back. Asked for 80 of 100 and read 75, the outcome is kDiffers at
// 75 percent with a retry offered; `target` stays 80, so the retry asks for 80 again.
void Store::finishAdjustmentRead(MonitorState& st, uint8_t code, int value, int maximum, bool ok) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  auto& feedback = st.feedback;
  auto it = feedback.find(code);
  if (it == feedback.end()) return;
  it->second.pending = false;
  if (ok && maximum > 0) {
    observeActual(st, code, value, maximum);
    st.maxima[code] = maximum;
    showActual(st, code, value, maximum);
    Adjustment& a = feedback[code];
    // The maximum must match as well: 50 of 100 and 50 of 255 are different levels.
    if (value == a.target && maximum == a.maximum) {
      a.outcome = Outcome::kApplied;
      a.retry = false;
      return;
    }
    a.outcome = Outcome::kDiffers;
    a.percent = percentOf(value, maximum);
  } else {
    // With no usable reading, the control goes on showing the requested value and the percent
    // names the target.
    Adjustment& a = it->second;
    a.outcome = Outcome::kUnconfirmed;
    a.percent = percentOf(a.target, a.maximum);
  }
  feedback[code].retry = true;
}

void Store::failAdjustment(MonitorState& st, uint8_t code) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  auto it = st.feedback.find(code);
  if (it == st.feedback.end()) return;
  Adjustment& a = it->second;
  a.pending = false;
  a.retry = true;
  a.outcome = Outcome::kFailed;
  // Takes the control back to the last value the device reported. Without such a report it stays
  // where the user put it.
  if (a.known && a.actualMaximum > 0) showActual(st, code, a.actual, a.actualMaximum);
}

void Store::observeActual(MonitorState& st, uint8_t code, int value, int maximum) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  if (maximum < 1) return;
  Adjustment& a = adjustmentFor(st, code);
  a.actual = value;
  a.actualMaximum = maximum;
  a.known = true;
  // Zero means no request has set a maximum yet, so the reported one is taken.
  if (a.maximum == 0) a.maximum = maximum;
  // A reading changes the outcome only when it contradicts a settled request. While one is pending
  // its own read-back decides, and with kNone there is nothing to compare. So a value changed at
  // the monitor after kApplied turns up as kDiffers.
  if (a.pending || a.outcome == Outcome::kNone || (value == a.target && maximum == a.maximum)) return;
  a.outcome = Outcome::kDiffers;
  a.percent = percentOf(value, maximum);
  a.retry = true;
}

void Store::rememberActual(MonitorState& st, uint8_t code, int maximum, double percent) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  // Once a record exists, the shown percent may be a request the device has not confirmed, so it
  // must not pass for a reading. Before that, 40 percent of 255 is recorded as 102.
  if (maximum <= 0 || st.feedback.contains(code)) return;
  observeActual(st, code, roundHalfAway(percent * maximum / 100), maximum);
}

void Store::retryControl(uint8_t code) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  retryControl(shown(), code);
}

// Reads the control before writing, since its maximum may have changed. A target of 40 out of 80
// is written as 50 if the monitor now reports 100.
void Store::retryControl(MonitorState& st, uint8_t code) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  auto it = st.feedback.find(code);
  if (it == st.feedback.end() || it->second.pending || !it->second.retry) return;
  if (code == kVolume && lan.link && lan.lanVolume && &st == &shown()) {
    // On the LAN the record's maximum is 100, so the raw target is also the percent.
    setVolume(it->second.target);
    return;
  }
  if (!st.ddc) return;
  int target = it->second.target;
  int maximum = it->second.maximum;
  ++refreshGeneration;
  // Marks the record pending for the read as well, which blocks a second retry and a refresh
  // meanwhile.
  uint64_t revision = beginAdjustment(st, code, target, maximum);
  std::shared_ptr<display::DDC> channel = st.ddc;
  Ticket ticket = ticketOf(st);
  env.background.start([this, channel, code, target, maximum, revision, ticket] {
    display::VCPValue v = channel->get(code);
    post([this, channel, code, target, maximum, revision, ticket, v] {
      MonitorState* live = latestWrite(ticket, channel, code, revision);
      if (!live) return;
      int newMaximum = deviceInt(v.maximum);
      auto [rescaled, valid] = rescaleRetryTarget(target, maximum, newMaximum);
      if (!v.ok || !valid) {
        failAdjustment(*live, code);
        return;
      }
      observeActual(*live, code, deviceInt(v.current), newMaximum);
      live->maxima[code] = newMaximum;
      // Shows the rescaled target, not the value just read, so the slider stays on what was asked.
      if (newMaximum > 0) showActual(*live, code, rescaled, newMaximum);
      ++refreshGeneration;
      // Begins a request of its own with a new revision; the one used for the read ends here.
      writeAdjustment(*live, code, rescaled, newMaximum);
    });
  });
}

void Store::finishLANAdjustment(int reading, bool failed) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  MonitorState& st = shown();
  if (!st.feedback.contains(kVolume)) return;
  // Recorded first, so that on failure failAdjustment returns the slider to where the chase
  // stopped: at 37 on the way to 50, it shows 37.
  observeActual(st, kVolume, reading, 100);
  if (failed) {
    failAdjustment(st, kVolume);
  } else {
    finishAdjustmentRead(st, kVolume, reading, 100, true);
  }
}

// `code` is passed by value because discardAdjustments hands over the key of the very entry erased
// here.
void Store::discardAdjustment(MonitorState& st, uint8_t code) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  auto it = st.feedback.find(code);
  if (it == st.feedback.end()) return;
  if (it->second.cancel) it->second.cancel->cancel();
  it->second.cancel.reset();
  st.feedback.erase(it);
}

void Store::discardAdjustments(MonitorState& st) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  while (!st.feedback.empty()) discardAdjustment(st, st.feedback.begin()->first);
}

bool Store::adjustmentsPending() const {
  CHECK_ON_SEQUENCE(sequenceChecker);
  for (const auto& [identity, st] : states)
    if (adjustmentsPending(st)) return true;
  // `blank` is not among `states`, so its records are checked separately.
  return adjustmentsPending(blank);
}

bool Store::adjustmentsPending(const MonitorState& st) const {
  CHECK_ON_SEQUENCE(sequenceChecker);
  for (const auto& [code, a] : st.feedback)
    if (a.pending) return true;
  return false;
}

FeedbackView Store::controlFeedback(uint8_t code) const {
  CHECK_ON_SEQUENCE(sequenceChecker);
  return controlFeedback(shown(), code);
}

FeedbackView Store::controlFeedback(const MonitorState& st, uint8_t code) const {
  CHECK_ON_SEQUENCE(sequenceChecker);
  const auto& feedback = st.feedback;
  auto it = feedback.find(code);
  // A control without a record gives the default view: kNone, nothing pending, no retry.
  if (it == feedback.end()) return {};
  const Adjustment& a = it->second;
  return {.outcome = a.outcome, .percent = a.percent, .pending = a.pending, .retry = a.retry};
}

}  // namespace app

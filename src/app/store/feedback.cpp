// Adjustment feedback: one record per VCP code follows a request from the
// write to the read-back. Everything here but runAdjustmentIO runs on the
// main thread.
#include "app/store/feedback.h"

#include <cmath>
#include <limits>

#include "app/store/store.h"
#include "base/strings.h"

namespace app {

std::string adjustingLabel(double percent) { return base::sprintf("正在调整 · 目标 %.0f%%", percent); }
std::string sentLabel(double percent) { return base::sprintf("已发送 · 目标 %.0f%% · 待读回确认", percent); }
std::string unconfirmedLabel(double percent) { return base::sprintf("已发送 · 目标 %.0f%% · 未能读回确认", percent); }
std::string differsLabel(double percent) { return base::sprintf("设备返回 %.0f%%", percent); }

double percentOf(int64_t value, int64_t maximum) {
  return static_cast<double>(value) * 100 / static_cast<double>(maximum);
}

int roundHalfAway(double value) { return static_cast<int>(std::round(value)); }

int deviceInt(int64_t value) {
  if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (value < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(value);
}

std::pair<int, bool> rescaleRetryTarget(int target, int oldMaximum, int newMaximum) {
  if (oldMaximum < 1 || newMaximum < 1 || newMaximum > 65535 || target < 0 || target > oldMaximum) return {0, false};
  return {roundHalfAway(static_cast<double>(target) * newMaximum / oldMaximum), true};
}

void runAdjustmentIO(const base::ResultSlot<display::WriteResult>& result, const base::CancelSignal& cancel,
                     const std::function<display::VCPValue()>& read,
                     const std::function<void(const display::WriteResult&)>& written,
                     const std::function<void(const display::VCPValue&)>& finished) {
  std::optional<display::WriteResult> outcome = result.receive(cancel);
  if (!outcome || cancel.cancelled()) return;
  written(*outcome);
  if (outcome->err.failed()) return;
  // sleepFor wakes at once when the signal fires.
  if (!cancel.sleepFor(kReadBackDelay) || cancel.cancelled()) return;
  display::VCPValue v = read();
  if (cancel.cancelled()) return;
  finished(v);
}

// ---- the store's records -----------------------------------------------------

Adjustment& Store::adjustmentFor(uint8_t code) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  return feedback[code];
}

uint64_t Store::beginAdjustment(uint8_t code, int target, int maximum) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  Adjustment& a = adjustmentFor(code);
  if (a.cancel) a.cancel->cancel();
  a.cancel = base::CancelSignal();
  ++a.revision;
  a.target = target;
  a.maximum = maximum;
  a.label = adjustingLabel(percentOf(target, maximum));
  a.pending = true;
  a.retry = false;
  a.error.clear();
  return a.revision;
}

void Store::writeAdjustment(uint8_t code, int target, int maximum) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  if (!shown().ddc || maximum <= 0) return;
  uint64_t revision = beginAdjustment(code, target, maximum);
  std::shared_ptr<display::DDC> channel = shown().ddc;
  uint64_t gen = generation;
  std::string identity = monitor.id();
  base::CancelSignal cancel = *feedback[code].cancel;
  base::ResultSlot<display::WriteResult> result = channel->setAsync(code, target);

  // Both callbacks apply only while the request is still the latest one for
  // the same channel and monitor.
  auto stillLatest = [this, channel, code, revision, gen, identity] {
    return shown().ddc == channel && adjustmentCurrent(code, revision, gen, identity);
  };
  auto written = [this, stillLatest, code, target, maximum](const display::WriteResult& r) {
    post([this, stillLatest, code, target, maximum, err = r.err] {
      if (!stillLatest()) return;
      if (err.failed()) {
        feedback[code].error = err.message();
        failAdjustment(code);
        return;
      }
      feedback[code].label = sentLabel(percentOf(target, maximum));
    });
  };
  auto finished = [this, stillLatest, code](const display::VCPValue& v) {
    post([this, stillLatest, code, v] {
      if (!stillLatest()) return;
      finishAdjustmentRead(code, deviceInt(v.current), deviceInt(v.maximum), v.ok);
    });
  };
  env.background.start([result, cancel, channel, code, written, finished] {
    runAdjustmentIO(
        result, cancel, [&] { return channel->get(code); }, written, finished);
  });
}

bool Store::adjustmentCurrent(uint8_t code, uint64_t revision, uint64_t capturedGeneration,
                              std::string_view identity) const {
  CHECK_ON_SEQUENCE(sequenceChecker);
  if (!matches(capturedGeneration, identity)) return false;
  auto it = feedback.find(code);
  return it != feedback.end() && it->second.revision == revision;
}

void Store::showActual(uint8_t code, int value, int maximum) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  if (code == kBrightness) {
    shown().brightness = percentOf(value, maximum);
  } else if (code == kVolume) {
    volume = percentOf(value, maximum);
  } else {
    for (Control& c : shown().controls) {
      if (c.code != code) continue;
      c.value = value;
      c.max = maximum;
    }
  }
}

void Store::finishAdjustmentRead(uint8_t code, int value, int maximum, bool ok) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  auto it = feedback.find(code);
  if (it == feedback.end()) return;
  it->second.pending = false;
  if (ok && maximum > 0) {
    observeActual(code, value, maximum);
    shown().maxima[code] = maximum;
    showActual(code, value, maximum);
    Adjustment& a = feedback[code];
    if (value == a.target && maximum == a.maximum) {
      a.label = kAppliedLabel;
      a.retry = false;
      return;
    }
    a.label = differsLabel(percentOf(value, maximum));
  } else {
    Adjustment& a = it->second;
    a.label = unconfirmedLabel(percentOf(a.target, a.maximum));
  }
  feedback[code].retry = true;
}

void Store::failAdjustment(uint8_t code) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  auto it = feedback.find(code);
  if (it == feedback.end()) return;
  Adjustment& a = it->second;
  a.pending = false;
  a.retry = true;
  a.label = kFailedLabel;
  if (a.known && a.actualMaximum > 0) showActual(code, a.actual, a.actualMaximum);
}

void Store::observeActual(uint8_t code, int value, int maximum) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  if (maximum < 1) return;
  Adjustment& a = adjustmentFor(code);
  a.actual = value;
  a.actualMaximum = maximum;
  a.known = true;
  if (a.maximum == 0) a.maximum = maximum;
  if (a.pending || a.label.empty() || (value == a.target && maximum == a.maximum)) return;
  a.label = differsLabel(percentOf(value, maximum));
  a.retry = true;
}

void Store::rememberActual(uint8_t code, int maximum, double percent) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  if (maximum <= 0 || feedback.contains(code)) return;
  observeActual(code, roundHalfAway(percent * maximum / 100), maximum);
}

void Store::retryControl(uint8_t code) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  auto it = feedback.find(code);
  if (it == feedback.end() || it->second.pending || !it->second.retry) return;
  if (code == kVolume && link && lanVolume) {
    setVolume(it->second.target);
    return;
  }
  if (!shown().ddc) return;
  int target = it->second.target;
  int maximum = it->second.maximum;
  ++refreshGeneration;
  uint64_t revision = beginAdjustment(code, target, maximum);
  std::shared_ptr<display::DDC> channel = shown().ddc;
  uint64_t gen = generation;
  std::string identity = monitor.id();
  env.background.start([this, channel, code, target, maximum, revision, gen, identity] {
    display::VCPValue v = channel->get(code);
    post([this, channel, code, target, maximum, revision, gen, identity, v] {
      if (shown().ddc != channel || !adjustmentCurrent(code, revision, gen, identity)) return;
      int newMaximum = deviceInt(v.maximum);
      auto [rescaled, valid] = rescaleRetryTarget(target, maximum, newMaximum);
      if (!v.ok || !valid) {
        failAdjustment(code);
        return;
      }
      observeActual(code, deviceInt(v.current), newMaximum);
      shown().maxima[code] = newMaximum;
      if (newMaximum > 0) showActual(code, rescaled, newMaximum);
      ++refreshGeneration;
      writeAdjustment(code, rescaled, newMaximum);
    });
  });
}

void Store::finishLANAdjustment(int reading, bool failed) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  if (!feedback.contains(kVolume)) return;
  observeActual(kVolume, reading, 100);
  if (failed) {
    failAdjustment(kVolume);
  } else {
    finishAdjustmentRead(kVolume, reading, 100, true);
  }
}

void Store::discardAdjustment(uint8_t code) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  auto it = feedback.find(code);
  if (it == feedback.end()) return;
  if (it->second.cancel) it->second.cancel->cancel();
  it->second.cancel.reset();
  feedback.erase(it);
}

void Store::discardAdjustments() {
  CHECK_ON_SEQUENCE(sequenceChecker);
  while (!feedback.empty()) discardAdjustment(feedback.begin()->first);
  feedback.clear();
}

bool Store::adjustmentsPending() const {
  CHECK_ON_SEQUENCE(sequenceChecker);
  for (const auto& [code, a] : feedback)
    if (a.pending) return true;
  return false;
}

FeedbackView Store::controlFeedback(uint8_t code) const {
  CHECK_ON_SEQUENCE(sequenceChecker);
  auto it = feedback.find(code);
  if (it == feedback.end()) return {};
  return {it->second.label, it->second.pending, it->second.retry};
}

}  // namespace app

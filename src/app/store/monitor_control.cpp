// A monitor's control: its tickets, probing and refreshing its DDC/CI
// channel, and turning the user's changes into adjustments. The channel is
// opened, read and closed only on background tasks.
#include "app/store/monitor_control.h"

#include <algorithm>

namespace app {

namespace {

bool contains(const std::vector<uint8_t>& codes, uint8_t code) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

}  // namespace

MonitorControl::MonitorControl(display::Monitor shown, ControlEnv env, SoftwareSettings dimming)
    : monitor(std::move(shown)), software(dimming), env_(std::move(env)) {}

// ---- tickets and life ---------------------------------------------------------

Ticket MonitorControl::ticket() { return {.control = weak_from_this(), .generation = generation_}; }

MonitorControl* MonitorControl::live(const Ticket& ticket) {
  std::shared_ptr<MonitorControl> control = ticket.control.lock();
  // The store holds every live control: the pointer outlives this call.
  return control && control->generation_ == ticket.generation ? control.get() : nullptr;
}

void MonitorControl::closeChannel(std::shared_ptr<display::DDC> channel) const {
  CHECK_ON_SEQUENCE(sequenceChecker_);
  if (!channel) return;
  env_.start([channel = std::move(channel)] { channel->close(); });
}

void MonitorControl::end() {
  CHECK_ON_SEQUENCE(sequenceChecker_);
  discardAdjustments();
  if (ddc) closeChannel(std::move(ddc));
  ddc.reset();
  if (retryAt) {
    retryAt.reset();
    if (env_.retryChanged) env_.retryChanged();
  }
}

void MonitorControl::startOver() {
  CHECK_ON_SEQUENCE(sequenceChecker_);
  end();
  ++generation_;
  ++refreshes_;
  probed = false;
  probingDDC = false;
  ddcError.clear();
  failedProbes = 0;
  brightness = 0;
  hasBrightness = false;
  backlit = false;  // the backlight found stays: it is taken again after the probe
  ddcInputs.clear();
  ddcVolume = false;
  volume = 0;
  input = 0;
  controls.clear();
  maxima.clear();
  feedback.clear();
  // The input switch on its way still ends: a command waits for it.
}

// ---- reading the monitor ------------------------------------------------------

void MonitorControl::probe() {
  CHECK_ON_SEQUENCE(sequenceChecker_);
  if (probingDDC) return;
  probingDDC = true;
  if (ddc) closeChannel(std::move(ddc));
  ddc.reset();
  if (retryAt) {
    retryAt.reset();
    if (env_.retryChanged) env_.retryChanged();
  }
  display::Monitor target = monitor;
  Ticket from = ticket();
  ChannelOpener open = env_.openDDC;
  auto post = env_.post;
  auto start = env_.start;
  env_.start([target, from, open, post, start] {
    base::Result<std::shared_ptr<display::DDC>> opened = open(target);
    std::shared_ptr<display::DDC> channel;
    DDCReading reading;
    // A monitor without DDC/CI just has no hardware controls: no notice.
    if (opened) {
      channel = *opened;
      reading = readDDC(*channel, Pass::kProbe);
    } else {
      reading.openError = opened.error().message();
    }
    bool delivered = post([channel, from, start, reading = std::move(reading)]() mutable {
      if (MonitorControl* live = MonitorControl::live(from)) {
        live->finishProbe(std::move(channel), std::move(reading));
      } else if (channel) {
        // Stale: nobody else will close it, and never here.
        start([channel = std::move(channel)] { channel->close(); });
      }
    });
    // Refused by a main loop that has stopped: nobody else will close it.
    if (!delivered && channel) channel->close();
  });
}

DDCReading MonitorControl::readDDC(display::DDC& channel, Pass pass) {
  DDCReading reading;
  std::vector<uint8_t> codes(std::begin(kBasicCodes), std::end(kBasicCodes));
  if (pass != Pass::kBasic) {
    for (const PictureControl& row : kPictureControls)
      if (!contains(codes, row.code)) codes.push_back(row.code);
    // An open channel already holds what its string listed.
    std::vector<int64_t> listed = channel.inputs();
    if (pass == Pass::kProbe) {
      display::VCPCapabilities caps = display::parseCapabilities(channel.capabilities());
      auto it = caps.find(kInput);
      listed = it == caps.end() ? std::vector<int64_t>{} : it->second;
    }
    for (int64_t value : listed) reading.inputs.push_back({.id = value, .name = display::inputName(value)});
  }
  for (uint8_t code : codes) {
    display::VCPValue v = channel.get(code);
    if (v.ok && v.maximum > 0) reading.values[code] = {deviceInt(v.current), deviceInt(v.maximum)};
  }
  reading.refreshed = pass == Pass::kBasic;
  return reading;
}

void MonitorControl::finishProbe(std::shared_ptr<display::DDC> channel, DDCReading reading) {
  CHECK_ON_SEQUENCE(sequenceChecker_);
  probingDDC = false;
  probed = true;
  ddc = std::move(channel);
  ddcError = ddc ? std::string() : reading.openError;
  if (ddc) {
    answered = true;
    failedProbes = 0;
  } else {
    ++failedProbes;
    scheduleRetry();
  }
  applyDDC(reading);
  if (env_.probed) env_.probed(*this);
}

void MonitorControl::scheduleRetry() {
  CHECK_ON_SEQUENCE(sequenceChecker_);
  if (ddc || !env_.steady) return;
  const size_t last = std::size(kProbeRetryDelays) - 1;
  const size_t step = std::min(static_cast<size_t>(std::max(failedProbes, 1) - 1), last);
  retryAt = env_.steady() + kProbeRetryDelays[step];
  if (env_.retryChanged) env_.retryChanged();
}

bool MonitorControl::retryIfDue() {
  CHECK_ON_SEQUENCE(sequenceChecker_);
  if (!retryAt || probingDDC || env_.steady() < *retryAt) return false;
  probe();
  return true;
}

void MonitorControl::lose() {
  CHECK_ON_SEQUENCE(sequenceChecker_);
  if (!ddc) return;
  // What was on its way to a monitor that is gone says nothing now.
  discardAdjustments();
  closeChannel(std::move(ddc));
  ddc.reset();
  ++refreshes_;
  ddcError = "display: the monitor stopped answering over DDC/CI";
  applyDDC(DDCReading{});
  ++failedProbes;
  scheduleRetry();
}

void MonitorControl::refresh(bool everyControl) {
  CHECK_ON_SEQUENCE(sequenceChecker_);
  refreshBacklight();
  if (probingDDC) return;
  if (!ddc) {
    // A probe that failed is tried again whenever the monitor is looked at.
    if (probed) probe();
    return;
  }
  if (adjustmentsPending()) return;
  std::shared_ptr<display::DDC> channel = ddc;
  Ticket from = ticket();
  const uint64_t captured = refreshes_;
  auto post = env_.post;
  const Pass pass = everyControl ? Pass::kEveryControl : Pass::kBasic;
  env_.start([channel, from, captured, post, pass] {
    DDCReading reading = readDDC(*channel, pass);
    post([channel, from, captured, reading = std::move(reading)] {
      MonitorControl* live = MonitorControl::live(from);
      // A write since it started makes its values out of date.
      if (!live || live->ddc != channel || live->refreshes_ != captured) return;
      // Silent where it answered before: switched off, or unplugged.
      const bool answeredBefore = std::any_of(std::begin(kBasicCodes), std::end(kBasicCodes), [live](uint8_t code) {
        return live->maxima.contains(code) && !(code == kBrightness && live->backlit);
      });
      if (reading.values.empty() && answeredBefore) {
        live->lose();
        return;
      }
      live->applyDDC(reading);
    });
  });
}

void MonitorControl::applyDDC(const DDCReading& reading) {
  CHECK_ON_SEQUENCE(sequenceChecker_);
  if (ddc) {
    applyDDCValues(reading);
  } else {
    hasBrightness = false;
    backlit = false;
    ddcInputs.clear();
    ddcVolume = false;
    controls.clear();
    maxima.clear();
  }
  applyBacklight();
}

void MonitorControl::applyDDCValues(const DDCReading& reading) {
  CHECK_ON_SEQUENCE(sequenceChecker_);
  hasBrightness = false;
  backlit = false;
  ddcVolume = false;
  for (uint8_t code : kBasicCodes) maxima.erase(code);
  for (const auto& [code, pair] : reading.values) {
    maxima[code] = pair.second;
    observeActual(code, pair.first, pair.second);
  }
  const auto& values = reading.values;
  if (auto it = values.find(kBrightness); it != values.end()) {
    brightness = percentOf(it->second.first, it->second.second);
    hasBrightness = true;
  }
  if (auto it = values.find(kVolume); it != values.end()) {
    ddcVolume = true;
    volume = percentOf(it->second.first, it->second.second);
  }
  if (auto it = values.find(kInput); it != values.end()) input = it->second.first & 0xFF;
  if (reading.refreshed) {
    if (!values.contains(kContrast)) std::erase_if(controls, [](const Control& c) { return c.code == kContrast; });
    for (Control& c : controls)
      if (auto it = values.find(c.code); it != values.end()) c.value = it->second.first;
    return;
  }
  ddcInputs = values.contains(kInput) ? reading.inputs : std::vector<mitv::Source>{};
  controls.clear();
  for (const PictureControl& row : kPictureControls) {
    auto it = values.find(row.code);
    if (it == values.end()) continue;
    controls.push_back(
        {.code = row.code, .name = std::string(row.name), .value = double(it->second.first), .max = it->second.second});
  }
}

// ---- the built-in panel's backlight -------------------------------------------

void MonitorControl::useBacklight(display::Backlight found) {
  CHECK_ON_SEQUENCE(sequenceChecker_);
  backlight = std::move(found);
  backlightLost = false;
  findingBacklight = false;
  applyBacklight();
}

void MonitorControl::applyBacklight() {
  CHECK_ON_SEQUENCE(sequenceChecker_);
  // A panel that answers DDC/CI brightness is driven over it.
  if (hasBrightness && !backlit) return;
  if (!backlight) {
    if (!backlit) return;
    discardAdjustment(kBrightness);
    hasBrightness = false;
    backlit = false;
    maxima.erase(kBrightness);
    return;
  }
  const int highest = backlight.levels.highest();
  hasBrightness = true;
  backlit = true;
  maxima[kBrightness] = highest;
  observeActual(kBrightness, backlight.level, highest);
  // A write on its way keeps the level it asked for on show.
  auto it = feedback.find(kBrightness);
  if (it == feedback.end() || !it->second.pending) brightness = backlight.percent();
}

void MonitorControl::refreshBacklight() {
  CHECK_ON_SEQUENCE(sequenceChecker_);
  if (!backlight && !backlightLost) return;
  auto it = feedback.find(kBrightness);
  if (backlit && it != feedback.end() && it->second.pending) return;
  display::Backlight known = backlight;
  display::Monitor target = monitor;
  Ticket from = ticket();
  const uint64_t captured = refreshes_;
  auto post = env_.post;
  env_.start([known, target, from, captured, post] {
    display::Backlight now;
    bool lost = !known;
    if (known) {
      base::Result<display::Backlight> read = display::readBacklight(known);
      if (read) {
        now = *read;
      } else {
        lost = true;
      }
    }
    // An instance that stopped answering went (a driver reinstalled, the
    // panel switched off): looked for afresh.
    if (lost) now = display::findBacklight(target);
    post([from, captured, now, lost] {
      MonitorControl* live = MonitorControl::live(from);
      // A write since it started makes its level out of date.
      if (!live || live->refreshes_ != captured) return;
      live->useBacklight(now);
      live->backlightLost = lost && !now;
    });
  });
}

MonitorControl* MonitorControl::latestBacklightWrite(const Ticket& ticket, uint64_t revision) {
  MonitorControl* live = MonitorControl::live(ticket);
  if (!live || !live->backlit) return nullptr;
  auto it = live->feedback.find(kBrightness);
  return it != live->feedback.end() && it->second.revision == revision ? live : nullptr;
}

void MonitorControl::writeBacklight(int target) {
  CHECK_ON_SEQUENCE(sequenceChecker_);
  if (!backlit) return;
  const int maximum = backlight.levels.highest();
  const uint64_t revision = beginAdjustment(kBrightness, target, maximum);
  Ticket from = ticket();
  base::CancelSignal cancel = *feedback[kBrightness].cancel;
  display::Backlight panel = backlight;
  const double percent = panel.levels.percent(static_cast<uint8_t>(target));
  auto post = env_.post;
  std::shared_ptr<std::mutex> writes = backlightWrites_;
  env_.start([from, revision, cancel, panel, percent, post, writes] {
    std::optional<base::Result<uint8_t>> set;
    {
      // One write at a time: one overtaken while it waited is not sent.
      std::lock_guard<std::mutex> lock(*writes);
      if (cancel.cancelled()) return;
      set = display::setBacklight(panel, percent);
    }
    const bool ok = static_cast<bool>(*set);
    const int written = ok ? **set : 0;
    const std::string error = ok ? std::string() : set->error().message();
    post([from, revision, ok, written, error] {
      MonitorControl* live = latestBacklightWrite(from, revision);
      if (!live) return;
      Adjustment& a = live->feedback[kBrightness];
      if (!ok) {
        a.error = error;
        live->failAdjustment(kBrightness);
        return;
      }
      // The read-back judges the level written, the nearest to the one asked.
      a.target = written;
      a.outcome = Outcome::kSent;
      a.percent = percentOf(written, a.maximum);
    });
    if (!ok || !cancel.sleepFor(kReadBackDelay) || cancel.cancelled()) return;
    base::Result<display::Backlight> read = display::readBacklight(panel);
    if (cancel.cancelled()) return;
    const int level = read ? read->level : 0;
    const int highest = read ? read->levels.highest() : 0;
    post([from, revision, ok = static_cast<bool>(read), level, highest] {
      MonitorControl* live = latestBacklightWrite(from, revision);
      if (!live) return;
      if (ok) live->backlight.level = static_cast<uint8_t>(level);
      live->finishAdjustmentRead(kBrightness, level, highest, ok);
    });
  });
}

// ---- hardware values ----------------------------------------------------------

void MonitorControl::setBrightness(double percent) {
  CHECK_ON_SEQUENCE(sequenceChecker_);
  if (hasBrightness) setLevel(kBrightness, brightness, percent);
}

void MonitorControl::setVolume(double percent) {
  CHECK_ON_SEQUENCE(sequenceChecker_);
  if (ddcVolume) setLevel(kVolume, volume, percent);
}

void MonitorControl::setLevel(uint8_t code, double& level, double percent) {
  double p = clampValue(percent, 0, 100);
  // Before the first request the level on show is what a failed write
  // falls back to.
  rememberActual(code, maximumOf(code), level);
  level = p;
  setDDC(code, p);
}

void MonitorControl::setDDC(uint8_t code, double percent) {
  CHECK_ON_SEQUENCE(sequenceChecker_);
  ++refreshes_;
  if (code == kBrightness && backlit) {
    writeBacklight(backlight.levels.nearest(clampValue(percent, 0, 100)));
    return;
  }
  if (!ddc) return;
  const int maximum = maximumOf(code);
  if (maximum <= 0) return;
  writeAdjustment(code, deviceOf(percent, maximum), maximum);
}

void MonitorControl::setControl(size_t index, double value) {
  CHECK_ON_SEQUENCE(sequenceChecker_);
  ++refreshes_;
  if (index >= controls.size()) return;
  Control& c = controls[index];
  c.value = value;
  if (!ddc || maximumOf(c.code) <= 0) return;
  writeAdjustment(c.code, roundHalfAway(clampValue(c.value, 0, c.max)), c.max);
}

void MonitorControl::selectInput(int64_t id) {
  CHECK_ON_SEQUENCE(sequenceChecker_);
  if (std::none_of(ddcInputs.begin(), ddcInputs.end(), [id](const mitv::Source& s) { return s.id == id; })) return;
  const int64_t previous = input;
  input = id;
  if (!ddc) return;
  const uint64_t revision = ++inputSwitch.revision;
  inputSwitch.pending = true;
  inputSwitch.error.clear();
  std::shared_ptr<display::DDC> channel = ddc;
  Ticket from = ticket();
  base::ResultSlot<display::WriteResult> result = channel->setAsync(kInput, id);
  base::CancelSignal stopping = env_.stopping;
  auto post = env_.post;
  env_.start([result, stopping, channel, from, revision, post, previous] {
    std::optional<display::WriteResult> written = result.receive(stopping);
    if (!written) return;
    post([channel, from, revision, previous, err = written->err] {
      // The switch's own record ends even after a start-over: a command
      // waits for it. Only a failure on the same channel is worth a notice.
      std::shared_ptr<MonitorControl> owner = from.control.lock();
      if (!owner) return;
      MonitorControl* live = MonitorControl::live(from);
      const bool same = live && live->ddc == channel;
      // A monitor that lists an input may still refuse it: the input on
      // show goes back to the one it stayed on. Its chip stays; it may work
      // another time.
      const bool refused = same && err.failed();
      if (refused && revision == owner->inputSwitch.revision) owner->input = previous;
      owner->finishInputSwitch(revision, err, refused ? "显示器设置失败：" + err.message() : "");
    });
  });
}

void MonitorControl::finishInputSwitch(uint64_t revision, const base::Error& err, const std::string& failureNotice) {
  CHECK_ON_SEQUENCE(sequenceChecker_);
  // A later switch has taken over; this one's result (superseded, most
  // likely) says nothing about it.
  if (revision != inputSwitch.revision) return;
  inputSwitch.pending = false;
  inputSwitch.error = err.failed() ? err.message() : std::string();
  if (err.failed() && !failureNotice.empty()) env_.notify(NoticeKind::kInputSwitch, failureNotice);
}

}  // namespace app

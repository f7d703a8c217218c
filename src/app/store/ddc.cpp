// Hardware controls over DDC/CI: probing every listed monitor, refreshing
// the basic controls and turning the user's changes into adjustments. The
// channel is opened, read and closed only on background tasks.
#include "app/store/store.h"

#include <algorithm>

namespace app {

namespace {

bool contains(const std::vector<uint8_t>& codes, uint8_t code) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

}  // namespace

// Closes on a background task to keep the main thread off the device. Other holders of the pointer
// still have the object, but its channel is closed for them too.
void Store::closeChannel(std::shared_ptr<display::DDC> channel) const {
  CHECK_ON_SEQUENCE(sequenceChecker);
  if (!channel) return;
  env.background.start([channel = std::move(channel)] { channel->close(); });
}

void Store::probeDDC() {
  CHECK_ON_SEQUENCE(sequenceChecker);
  probeDDC(monitor.id());
}

// Starts over on one monitor: the old channel is closed, a new one opened and read in the
// background, and finishProbe takes the result. An unknown identity, or a probe already under way,
// changes nothing.
void Store::probeDDC(const std::string& identity) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  MonitorState* st = stateOf(identity);
  if (!st || st->probingDDC) return;
  st->probingDDC = true;
  if (st->ddc) closeChannel(std::move(st->ddc));
  // With no channel set, replies still due for the old one fail their comparison with `ddc` and
  // are dropped.
  st->ddc.reset();
  // The task gets copies of the monitor, the ticket and the opener, so it needs nothing from `st`,
  // which belongs to the main thread.
  display::Monitor target = st->monitor;
  Ticket ticket = ticketOf(*st);
  ChannelOpener open = env.openDDC;
  env.background.start([this, target, ticket, open] {
    base::Result<std::shared_ptr<display::DDC>> opened = open(target);
    std::shared_ptr<display::DDC> channel;
    DDCReading reading;
    // A monitor without DDC/CI just has no hardware controls: no notice.
    if (opened) {
      channel = *opened;
      reading = readDDC(*channel, true);
    } else {
      reading.openError = opened.error().message();
    }
    // The channel is copied into the callback, not moved, so this task still holds it if the post
    // is refused.
    bool delivered = post([this, channel, ticket, reading = std::move(reading)]() mutable {
      finishProbe(channel, ticket, std::move(reading));
    });
    // Refused by a main loop that has stopped: nobody else will close it.
    if (!delivered && channel) channel->close();
  });
}

// finishProbe sets `probed` even when opening failed, so a monitor without hardware controls is
// not tried again here.
void Store::probeUnprobed() {
  CHECK_ON_SEQUENCE(sequenceChecker);
  for (auto& [identity, st] : states)
    if (!st.probed && !st.probingDDC) probeDDC(identity);
}

// A full reading, done by a probe, adds the picture controls and the input list from the
// capabilities. A short one reads the basic codes alone and sets `refreshed`, which tells
// applyDDCValues to keep the lists it has.
DDCReading Store::readDDC(display::DDC& channel, bool full) {
  DDCReading reading;
  std::vector<uint8_t> codes(std::begin(kBasicCodes), std::end(kBasicCodes));
  if (full) {
    for (const PictureControl& row : kPictureControls)
      if (!contains(codes, row.code)) codes.push_back(row.code);
    display::VCPCapabilities caps = display::parseCapabilities(channel.capabilities());
    if (auto it = caps.find(kInput); it != caps.end()) {
      for (int64_t value : it->second) reading.inputs.push_back({.id = value, .name = display::inputName(value)});
    }
  }
  for (uint8_t code : codes) {
    display::VCPValue v = channel.get(code);
    // A maximum of zero is treated like no answer, because percentOf divides by it.
    if (v.ok && v.maximum > 0) reading.values[code] = {deviceInt(v.current), deviceInt(v.maximum)};
  }
  reading.refreshed = !full;
  return reading;
}

void Store::finishProbe(std::shared_ptr<display::DDC> channel, const Ticket& ticket, DDCReading reading) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  MonitorState* st = stateFor(ticket);
  // The state the probe was started for is gone, so nothing else would take over the new channel;
  // it is closed here.
  if (!st) {
    closeChannel(std::move(channel));
    return;
  }
  st->probingDDC = false;
  st->probed = true;
  // Must come before applyDDC, which decides by `st.ddc` whether to fill in the controls or clear
  // them.
  st->ddc = channel;
  st->ddcError = channel ? std::string() : reading.openError;
  applyDDC(*st, reading);
}

void Store::refreshDDC() {
  CHECK_ON_SEQUENCE(sequenceChecker);
  for (auto& [identity, st] : states) refreshDDC(st);
}

// Skipped while an adjustment is pending, since a reading taken in between could put the old value
// back under the user's hand. The refresh number is captured so that a change made after the start
// is noticed too.
void Store::refreshDDC(MonitorState& st) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  if (adjustmentsPending(st)) return;
  if (!st.ddc || st.probingDDC) return;
  std::shared_ptr<display::DDC> channel = st.ddc;
  Ticket ticket = ticketOf(st);
  uint64_t refresh = refreshGeneration;
  env.background.start([this, channel, ticket, refresh] {
    DDCReading reading = readDDC(*channel, false);
    post([this, channel, ticket, refresh, reading = std::move(reading)]() mutable {
      finishRefresh(channel, ticket, refresh, std::move(reading));
    });
  });
}

void Store::finishRefresh(const std::shared_ptr<display::DDC>& channel, const Ticket& ticket, uint64_t capturedRefresh,
                          DDCReading reading) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  MonitorState* st = stateFor(ticket);
  // Drops the reading if the state is gone, a probe has replaced the channel, or setDDC,
  // setControl or a retry has raised `refreshGeneration` since the read began.
  if (!st || st->ddc != channel || refreshGeneration != capturedRefresh) return;
  applyDDC(*st, reading);
}

void Store::applyDDC(MonitorState& st, const DDCReading& reading) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  if (st.ddc) {
    applyDDCValues(st, reading);
    return;
  }
  st.hasBrightness = false;
  st.ddcInputs.clear();
  st.ddcVolume = false;
  st.controls.clear();
  st.maxima.clear();
  // The volume on show survives the loss of DDC only when the LAN supplies it.
  if (&st == &shown() && !(lan.link && lan.lanVolume)) lan.hasVolume = false;
}

void Store::applyDDCValues(MonitorState& st, const DDCReading& reading) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  // Volume, input and the adjustments' records are the selected monitor's.
  const bool selected = &st == &shown();
  bool overLAN = lan.link && lan.lanVolume;
  st.hasBrightness = false;
  st.ddcVolume = false;
  if (selected && !overLAN) lan.hasVolume = false;
  // A basic control that gave no answer this time is left with no maximum, rather than an outdated
  // one.
  for (uint8_t code : kBasicCodes) st.maxima.erase(code);
  for (const auto& [code, pair] : reading.values) {
    st.maxima[code] = pair.second;
    // With LAN volume on the selected monitor, the volume record counts in the LAN's 0 to 100, so
    // a DDC value on its own scale must not go into it.
    if (!(code == kVolume && overLAN && selected)) observeActual(st, code, pair.first, pair.second);
  }
  const auto& values = reading.values;
  if (auto it = values.find(kBrightness); it != values.end()) {
    // A reading of 30 with a maximum of 50 becomes 60 percent.
    st.brightness = percentOf(it->second.first, it->second.second);
    st.hasBrightness = true;
  }
  if (auto it = values.find(kVolume); it != values.end()) {
    st.ddcVolume = true;
    st.volume = percentOf(it->second.first, it->second.second);
    if (selected && !overLAN && !lan.chasing) {
      lan.volume = percentOf(it->second.first, it->second.second);
      lan.hasVolume = true;
    }
  }
  if (auto it = values.find(kInput); it != values.end()) {
    // Only the low byte names the input: 0x0F11 is taken as 0x11.
    st.input = it->second.first & 0xFF;
    if (selected && !lan.link) lan.input = st.input;
  }
  if (reading.refreshed) {
    // A refresh updates controls already listed and adds none. Contrast is the one it removes when
    // unanswered; the others keep their last value.
    if (!values.contains(kContrast)) std::erase_if(st.controls, [](const Control& c) { return c.code == kContrast; });
    for (Control& c : st.controls)
      if (auto it = values.find(c.code); it != values.end()) c.value = it->second.first;
    return;
  }
  // The inputs named in the capabilities are offered only if the input code itself could be read.
  st.ddcInputs = values.contains(kInput) ? reading.inputs : std::vector<mitv::Source>{};
  st.controls.clear();
  for (const PictureControl& row : kPictureControls) {
    auto it = values.find(row.code);
    if (it == values.end()) continue;
    st.controls.push_back(
        {.code = row.code, .name = std::string(row.name), .value = double(it->second.first), .max = it->second.second});
  }
}

void Store::setBrightness(double percent) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  setBrightness(shown(), percent);
}

void Store::setBrightness(MonitorState& st, double percent) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  if (!st.hasBrightness) return;
  double p = clamp(percent, 0, 100);
  // Records the value shown so far before it is overwritten, so a failed first write has something
  // to return to.
  rememberActual(st, kBrightness, st.maximumOf(kBrightness), st.brightness);
  st.brightness = p;
  setDDC(st, kBrightness, p);
}

void Store::setDDC(uint8_t code, double percent) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  setDDC(shown(), code, percent);
}

void Store::setDDC(MonitorState& st, uint8_t code, double percent) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  // Raised before the early returns, so a refresh already under way is discarded even when nothing
  // gets written.
  ++refreshGeneration;
  double p = clamp(percent, 0, 100);
  if (!st.ddc) return;
  const int maximum = st.maximumOf(code);
  if (maximum <= 0) return;
  // Turns percent into the device's scale: 45 percent of a maximum of 255 is 114.75, written as
  // 115.
  writeAdjustment(st, code, roundHalfAway(p / 100 * maximum), maximum);
}

void Store::setControl(size_t index) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  setControl(shown(), index);
}

// Sends the raw value already held in the control, limited to 0 through its own maximum. An index
// past the end, as after the list has shrunk, is ignored.
void Store::setControl(MonitorState& st, size_t index) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  ++refreshGeneration;
  if (!st.ddc || index >= st.controls.size()) return;
  const Control& c = st.controls[index];
  if (st.maximumOf(c.code) <= 0) return;
  writeAdjustment(st, c.code, roundHalfAway(clamp(c.value, 0, c.max)), c.max);
}

bool Store::hasAnyBrightness(const MonitorState& st) const {
  CHECK_ON_SEQUENCE(sequenceChecker);
  return st.hasBrightness || st.software.enabled;
}

// Moves one monitor and, with linked brightness, sets the others to the same percent rather than
// by the same step. Monitors with neither backlight control nor dimming are passed over.
void Store::moveBrightness(MonitorState& st, double percent) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  const double p = clamp(percent, 0, 100);
  // The backlight where there is one, else the dimming (which keeps to its
  // own lower end).
  auto move = [this](MonitorState& m, double to) {
    if (m.hasBrightness) {
      setBrightness(m, to);
    } else if (m.software.enabled) {
      setSoftBrightness(m, to);
    }
  };
  move(st, p);
  if (!prefs.linkBrightness) return;
  for (auto& [id, other] : states)
    if (&other != &st) move(other, p);
}

void Store::adjustBrightness(double delta) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  // The lead supplies the starting level. A shown monitor with a backlight comes first; without
  // one, another source is sought only under linked brightness: the shown monitor's dimming, then
  // the first listed monitor with either kind. Unlinked, dimming alone leads to the notice.
  MonitorState* lead = shown().hasBrightness ? &shown() : nullptr;
  if (!lead && prefs.linkBrightness) {
    if (hasAnyBrightness(shown())) {
      lead = &shown();
    } else {
      for (const display::Monitor& m : monitors) {
        MonitorState* st = stateOf(m.id());
        if (st && hasAnyBrightness(*st)) {
          lead = st;
          break;
        }
      }
    }
  }
  if (lead) {
    // The sum may leave the range; moveBrightness limits it, so 95 plus 10 gives 100.
    moveBrightness(*lead, effectiveBrightness(*lead) + delta);
  } else {
    notice = "当前显示器未检测到硬件亮度控制，请检查 DDC/CI 开关与连接线。";
  }
  if (redraw) redraw();
}

double Store::effectiveBrightness() const {
  CHECK_ON_SEQUENCE(sequenceChecker);
  return effectiveBrightness(shown());
}

double Store::effectiveBrightness(const MonitorState& st) const {
  CHECK_ON_SEQUENCE(sequenceChecker);
  return st.hasBrightness ? st.brightness : st.software.brightness;
}

}  // namespace app

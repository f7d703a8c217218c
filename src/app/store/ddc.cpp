// Hardware controls over DDC/CI: probing the selected monitor, refreshing
// the basic controls, reporting write errors and turning the user's changes
// into adjustments. The channel is opened, read and closed only on
// background tasks.
#include "app/store/store.h"

#include <algorithm>

namespace app {

namespace {

bool contains(const std::vector<uint8_t>& codes, uint8_t code) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

}  // namespace

void Store::closeChannel(std::shared_ptr<display::DDC> channel) const {
  CHECK_ON_SEQUENCE(sequenceChecker);
  if (!channel) return;
  env.background.start([channel = std::move(channel)] { channel->close(); });
}

void Store::probeDDC() {
  CHECK_ON_SEQUENCE(sequenceChecker);
  if (monitors.empty() || shown().probingDDC) return;
  shown().probingDDC = true;
  if (shown().ddc) closeChannel(std::move(shown().ddc));
  shown().ddc.reset();
  display::Monitor target = monitor;
  uint64_t gen = generation;
  std::string identity = monitor.id();
  ChannelOpener open = env.openDDC;
  env.background.start([this, target, gen, identity, open] {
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
    bool delivered = post([this, channel, gen, identity, reading = std::move(reading)]() mutable {
      finishProbe(channel, gen, identity, std::move(reading));
    });
    // Refused by a main loop that has stopped: nobody else will close it.
    if (!delivered && channel) channel->close();
  });
}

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
    if (v.ok && v.maximum > 0) reading.values[code] = {deviceInt(v.current), deviceInt(v.maximum)};
  }
  reading.refreshed = !full;
  return reading;
}

void Store::finishProbe(std::shared_ptr<display::DDC> channel, uint64_t capturedGeneration, const std::string& identity,
                        DDCReading reading) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  if (!matches(capturedGeneration, identity)) {
    closeChannel(std::move(channel));
    return;
  }
  shown().probingDDC = false;
  shown().ddc = channel;
  shown().ddcError = channel ? std::string() : reading.openError;
  applyDDC(reading);
  if (channel) watchDDCErrors(channel, capturedGeneration, identity);
}

void Store::refreshDDC() {
  CHECK_ON_SEQUENCE(sequenceChecker);
  if (adjustmentsPending()) return;
  if (!shown().ddc || shown().probingDDC) return;
  std::shared_ptr<display::DDC> channel = shown().ddc;
  uint64_t gen = generation;
  std::string identity = monitor.id();
  uint64_t refresh = refreshGeneration;
  env.background.start([this, channel, gen, identity, refresh] {
    DDCReading reading = readDDC(*channel, false);
    post([this, channel, gen, identity, refresh, reading = std::move(reading)]() mutable {
      finishRefresh(channel, gen, identity, refresh, std::move(reading));
    });
  });
}

void Store::finishRefresh(const std::shared_ptr<display::DDC>& channel, uint64_t capturedGeneration,
                          const std::string& identity, uint64_t capturedRefresh, DDCReading reading) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  if (shown().ddc != channel || !matches(capturedGeneration, identity) || refreshGeneration != capturedRefresh) return;
  applyDDC(reading);
}

void Store::applyDDC(const DDCReading& reading) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  if (shown().ddc) {
    applyDDCValues(reading);
    return;
  }
  shown().hasBrightness = false;
  shown().ddcInputs.clear();
  shown().ddcVolume = false;
  shown().controls.clear();
  shown().maxima.clear();
  if (!(link && lanVolume)) hasVolume = false;
}

void Store::applyDDCValues(const DDCReading& reading) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  bool lan = link && lanVolume;
  shown().hasBrightness = false;
  shown().ddcVolume = false;
  if (!lan) hasVolume = false;
  for (uint8_t code : kBasicCodes) shown().maxima.erase(code);
  for (const auto& [code, pair] : reading.values) {
    shown().maxima[code] = pair.second;
    if (!(code == kVolume && lan)) observeActual(code, pair.first, pair.second);
  }
  const auto& values = reading.values;
  if (auto it = values.find(kBrightness); it != values.end()) {
    shown().brightness = percentOf(it->second.first, it->second.second);
    shown().hasBrightness = true;
  }
  if (auto it = values.find(kVolume); it != values.end()) {
    shown().ddcVolume = true;
    if (!lan && !chasing) {
      volume = percentOf(it->second.first, it->second.second);
      hasVolume = true;
    }
  }
  if (auto it = values.find(kInput); it != values.end() && !link) input = it->second.first & 0xFF;
  if (reading.refreshed) {
    if (!values.contains(kContrast))
      std::erase_if(shown().controls, [](const Control& c) { return c.code == kContrast; });
    for (Control& c : shown().controls)
      if (auto it = values.find(c.code); it != values.end()) c.value = it->second.first;
    return;
  }
  shown().ddcInputs = values.contains(kInput) ? reading.inputs : std::vector<mitv::Source>{};
  shown().controls.clear();
  for (const PictureControl& row : kPictureControls) {
    auto it = values.find(row.code);
    if (it == values.end()) continue;
    shown().controls.push_back(
        {.code = row.code, .name = std::string(row.name), .value = double(it->second.first), .max = it->second.second});
  }
}

void Store::watchDDCErrors(std::shared_ptr<display::DDC> channel, uint64_t capturedGeneration, std::string identity) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  env.background.start([this, channel, capturedGeneration, identity] {
    base::BoundedQueue<base::Error> errors = channel->errors();
    while (std::optional<base::Error> err = errors.pop()) {
      post([this, channel, capturedGeneration, identity, err = *err] {
        if (!matches(capturedGeneration, identity) || shown().ddc != channel) return;
        notice = "显示器设置失败：" + err.message();
      });
    }
  });
}

void Store::setBrightness(double percent) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  if (!shown().hasBrightness) return;
  double p = clamp(percent, 0, 100);
  auto it = shown().maxima.find(kBrightness);
  rememberActual(kBrightness, it == shown().maxima.end() ? 0 : it->second, shown().brightness);
  shown().brightness = p;
  setDDC(kBrightness, p);
}

void Store::setDDC(uint8_t code, double percent) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  ++refreshGeneration;
  double p = clamp(percent, 0, 100);
  if (!shown().ddc) return;
  auto it = shown().maxima.find(code);
  if (it == shown().maxima.end() || it->second <= 0) return;
  writeAdjustment(code, roundHalfAway(p / 100 * it->second), it->second);
}

void Store::setControl(size_t index) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  ++refreshGeneration;
  if (!shown().ddc || index >= shown().controls.size()) return;
  const Control& c = shown().controls[index];
  auto it = shown().maxima.find(c.code);
  if (it == shown().maxima.end() || it->second <= 0) return;
  writeAdjustment(c.code, roundHalfAway(clamp(c.value, 0, c.max)), c.max);
}

void Store::adjustBrightness(double delta) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  if (shown().hasBrightness) {
    setBrightness(clamp(shown().brightness + delta, 0, 100));
  } else {
    notice = "当前显示器未检测到硬件亮度控制，请检查 DDC/CI 开关与连接线。";
  }
  if (redraw) redraw();
}

double Store::effectiveBrightness() const {
  CHECK_ON_SEQUENCE(sequenceChecker);
  return shown().hasBrightness ? shown().brightness : prefs.softBrightness;
}

}  // namespace app

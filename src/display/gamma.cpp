#include "display/gamma.h"

#include <algorithm>
#include <cmath>

#include "display/api.h"
#include "display/records.h"

namespace display {

const base::Error ErrDimmingLimited = base::Error::Sentinel("display: the system limited the dimming");

namespace {

// Windows refuses ramps too far from normal; the ladder relaxes towards the
// capture in twentieths of the dimmest channel's range.
constexpr int kAttempts = 21;
constexpr double kNeutralBrightness = 0.999;
constexpr double kNeutralWarmth = 0.001;
constexpr double kGreenWarmth = 0.2;   // green loses a fifth at full warmth
constexpr double kBlueWarmth = 0.55;   // blue loses more than half

base::Record toRecord(const gammaRamp& ramp) {
  base::Record record(gammaRampRecord::size);
  size_t offset = 0;
  for (const auto& channel : ramp.channels)
    for (uint16_t value : channel) {
      record.SetU16(offset, value);
      offset += 2;
    }
  return record;
}

gammaRamp fromRecord(const base::Record& record) {
  gammaRamp ramp;
  size_t offset = 0;
  for (auto& channel : ramp.channels)
    for (uint16_t& value : channel) {
      value = record.U16(offset);
      offset += 2;
    }
  return ramp;
}

// A device context released when the scope ends.
class DeviceContext {
 public:
  DeviceContext(Api& api, uintptr_t handle) : api_(api), handle_(handle) {}
  ~DeviceContext() {
    if (handle_) api_.DeleteDC(handle_);
  }
  DeviceContext(const DeviceContext&) = delete;
  DeviceContext& operator=(const DeviceContext&) = delete;
  uintptr_t get() const { return handle_; }

 private:
  Api& api_;
  uintptr_t handle_;
};

}  // namespace

std::array<double, 3> gains(double brightness, double warmth) {
  return {brightness, (1 - kGreenWarmth * warmth) * brightness, (1 - kBlueWarmth * warmth) * brightness};
}

bool neutral(double brightness, double warmth) {
  return brightness >= kNeutralBrightness && warmth <= kNeutralWarmth;
}

gammaRamp scaledRamp(const gammaRamp& capture, const std::array<double, 3>& scales) {
  gammaRamp out;
  for (size_t c = 0; c < 3; ++c)
    for (size_t i = 0; i < gammaRamp::kEntries; ++i) {
      double value = std::min(65535.0, static_cast<double>(capture.channels[c][i]) * scales[c]);
      out.channels[c][i] = static_cast<uint16_t>(value);  // truncates towards zero
    }
  return out;
}

std::array<double, 3> relaxedGains(const std::array<double, 3>& scales, int attempt) {
  double low = std::min({scales[0], scales[1], scales[2]});
  double s = attempt / 20.0;
  double t = s > low ? (s - low) / (1 - low) : 0;
  std::array<double, 3> out;
  for (size_t c = 0; c < 3; ++c) out[c] = scales[c] + (1 - scales[c]) * t;
  return out;
}

base::Error gammaState::set(const std::string& handle, const std::string& identity, const Reader& read,
                            const Writer& write, double brightness, double warmth) {
  // The comparisons are written so that NaN fails them.
  if (identity.empty() || !(brightness >= 0 && brightness <= 1) || !(warmth >= 0 && warmth <= 1))
    return base::Error::New("display: invalid software dimming settings");
  std::lock_guard<std::mutex> lock(mu_);
  // A capture under another identity on the same GDI name is left alone: that
  // monitor may carry a dimmed ramp under its new name.
  auto it = captures_.find(identity);
  bool isNeutral = neutral(brightness, warmth);
  if (it == captures_.end()) {
    if (isNeutral) return {};
    gammaRamp current;
    if (!read(current)) return base::Error::New("display: unable to capture original gamma calibration");
    it = captures_.emplace(identity, gammaOriginal{.id = identity, .ramp = current, .modified = false}).first;
  }
  gammaOriginal& original = it->second;
  original.handle = handle;
  std::array<double, 3> scales = isNeutral ? std::array<double, 3>{1, 1, 1} : gains(brightness, warmth);
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (!write(scaledRamp(original.ramp, relaxedGains(scales, attempt)))) continue;
    original.modified = true;
    return attempt == 0 ? base::Error() : ErrDimmingLimited;
  }
  return base::Error::New("display: Windows refused the gamma ramp");
}

void gammaState::restore(const HandleOf& handleOf, const HandleWriter& write) {
  std::lock_guard<std::mutex> lock(mu_);
  for (auto it = captures_.begin(); it != captures_.end();) {
    if (!it->second.modified) {
      it = captures_.erase(it);
      continue;
    }
    // Only the display that is this monitor now: any other would take
    // another monitor's ramp.
    std::string handle = handleOf(it->second.id);
    if (handle.empty()) {
      it = captures_.erase(it);  // the monitor is gone
    } else if (write(handle, it->second.ramp)) {
      it = captures_.erase(it);
    } else {
      ++it;  // the load failed: the next restore tries again
    }
  }
}

std::optional<gammaOriginal> gammaState::capture(const std::string& identity) {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = captures_.find(identity);
  if (it == captures_.end()) return std::nullopt;
  return it->second;
}

bool gammaState::empty() {
  std::lock_guard<std::mutex> lock(mu_);
  return captures_.empty();
}

gammaState& gammaCaptures() {
  // Never destroyed: background tasks may still dim while the process ends.
  static gammaState* state = new gammaState;
  return *state;
}

uintptr_t dc(const Monitor& monitor) {
  if (monitor.handle.empty()) return 0;  // an empty name would give the whole desktop's context
  std::u16string device = monitor.device();
  return CurrentApi().CreateDCW(u"DISPLAY", device.c_str());
}

base::Error SetGamma(const Monitor& monitor, double brightness, double warmth) {
  std::string identity = monitor.deviceID();
  if (!monitor.id.empty() && monitor.id != identity)
    return base::Error::New("display: monitor identity changed; refresh displays");
  Api& api = CurrentApi();
  DeviceContext context(api, dc(monitor));
  if (!context.get()) return base::Error::New("display: no device context");
  auto read = [&](gammaRamp& ramp) {
    base::Record record(gammaRampRecord::size);
    if (!api.GetDeviceGammaRamp(context.get(), record)) return false;
    ramp = fromRecord(record);
    return true;
  };
  auto write = [&](const gammaRamp& ramp) { return api.SetDeviceGammaRamp(context.get(), toRecord(ramp)); };
  return gammaCaptures().set(monitor.handle, identity, read, write, brightness, warmth);
}

void RestoreGamma() {
  Api& api = CurrentApi();
  // Where each identity lives now, enumerated once under the captures' lock
  // (so a display dimmed meanwhile is in it), and only when there is a
  // capture to put back.
  std::optional<std::map<std::string, std::string>> handles;
  auto handleOf = [&handles](const std::string& identity) {
    if (!handles) {
      handles.emplace();
      for (const Monitor& m : All()) handles->emplace(m.id, m.handle);
    }
    auto it = handles->find(identity);
    return it == handles->end() ? std::string() : it->second;
  };
  auto write = [&api](const std::string& handle, const gammaRamp& ramp) {
    DeviceContext context(api, dc(Monitor{.handle = handle}));
    return context.get() && api.SetDeviceGammaRamp(context.get(), toRecord(ramp));
  };
  gammaCaptures().restore(handleOf, write);
}

}  // namespace display

#include "display/gamma.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <thread>

#include "base/files.h"
#include "base/json.h"
#include "display/api.h"
#include "display/records.h"

namespace display {

const base::Error kErrDimmingLimited = base::Error::sentinel("display: the system limited the dimming");

namespace {

// Windows refuses ramps too far from normal; the ladder relaxes towards the
// capture in twentieths of the dimmest channel's range.
constexpr int kAttempts = 21;
constexpr double kNeutralBrightness = 0.999;
constexpr double kNeutralWarmth = 0.001;
constexpr double kGreenWarmth = 0.2;  // green loses a fifth at full warmth
constexpr double kBlueWarmth = 0.55;  // blue loses more than half

base::Record toRecord(const GammaRamp& ramp) {
  base::Record record(gammaRampRecord::size);
  size_t offset = 0;
  for (const auto& channel : ramp.channels)
    for (uint16_t value : channel) {
      record.setU16(offset, value);
      offset += 2;
    }
  return record;
}

GammaRamp fromRecord(const base::Record& record) {
  GammaRamp ramp;
  size_t offset = 0;
  for (auto& channel : ramp.channels)
    for (uint16_t& value : channel) {
      value = record.u16(offset);
      offset += 2;
    }
  return ramp;
}

constexpr const char* kChannelNames[] = {"red", "green", "blue"};
// A display may keep fewer bits than it is given and read back what it
// keeps: X servers (Wine's displays) hold 8 bits per entry, so a loaded
// ramp comes back up to one 8-bit step (257) off.
constexpr double kRampPrecision = 257;
// A few displays' ramps take some kilobytes each; more is not ours.
constexpr uint64_t kMaxRecordsBytes = 1 << 20;
constexpr std::string_view kTempPrefix = ".gamma-";

// A held file is read again after these waits, as a backup tool or a scan
// lets go quickly.
constexpr std::chrono::milliseconds kHeldWaits[] = {std::chrono::milliseconds(20), std::chrono::milliseconds(50),
                                                    std::chrono::milliseconds(80), std::chrono::milliseconds(100)};

class RecordsFile final : public GammaRecords {
 public:
  RecordsFile(std::string path, UnrecordedDimming unrecorded)
      : path_(std::move(path)), lock_(path_ + ".lock"), unrecorded_(unrecorded) {}

  base::Result<std::optional<GammaRamp>> find(const std::string& identity) override {
    base::FileLockHold hold(lock_, kGammaLockWait);
    if (!hold.ok()) return hold.error();
    std::map<std::string, GammaRamp> all = TRY(load());
    auto it = all.find(identity);
    if (it == all.end()) return std::optional<GammaRamp>();
    return std::optional<GammaRamp>(it->second);
  }
  base::Error keep(const std::string& identity, const GammaRamp& ramp) override {
    base::FileLockHold hold(lock_, kGammaLockWait);
    if (!hold.ok()) return hold.error();
    std::map<std::string, GammaRamp> all = TRY(load());
    all[identity] = ramp;
    return base::writeFileAtomic(path_, encodeGammaRecords(all), kTempPrefix);
  }
  base::Error drop(const std::string& identity) override {
    base::FileLockHold hold(lock_, kGammaLockWait);
    if (!hold.ok()) return hold.error();
    std::map<std::string, GammaRamp> all = TRY(load());
    if (all.erase(identity) == 0) return {};
    return base::writeFileAtomic(path_, encodeGammaRecords(all), kTempPrefix);
  }
  base::FileLock* lock() override { return &lock_; }
  bool dimsUnrecorded() const override { return unrecorded_ == UnrecordedDimming::kAllowed; }

 private:
  // A file that was read but holds no records object, or is far larger than
  // records are, holds nothing this process can use, and the next record
  // replaces it. One that cannot be
  // read may hold another process's records: never taken as empty.
  base::Result<std::map<std::string, GammaRamp>> load() {
    for (size_t attempt = 0;; ++attempt) {
      base::Result<std::string> text = base::readFile(path_, kMaxRecordsBytes);
      if (text) {
        base::Result<std::map<std::string, GammaRamp>> all = decodeGammaRecords(*text);
        if (!all) return std::map<std::string, GammaRamp>();
        return std::move(*all);
      }
      // Larger than a few displays' records is not ours either.
      if (text.error().is(base::kErrNotFound) || text.error().is(base::kErrTooLarge))
        return std::map<std::string, GammaRamp>();
      if (!text.error().is(base::kErrHeld) || attempt == std::size(kHeldWaits))
        return base::Error::make("display: the gamma record cannot be read: " + text.error().message());
      std::this_thread::sleep_for(kHeldWaits[attempt]);
    }
  }

  std::string path_;
  base::FileLock lock_;
  UnrecordedDimming unrecorded_;
};

// The ramp an entry holds, if it is three full channels of 16-bit values.
std::optional<GammaRamp> decodeRamp(const base::json::Value& v) {
  namespace json = base::json;
  if (v.kind != json::Kind::kObject) return std::nullopt;
  GammaRamp ramp;
  bool found[3] = {false, false, false};
  for (const json::Member& m : v.members)
    for (size_t c = 0; c < 3; ++c) {
      if (!json::nameMatches(m.key, kChannelNames[c])) continue;
      const json::Value& items = m.value;
      if (items.kind != json::Kind::kArray || items.items.size() != GammaRamp::kEntries) return std::nullopt;
      for (size_t i = 0; i < GammaRamp::kEntries; ++i) {
        const json::Value& item = items.items[i];
        if (item.kind != json::Kind::kNumber || !item.integral || item.negative || item.uintValue > 65535)
          return std::nullopt;
        ramp.channels[c][i] = static_cast<uint16_t>(item.uintValue);
      }
      found[c] = true;
    }
  if (!found[0] || !found[1] || !found[2]) return std::nullopt;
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

bool neutral(double brightness, double warmth) { return brightness >= kNeutralBrightness && warmth <= kNeutralWarmth; }

GammaRamp scaledRamp(const GammaRamp& capture, const std::array<double, 3>& scales) {
  GammaRamp out;
  for (size_t c = 0; c < 3; ++c)
    for (size_t i = 0; i < GammaRamp::kEntries; ++i) {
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

bool derivedFrom(const GammaRamp& ramp, const GammaRamp& original) {
  // Truncating o × s gives v for every s in [v / o, (v + 1) / o), widened by
  // what the display may have lost: one factor per channel must lie in the
  // ranges of all its entries.
  constexpr double kSlack = 1e-9;  // the products were rounded once
  for (size_t c = 0; c < 3; ++c) {
    double low = 0, high = 1;
    for (size_t i = 0; i < GammaRamp::kEntries; ++i) {
      const double o = original.channels[c][i], v = ramp.channels[c][i];
      if (o == 0) {
        if (v > kRampPrecision) return false;
        continue;
      }
      low = std::max(low, (v - kRampPrecision) / o);
      high = std::min(high, (v + 1 + kRampPrecision) / o);
    }
    if (low >= high + kSlack) return false;
  }
  return true;
}

bool readBackAs(const GammaRamp& read, const GammaRamp& loaded) {
  for (size_t c = 0; c < 3; ++c)
    for (size_t i = 0; i < GammaRamp::kEntries; ++i)
      if (std::abs(static_cast<int>(read.channels[c][i]) - static_cast<int>(loaded.channels[c][i])) > kRampPrecision)
        return false;
  return true;
}

base::Result<std::map<std::string, GammaRamp>> decodeGammaRecords(std::string_view text) {
  base::json::Value root = TRY(base::json::parse(text));
  if (root.kind != base::json::Kind::kObject)
    return base::Error::make(std::string("json: gamma records are a ") + base::json::kindName(root.kind));
  std::map<std::string, GammaRamp> out;
  for (const base::json::Member& m : root.members) {
    if (std::optional<GammaRamp> ramp = decodeRamp(m.value)) {
      out[m.key] = *ramp;
    } else {
      out.erase(m.key);  // the last entry of a name is the one that counts
    }
  }
  return out;
}

std::string encodeGammaRecords(const std::map<std::string, GammaRamp>& records) {
  std::string out = "{";
  bool first = true;
  for (const auto& [identity, ramp] : records) {
    out += first ? "\n  " : ",\n  ";
    first = false;
    base::json::appendString(out, identity);
    out += ": {";
    for (size_t c = 0; c < 3; ++c) {
      if (c > 0) out += ", ";
      base::json::appendString(out, kChannelNames[c]);
      out += ": [";
      for (size_t i = 0; i < GammaRamp::kEntries; ++i) {
        if (i > 0) out += ',';
        out += std::to_string(ramp.channels[c][i]);
      }
      out += ']';
    }
    out += '}';
  }
  out += first ? "}\n" : "\n}\n";
  return out;
}

std::shared_ptr<GammaRecords> gammaRecordsIn(std::string path, UnrecordedDimming unrecorded) {
  base::removeLeftovers(base::dirName(path), kTempPrefix, base::kLeftoverAge);
  return std::make_shared<RecordsFile>(std::move(path), unrecorded);
}

base::Error GammaState::set(const std::string& handle, const std::string& identity, const Reader& read,
                            const Writer& write, double brightness, double warmth,
                            const std::shared_ptr<GammaRecords>& records) {
  // The comparisons are written so that NaN fails them.
  if (identity.empty() || !(brightness >= 0 && brightness <= 1) || !(warmth >= 0 && warmth <= 1))
    return base::Error::make("display: invalid software dimming settings");
  // Another Vexo process's change of a ramp or of the records (a command
  // dimming on its own) finishes before this one starts, and the other way
  // round: the second would take the first's dimmed ramp for the display's own.
  std::optional<base::FileLockHold> crossProcess;
  if (base::FileLock* fileLock = records ? records->lock() : nullptr) {
    crossProcess.emplace(*fileLock, kGammaLockWait);
    const base::Error& err = crossProcess->error();
    if (err.is(base::FileLock::kErrHeld))
      return base::Error::make("display: another Vexo process is changing the gamma ramps: " + err.message());
    // No lock file (a read-only folder) means no record either.
    if (err.failed() && !records->dimsUnrecorded()) return base::Error::make("display: " + err.message());
  }
  std::lock_guard<std::mutex> lock(mu_);
  if (records) lockedBy_ = records;
  // A capture under another identity on the same GDI name is left alone: that
  // monitor may carry a dimmed ramp under its new name.
  auto it = captures_.find(identity);
  bool isNeutral = neutral(brightness, warmth);
  if (it == captures_.end()) {
    std::optional<GammaRamp> kept;
    if (records) {
      // Unknown is not none: the record may hold the display's own ramp
      // under a dimmed one, which would then be taken for its own.
      base::Result<std::optional<GammaRamp>> found = records->find(identity);
      if (!found) return found.error();
      kept = std::move(*found);
    }
    if (isNeutral && !kept) return {};
    GammaRamp current;
    if (!read(current)) return base::Error::make("display: unable to capture original gamma calibration");
    GammaOriginal capture{.id = identity, .ramp = current, .modified = false, .handle = {}, .records = records};
    if (kept && derivedFrom(current, *kept)) {
      // An earlier process dimmed the display and did not put it back.
      capture.ramp = *kept;
      capture.modified = true;
      capture.recorded = true;
    } else if (kept) {
      // Something else loaded a ramp since: that one is the display's now.
      (void)records->drop(identity);
      if (isNeutral) return {};
    }
    it = captures_.emplace(identity, std::move(capture)).first;
  }
  GammaOriginal& original = it->second;
  original.handle = handle;
  if (!original.records) original.records = records;
  if (!isNeutral && !original.recorded && original.records) {
    if (base::Error err = original.records->keep(identity, original.ramp); err.ok()) {
      original.recorded = true;
    } else if (!original.records->dimsUnrecorded()) {
      // This process ends dimmed: without the record nothing could undim it.
      return base::Error::make("display: the display's own gamma ramp could not be recorded, so it stays undimmed: " +
                               err.message());
    }
  }
  return load(original, write, brightness, warmth);
}

base::Error GammaState::load(GammaOriginal& original, const Writer& write, double brightness, double warmth) {
  const bool isNeutral = neutral(brightness, warmth);
  std::array<double, 3> scales = isNeutral ? std::array<double, 3>{1, 1, 1} : gains(brightness, warmth);
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    GammaRamp ramp = scaledRamp(original.ramp, relaxedGains(scales, attempt));
    if (!write(ramp)) continue;
    original.modified = true;
    original.loaded = std::move(ramp);
    original.dimmed = !isNeutral;
    if (isNeutral && original.recorded) {
      // The display carries its own ramp again.
      (void)original.records->drop(original.id);
      original.recorded = false;
    }
    return attempt == 0 ? base::Error() : kErrDimmingLimited;
  }
  return base::Error::make("display: Windows refused the gamma ramp");
}

RampKept GammaState::keep(const std::string& handle, const std::string& identity, const Reader& read,
                          const Writer& write, double brightness, double warmth, bool giveUp) {
  if (identity.empty() || !(brightness >= 0 && brightness <= 1) || !(warmth >= 0 && warmth <= 1))
    return {.found = RampFound::kNotDimmed, .error = base::Error::make("display: invalid software dimming settings")};
  std::shared_ptr<GammaRecords> records;
  {
    // Most checks find nothing dimmed: no lock file for those.
    std::lock_guard<std::mutex> lock(mu_);
    auto it = captures_.find(identity);
    if (it == captures_.end() || !it->second.dimmed || !it->second.loaded) return {};
    records = it->second.records;
  }
  // Taken before the captures' lock, as set takes it: a command dimming on
  // its own meanwhile is not taken for another program.
  std::optional<base::FileLockHold> crossProcess;
  if (base::FileLock* fileLock = records ? records->lock() : nullptr) {
    crossProcess.emplace(*fileLock, kGammaLockWait);
    if (crossProcess->error().is(base::FileLock::kErrHeld))
      return {.found = RampFound::kNotDimmed,
              .error = base::Error::make("display: another Vexo process is changing the gamma ramps")};
  }
  std::lock_guard<std::mutex> lock(mu_);
  auto it = captures_.find(identity);
  if (it == captures_.end() || !it->second.dimmed || !it->second.loaded) return {};
  GammaOriginal& original = it->second;
  GammaRamp current;
  if (!read(current))
    return {.found = RampFound::kNotDimmed, .error = base::Error::make("display: unable to read the gamma ramp")};
  if (readBackAs(current, *original.loaded)) return {.found = RampFound::kAsSet, .error = {}};
  const RampFound found = derivedFrom(current, original.ramp) ? RampFound::kReset : RampFound::kNewOwn;
  if (giveUp) {
    // Left to the other program: nothing of this process's to put back.
    if (original.recorded && original.records) (void)original.records->drop(identity);
    captures_.erase(it);
    return {.found = found, .error = {}};
  }
  original.handle = handle;
  if (found == RampFound::kNewOwn) {
    original.ramp = current;
    original.recorded = false;
    if (original.records) {
      if (base::Error err = original.records->keep(identity, current); err.ok()) {
        original.recorded = true;
      } else if (!original.records->dimsUnrecorded()) {
        return {.found = found,
                .error =
                    base::Error::make("display: the display's own gamma ramp could not be recorded: " + err.message())};
      }
    }
  }
  return {.found = found, .error = load(original, write, brightness, warmth)};
}

void GammaState::restore(const HandleOf& handleOf, const HandleWriter& write) {
  std::shared_ptr<GammaRecords> records;
  {
    std::lock_guard<std::mutex> lock(mu_);
    records = lockedBy_;
  }
  // Taken before the captures' lock, as set takes it. A display's own ramp
  // goes back even when another process kept the lock: never worse than
  // leaving it dimmed.
  std::optional<base::FileLockHold> crossProcess;
  if (base::FileLock* fileLock = records ? records->lock() : nullptr) crossProcess.emplace(*fileLock, kGammaLockWait);
  std::lock_guard<std::mutex> lock(mu_);
  auto dropRecord = [](GammaOriginal& original) {
    if (original.recorded && original.records) (void)original.records->drop(original.id);
  };
  for (auto it = captures_.begin(); it != captures_.end();) {
    if (!it->second.modified) {
      dropRecord(it->second);  // nothing derived from it was loaded
      it = captures_.erase(it);
      continue;
    }
    // Only the display that is this monitor now: any other would take
    // another monitor's ramp.
    std::string handle = handleOf(it->second.id);
    if (handle.empty()) {
      it = captures_.erase(it);  // the monitor is gone
    } else if (write(handle, it->second.ramp)) {
      dropRecord(it->second);
      it = captures_.erase(it);
    } else {
      ++it;  // the load failed: the next restore tries again
    }
  }
}

std::optional<GammaOriginal> GammaState::capture(const std::string& identity) {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = captures_.find(identity);
  if (it == captures_.end()) return std::nullopt;
  return it->second;
}

bool GammaState::empty() {
  std::lock_guard<std::mutex> lock(mu_);
  return captures_.empty();
}

GammaState& gammaCaptures() {
  // Never destroyed: background tasks may still dim while the process ends.
  static GammaState* state = new GammaState;
  return *state;
}

uintptr_t dc(const Monitor& monitor) {
  if (monitor.handle.empty()) return 0;  // an empty name would give the whole desktop's context
  std::u16string device = monitor.device();
  return currentApi().CreateDCW(u"DISPLAY", device.c_str());
}

base::Error setGamma(const Monitor& monitor, double brightness, double warmth,
                     const std::shared_ptr<GammaRecords>& records) {
  std::string identity = monitor.deviceID();
  if (!monitor.identity.empty() && monitor.identity != identity)
    return base::Error::make("display: monitor identity changed; refresh displays");
  Api& api = currentApi();
  DeviceContext context(api, dc(monitor));
  if (!context.get()) return base::Error::make("display: no device context");
  auto read = [&](GammaRamp& ramp) {
    base::Record record(gammaRampRecord::size);
    if (!api.GetDeviceGammaRamp(context.get(), record)) return false;
    ramp = fromRecord(record);
    return true;
  };
  auto write = [&](const GammaRamp& ramp) { return api.SetDeviceGammaRamp(context.get(), toRecord(ramp)); };
  return gammaCaptures().set(monitor.handle, identity, read, write, brightness, warmth, records);
}

RampKept keepGamma(const Monitor& monitor, double brightness, double warmth, bool giveUp) {
  // Most checks find nothing this run dimmed: no system call for those.
  std::optional<GammaOriginal> held = gammaCaptures().capture(monitor.id());
  if (!held || !held->dimmed) return {};
  std::string identity = monitor.deviceID();
  // Another monitor on this GDI name now: its ramp is not this dimming's.
  if (!monitor.identity.empty() && monitor.identity != identity) return {};
  Api& api = currentApi();
  DeviceContext context(api, dc(monitor));
  if (!context.get()) return {};
  auto read = [&](GammaRamp& ramp) {
    base::Record record(gammaRampRecord::size);
    if (!api.GetDeviceGammaRamp(context.get(), record)) return false;
    ramp = fromRecord(record);
    return true;
  };
  auto write = [&](const GammaRamp& ramp) { return api.SetDeviceGammaRamp(context.get(), toRecord(ramp)); };
  return gammaCaptures().keep(monitor.handle, identity, read, write, brightness, warmth, giveUp);
}

void restoreGamma() {
  Api& api = currentApi();
  // Where each identity lives now, enumerated once under the captures' lock
  // (so a display dimmed meanwhile is in it), and only when there is a
  // capture to put back.
  std::optional<std::map<std::string, std::string>> handles;
  auto handleOf = [&handles](const std::string& identity) {
    if (!handles) {
      handles.emplace();
      for (const Monitor& m : all()) handles->emplace(m.identity, m.handle);
    }
    auto it = handles->find(identity);
    return it == handles->end() ? std::string() : it->second;
  };
  auto write = [&api](const std::string& handle, const GammaRamp& ramp) {
    DeviceContext context(api, dc(Monitor{.handle = handle}));
    return context.get() && api.SetDeviceGammaRamp(context.get(), toRecord(ramp));
  };
  gammaCaptures().restore(handleOf, write);
}

}  // namespace display

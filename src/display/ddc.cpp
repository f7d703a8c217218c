#include "display/ddc.h"

#include <algorithm>
#include <optional>

#include "base/strings.h"

namespace display {

// ---- Capabilities string --------------------------------------------------

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The first "vcp(" in any letter case; npos when there is none.
size_t findVCPSection(std::string_view text) {
  static constexpr std::string_view kSection = "vcp(";
  for (size_t i = 0; i + kSection.size() <= text.size(); ++i) {
    bool match = true;
    for (size_t j = 0; j < kSection.size() && match; ++j) {
      char c = text[i + j];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      match = c == kSection[j];
    }
    if (match) return i;
  }
  return std::string_view::npos;
}

struct CapabilitiesWalk {
  VCPCapabilities codes;
  std::string token;
  std::optional<uint8_t> current;

  // Tokens are read as two-digit pairs from their start, because some
  // monitors write their lists without spaces ("101216"). A pair that is
  // not hexadecimal is skipped; a last single digit is ignored.
  void flush(size_t depth) {
    for (size_t i = 0; i + 1 < token.size(); i += 2) {
      int hi = hexDigit(token[i]), lo = hexDigit(token[i + 1]);
      if (hi < 0 || lo < 0) continue;
      auto pair = static_cast<uint8_t>(hi * 16 + lo);
      if (depth == 1) {
        codes[pair].clear();  // a code listed again keeps only its last listing
        current = pair;
      } else if (current) {
        codes[*current].push_back(pair);
      }
    }
    token.clear();
  }
};

}  // namespace

VCPCapabilities parseCapabilities(std::string_view capabilities) {
  size_t start = findVCPSection(capabilities);
  if (start == std::string_view::npos) return {};
  CapabilitiesWalk walk;
  size_t depth = 1;
  for (char c : capabilities.substr(start + 4)) {
    switch (c) {
      case ' ': walk.flush(depth); break;
      case '(':
        walk.flush(depth);
        ++depth;
        break;
      case ')':
        walk.flush(depth);
        if (depth == 1) return std::move(walk.codes);
        --depth;
        break;
      default: walk.token.push_back(c);
    }
  }
  // Cut off inside the section: what was flushed counts, the partial token not.
  return std::move(walk.codes);
}

std::string inputName(int64_t value) {
  switch (value) {
    case 0x01: return "VGA";
    case 0x03: return "DVI";
    case 0x04: return "DVI 2";
    case 0x0F: return "DP";
    case 0x10: return "DP 2";
    case 0x11: return "HDMI 1";
    case 0x12: return "HDMI 2";
    case 0x13: return "HDMI 3";
    case 0x19: return "USB-C";
    case 0x1B: return "USB-C";
    case 0x1C: return "USB-C 2";
    default: break;
  }
  if (value < 0) {
    // Magnitude as unsigned so the most negative value stays exact.
    return base::sprintf("输入 -%02llX", static_cast<unsigned long long>(0) - static_cast<unsigned long long>(value));
  }
  return base::sprintf("输入 %02llX", static_cast<unsigned long long>(value));
}

// ---- Channel ----------------------------------------------------------------

const base::Error kErrChannelClosed = base::Error::sentinel("display: DDC channel is closed");
const base::Error kErrNoRange = base::Error::sentinel("display: DDC control has no validated range");
const base::Error kErrSuperseded = base::Error::sentinel("display: DDC request superseded");

namespace {

bool knownControl(uint8_t code) { return std::ranges::find(kChannelCodes, code) != std::end(kChannelCodes); }

// What a monitor may answer for a range to count: device maxima are 1..65535.
bool validRange(int64_t current, int64_t maximum) {
  return maximum >= 1 && maximum <= 65535 && current >= 0 && current <= maximum;
}

// One bus lock per physical monitor, whichever channel talks to it: a second
// channel opened while the first is still in use (a re-detect during a probe)
// must not interleave its exchanges with the first one's.
base::KeyedMutexes& monitorBuses() {
  static base::KeyedMutexes buses;
  return buses;
}

// Each slot receives exactly one result; the send never waits (capacity 1).
void complete(const base::ResultSlot<WriteResult>& slot, WriteResult result) { slot.send(std::move(result)); }

}  // namespace

base::Result<std::shared_ptr<DDC>> Monitor::openDDC() const {
  auto transport = TRY(ddcTransport());
  return DDC::openDDC(std::move(transport), id());
}

size_t sharedBuses() { return monitorBuses().size(); }

DDC::DDC(Token, std::unique_ptr<DDCTransport> transport, std::shared_ptr<std::mutex> bus)
    : t_(std::move(transport)), bus_(std::move(bus)) {}

base::Result<std::shared_ptr<DDC>> DDC::openDDC(std::unique_ptr<DDCTransport> transport, const std::string& monitor) {
  std::shared_ptr<std::mutex> bus = monitor.empty() ? std::make_shared<std::mutex>() : monitorBuses().get(monitor);
  auto d = std::make_shared<DDC>(Token{}, std::move(transport), std::move(bus));
  // No other thread knows this channel yet, so mu_ is not needed; but another
  // channel to the same monitor may be talking to it, so each exchange takes
  // the bus.
  bool answered = false;
  for (uint8_t code : kChannelCodes) {
    VCPValue v;
    {
      std::lock_guard<std::mutex> lock(*d->bus_);
      v = d->t_->read(code);
    }
    if (!v.ok) continue;
    answered = true;
    if (validRange(v.current, v.maximum)) d->ranges_[code] = v.maximum;
  }
  if (!answered) {
    {
      std::lock_guard<std::mutex> lock(*d->bus_);
      d->t_->close();
    }
    d->closed_ = true;
    d->released_.cancel();
    return base::Error::make("display: no DDC/CI answer");
  }
  std::string capabilities;
  {
    std::lock_guard<std::mutex> lock(*d->bus_);
    capabilities = d->t_->capabilities();
  }
  VCPCapabilities caps = parseCapabilities(capabilities);
  if (auto it = caps.find(kInputSource); it != caps.end()) d->inputs_ = it->second;
  d->writer_ = std::thread([raw = d.get()] { raw->writer(); });
  return d;
}

DDC::~DDC() {
  close();
  if (writer_.joinable()) writer_.join();
}

VCPValue DDC::get(uint8_t code) {
  std::lock_guard<std::mutex> bus(*bus_);
  std::unique_lock<std::mutex> mu(mu_);
  if (closed_ || !knownControl(code)) return {};
  mu.unlock();
  VCPValue v = t_->read(code);
  mu.lock();
  if (closed_) return {};
  if (v.ok && validRange(v.current, v.maximum)) {
    ranges_[code] = v.maximum;
  } else {
    ranges_.erase(code);
    v.ok = false;
  }
  return v;
}

base::Error DDC::validate(uint8_t code, int64_t value) const {
  if (closed_) return kErrChannelClosed;
  auto range = ranges_.find(code);
  if (range == ranges_.end() || !knownControl(code))
    return base::Error::wrap(kErrNoRange, base::sprintf("%s: VCP %02X", kErrNoRange.message().c_str(), code));
  if (value < 0 || value > range->second)
    return base::errorf("display: VCP %02X value %lld outside 0..%lld", code, static_cast<long long>(value),
                        static_cast<long long>(range->second));
  if (code == kInputSource && std::ranges::find(inputs_, value) == inputs_.end())
    return base::errorf("display: input %02llX is not an advertised choice", static_cast<unsigned long long>(value));
  return {};
}

base::ResultSlot<WriteResult> DDC::setAsync(uint8_t code, int64_t value) {
  base::ResultSlot<WriteResult> slot;
  std::lock_guard<std::mutex> lock(mu_);
  if (base::Error err = validate(code, value); err.failed()) {
    complete(slot, WriteResult{code, value, err});
    return slot;
  }
  if (auto older = pending_.find(code); older != pending_.end()) {
    complete(older->second.slot, WriteResult{code, older->second.value, kErrSuperseded});
  }
  pending_.insert_or_assign(code, Pending{value, slot});
  wake_.notify();
  return slot;
}

base::Error DDC::write(uint8_t code, int64_t value) {
  if (!t_->write(code, value)) return base::errorf("display: DDC write failed for VCP %02X", code);
  return {};
}

void DDC::writer() {
  while (wake_.wait(done_)) {
    while (writeNext()) {
    }
  }
}

bool DDC::writeNext() {
  std::unique_lock<std::mutex> bus(*bus_);
  std::unique_lock<std::mutex> mu(mu_);
  if (closed_ || pending_.empty()) return false;
  auto entry = pending_.begin();
  uint8_t code = entry->first;
  Pending taken = std::move(entry->second);
  pending_.erase(entry);
  // The range may have changed through Get since the write was queued.
  base::Error err = validate(code, taken.value);
  mu.unlock();
  if (err.ok()) err = write(code, taken.value);
  bus.unlock();
  complete(taken.slot, WriteResult{code, taken.value, err});
  return true;
}

std::string DDC::capabilities() {
  std::lock_guard<std::mutex> bus(*bus_);
  {
    std::lock_guard<std::mutex> mu(mu_);
    if (closed_) return {};
  }
  return t_->capabilities();
}

void DDC::close() {
  {
    std::unique_lock<std::mutex> mu(mu_);
    if (closed_) {
      mu.unlock();
      released_.wait();
      return;
    }
    closed_ = true;
    for (const auto& [code, pending] : pending_)
      complete(pending.slot, WriteResult{code, pending.value, kErrChannelClosed});
    pending_.clear();
    done_.cancel();
  }
  {
    // Waits for an exchange in progress, such as a write already started.
    std::lock_guard<std::mutex> bus(*bus_);
    t_->close();
  }
  released_.cancel();
}

}  // namespace display

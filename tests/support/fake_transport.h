// A DDC/CI transport for the channel tests: answers from a table, records
// every exchange, counts overlapping calls and calls after close, and can
// hold a write at a gate so a test decides when the monitor "answers".
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "display/ddc_transport.h"

namespace support {

class FakeTransport final : public display::DDCTransport {
 public:
  // Lives on after the transport has moved into a channel.
  struct State {
    std::mutex mu;
    std::condition_variable cv;
    std::map<uint8_t, display::VCPValue> answers;  // codes not listed fail to read
    std::string capabilities;
    std::set<uint8_t> failingWrites;
    bool keepWrites = false;  // an accepted write becomes what the code reads
    bool holdWrites = false;  // writes wait at the gate until released
    int heldWrites = 0;       // writes waiting at the gate now
    bool holdReads = false;   // reads too (the answer is looked up after the gate)
    int heldReads = 0;
    // How long every exchange takes, like a real monitor's bus.
    std::chrono::milliseconds delay{0};

    std::vector<std::pair<uint8_t, int64_t>> writes;
    std::vector<uint8_t> reads;
    int capabilityRequests = 0;
    int closes = 0;
    std::thread::id closedOn;  // the thread of the last close
    std::atomic<int> inFlight{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> afterClose{0};

    // Blocks until a write waits at the gate.
    void awaitHeldWrite() {
      std::unique_lock<std::mutex> lock(mu);
      cv.wait(lock, [&] { return heldWrites > 0; });
    }
    void awaitHeldRead() {
      std::unique_lock<std::mutex> lock(mu);
      cv.wait(lock, [&] { return heldReads > 0; });
    }
    void release() {
      std::lock_guard<std::mutex> lock(mu);
      holdWrites = false;
      holdReads = false;
      cv.notify_all();
    }
    std::vector<std::pair<uint8_t, int64_t>> written() {
      std::lock_guard<std::mutex> lock(mu);
      return writes;
    }
  };

  explicit FakeTransport(std::shared_ptr<State> state) : s_(std::move(state)) {}

  // A transport whose every code reads `current` of `maximum`.
  static std::shared_ptr<State> allCodes(int64_t current = 50, int64_t maximum = 100) {
    auto s = std::make_shared<State>();
    for (uint8_t code : {0x10, 0x12, 0x62, 0x16, 0x18, 0x1A, 0x87, 0x60})
      s->answers[code] = {.current = current, .maximum = maximum, .ok = true};
    return s;
  }

  std::string capabilities() override {
    Exchange e(*s_);
    std::lock_guard<std::mutex> lock(s_->mu);
    ++s_->capabilityRequests;
    return s_->capabilities;
  }
  void close() override {
    Exchange e(*s_);
    std::lock_guard<std::mutex> lock(s_->mu);
    ++s_->closes;
    s_->closedOn = std::this_thread::get_id();
  }
  display::VCPValue read(uint8_t code) override {
    Exchange e(*s_);
    std::unique_lock<std::mutex> lock(s_->mu);
    ++s_->heldReads;
    s_->cv.notify_all();
    s_->cv.wait(lock, [&] { return !s_->holdReads; });
    --s_->heldReads;
    s_->reads.push_back(code);
    auto it = s_->answers.find(code);
    if (it == s_->answers.end()) return {.current = 7, .maximum = 9, .ok = false};
    return it->second;
  }
  bool write(uint8_t code, int64_t value) override {
    Exchange e(*s_);
    std::unique_lock<std::mutex> lock(s_->mu);
    ++s_->heldWrites;
    s_->cv.notify_all();
    s_->cv.wait(lock, [&] { return !s_->holdWrites; });
    --s_->heldWrites;
    s_->writes.emplace_back(code, value);
    if (s_->failingWrites.contains(code)) return false;
    if (auto it = s_->answers.find(code); s_->keepWrites && it != s_->answers.end()) it->second.current = value;
    return true;
  }

 private:
  // Marks one call in flight; a second concurrent one is an overlap.
  struct Exchange {
    explicit Exchange(State& state) : s(state) {
      if (s.inFlight.fetch_add(1) != 0) s.overlaps.fetch_add(1);
      {
        std::lock_guard<std::mutex> lock(s.mu);
        if (s.closes > 0) s.afterClose.fetch_add(1);
      }
      std::chrono::milliseconds delay;
      {
        std::lock_guard<std::mutex> lock(s.mu);
        delay = s.delay;
      }
      if (delay.count() > 0) std::this_thread::sleep_for(delay);
      std::this_thread::yield();  // widens the window an overlap would need
    }
    ~Exchange() { s.inFlight.fetch_sub(1); }
    State& s;
  };
  std::shared_ptr<State> s_;
};

}  // namespace support

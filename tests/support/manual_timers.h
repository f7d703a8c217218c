// The shell's timers on a clock the test moves: nothing fires until the test
// advances it, and then what is due fires on the test's thread, in order.
//
//   auto timers = std::make_shared<support::ManualTimers>();
//   ...; timers->advance(std::chrono::milliseconds(300));
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "app/shell/timers.h"

namespace support {

class ManualTimers final : public app::Timers {
 public:
  using Duration = base::Clock::duration;

  Id after(Duration delay, std::function<void()> fn) override {
    timers_.push_back({now_ + delay, {}, std::move(fn)});
    return timers_.size();
  }
  Id every(Duration period, std::function<void()> fn) override {
    timers_.push_back({now_ + period, period, std::move(fn)});
    return timers_.size();
  }
  void cancel(Id id) override {
    if (id >= 1 && id <= timers_.size()) timers_[id - 1].fn = nullptr;
  }

  // Moves the clock by `by`, firing every timer that falls due on the way
  // (a periodic one once per period passed). Returns how many fired.
  int advance(Duration by) {
    const Duration until = now_ + by;
    int fired = 0;
    for (;;) {
      Timer* next = nullptr;
      for (Timer& t : timers_)
        if (t.fn && t.due <= until && (!next || t.due < next->due)) next = &t;
      if (!next) break;
      now_ = next->due;
      std::function<void()> fn = next->fn;
      if (next->period.count() > 0) {
        next->due += next->period;
      } else {
        next->fn = nullptr;
      }
      fn();  // may add timers
      ++fired;
    }
    now_ = until;
    return fired;
  }

  Duration now() const { return now_; }
  // Timers still to fire (periodic ones until cancelled).
  size_t waiting() const {
    size_t n = 0;
    for (const Timer& t : timers_) n += t.fn ? 1 : 0;
    return n;
  }
  // How far off the next timer to fire is; none while nothing waits.
  std::optional<Duration> nextIn() const {
    std::optional<Duration> next;
    for (const Timer& t : timers_)
      if (t.fn && (!next || t.due - now_ < *next)) next = t.due - now_;
    return next;
  }

 private:
  struct Timer {
    Duration due;
    Duration period;  // zero: fires once
    std::function<void()> fn;
  };
  std::vector<Timer> timers_;  // an id is its place here, from 1
  Duration now_{};
};

}  // namespace support

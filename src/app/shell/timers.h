// The shell's delayed and periodic work. The callbacks run on a timer thread
// and touch no state there: each hands its work to the main thread itself.
// Tests put in a clock they advance by hand.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "base/sync.h"

namespace app {

class Timers {
 public:
  // Names a timer for cancel; never 0.
  using Id = uint64_t;

  virtual ~Timers() = default;
  // Runs `fn` once, `delay` from now.
  virtual Id after(base::Clock::duration delay, std::function<void()> fn) = 0;
  // Runs `fn` every `period`, the first time one period from now, until
  // cancelled or for as long as the timers live.
  virtual Id every(base::Clock::duration period, std::function<void()> fn) = 0;
  // The timer fires no more. A callback already under way is not waited
  // for (it may be waiting on the caller's thread), so a callback that hands
  // work over must still check, there, that its timer is the one wanted.
  virtual void cancel(Id id) = 0;
};

// One thread for all the timers, asleep until the earliest is due and, with
// none, until one is added; destroying the timers stops and joins it.
class ThreadTimers final : public Timers {
 public:
  ThreadTimers();
  ThreadTimers(const ThreadTimers&) = delete;
  ThreadTimers& operator=(const ThreadTimers&) = delete;
  ~ThreadTimers() override;

  Id after(base::Clock::duration delay, std::function<void()> fn) override;
  Id every(base::Clock::duration period, std::function<void()> fn) override;
  void cancel(Id id) override;

 private:
  struct Timer {
    Id id;
    base::Clock::time_point due;
    base::Clock::duration period;  // zero: fires once
    std::function<void()> fn;
  };
  Id add(base::Clock::duration delay, base::Clock::duration period, std::function<void()> fn);
  void run();

  std::mutex mu_;
  std::condition_variable changed_;
  std::vector<Timer> timers_;
  Id lastId_ = 0;
  bool stopping_ = false;
  std::thread thread_;  // last: it starts once the rest is there
};

}  // namespace app

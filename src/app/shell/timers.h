// The shell's delayed and periodic work. The callbacks run on timer threads
// and touch no state there: each hands its work to the main thread itself.
// Tests put in a clock they advance by hand.
#pragma once

#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "base/sync.h"

namespace app {

class Timers {
 public:
  virtual ~Timers() = default;
  // Runs `fn` once, `delay` from now.
  virtual void after(base::Clock::duration delay, std::function<void()> fn) = 0;
  // Runs `fn` every `period`, the first time one period from now, for as
  // long as the timers live.
  virtual void every(base::Clock::duration period, std::function<void()> fn) = 0;
};

// One thread per timer; destroying the timers stops and joins them all.
class ThreadTimers final : public Timers {
 public:
  ThreadTimers() = default;
  ThreadTimers(const ThreadTimers&) = delete;
  ThreadTimers& operator=(const ThreadTimers&) = delete;
  ~ThreadTimers() override;

  void after(base::Clock::duration delay, std::function<void()> fn) override;
  void every(base::Clock::duration period, std::function<void()> fn) override;

 private:
  base::CancelSignal stop_;
  std::mutex mu_;
  std::vector<std::thread> threads_;
};

}  // namespace app

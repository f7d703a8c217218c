#include "app/shell/timers.h"

namespace app {

ThreadTimers::~ThreadTimers() {
  stop_.cancel();
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> lock(mu_);
    threads.swap(threads_);
  }
  for (std::thread& t : threads) t.join();
}

void ThreadTimers::after(base::Clock::duration delay, std::function<void()> fn) {
  std::lock_guard<std::mutex> lock(mu_);
  threads_.emplace_back([stop = stop_, delay, fn = std::move(fn)] {
    if (stop.sleepFor(delay)) fn();
  });
}

void ThreadTimers::every(base::Clock::duration period, std::function<void()> fn) {
  std::lock_guard<std::mutex> lock(mu_);
  threads_.emplace_back([stop = stop_, period, fn = std::move(fn)] {
    // Ticks keep to the schedule however long a tick's work took; ticks the
    // work overran are skipped rather than bunched.
    base::Clock::time_point next = base::Clock::now() + period;
    while (stop.sleepFor(next - base::Clock::now())) {
      fn();
      next += period;
      while (next <= base::Clock::now()) next += period;
    }
  });
}

}  // namespace app
